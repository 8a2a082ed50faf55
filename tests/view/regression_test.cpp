// Inputs that fuzzing found to break loading upward, cut down to a few bytes.
// From a block read forward at a given offset (a saved reading position can
// put one there), loading backward again and again must reach the file's first
// byte, each block ending exactly where the one below it begins and covering
// at least one byte. Broken UTF-8 is where byte ranges found by reading
// backward and by reading forward disagree. A forward run holds one unit more
// than a backward one, which once left the file's first character alone in a
// block of its own.
#include "support/text_files.h"
#include "view/view_support.h"

#include <cstdio>
#include <vector>

namespace {

struct UpwardCase {
    const char* name;
    std::string bytes;  // UTF-8, LF newlines
    StreamPos first_block;
    std::vector<StreamPos> starts;  // of the blocks loaded upward, in order
};

const UpwardCase UPWARD_CASES[] = {
    // Read forward, the lead byte C2 takes the block's first character along,
    // so the block above reaches into the block below.
    {"lead byte just before the block", std::string("xy\xC2 z"), 3, {0}},
    // The lead byte E0 takes the newline and a space along going forward, so
    // the character before the indented line ends where the block begins.
    // Read backward the newline is one of its own, before an indent; reading
    // downward sees none, and the block above is the text from the start.
    {"lead byte before an indented line", std::string("ab\xE0\n  cd\n"), 5, {0}},
    // The file's first character is a NUL, which the rest of the text shows
    // as U+FFFD; it stands on a line of its own above the indented one.
    {"NUL first, then an indented line", std::string("\0\n \nx\n", 6), 3, {2, 0}},
    // A block read from inside the file's first run, as an old reading
    // position may start one: the run read downward from the start is cut
    // where that block begins, and the text above is read as from the start.
    {"one forward run from the start", std::string(3000, 'x'), 2047, {2046, 0}},
    {"one forward run of two-byte characters", repeated_text("\xD0\x94", 3000), 2 * 2047,
     {2 * 2046, 0}},
    {"one forward run from a line break", "\n" + std::string(2999, 'x'), 2047, {2046, 0}},
};

class UpwardLoading : public ViewTest {
protected:
    Document* document = nullptr;

    void TearDown() override
    {
        document_close(document);
        ViewTest::TearDown();
    }

    void open(const std::string& bytes)
    {
        // Named after the test: ctest runs the tests of this file side by side.
        std::string path = ::testing::TempDir() + "regression_test." +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                           ".txt";
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        document = document_open(path.c_str(), ENCODING_UTF8);
        ASSERT_NE(document, nullptr);
        document->newline_kind = NEWLINE_LF;
    }
};

TEST_F(UpwardLoading, ReachesTheStartOfTheFile)
{
    for (const UpwardCase& c : UPWARD_CASES) {
        SCOPED_TRACE(c.name);
        open(c.bytes);
        stream_seek(document, c.first_block);
        TextBlock* edge = build_text_block(document, DIRECTION_FORWARD);
        ASSERT_NE(edge, nullptr);
        ASSERT_EQ(edge->start_pos, c.first_block);
        std::vector<StreamPos> starts;
        // Every block covers a byte, so more loads than bytes mean no progress.
        for (size_t loads = 0; loads <= c.bytes.size(); ++loads) {
            TextBlock* above = load_adjacent_block(document, edge, DIRECTION_BACKWARD);
            if (above == nullptr)
                break;
            EXPECT_EQ(above->end_pos, edge->start_pos);
            starts.push_back(above->start_pos);
            const bool progressed = above->start_pos < above->end_pos;
            EXPECT_TRUE(progressed) << "a block of bytes " << above->start_pos << " to "
                                    << above->end_pos << " above one at " << edge->start_pos;
            block_free(edge);
            edge = above;
            if (!progressed)
                break;
        }
        EXPECT_EQ(edge->start_pos, 0);
        EXPECT_EQ(starts, c.starts);
        block_free(edge);
        document_close(document);
        document = nullptr;
    }
}


// Numbered lines of Cyrillic prose, as generated test texts often are; every
// line is long enough to be joined with the next, so the folding is the same
// read either way.
std::string numbered_lines(int count)
{
    std::string text;
    char number[16];
    for (int i = 0; i < count; ++i) {
        snprintf(number, sizeof number, "%04d ", i);
        text += number;
        text += "Дом стоял у реки, и вечером в окнах долго горел свет.\n";
    }
    return text;
}

// The pixels of the screen, row by row.
std::vector<Uint32> screen_pixels()
{
    std::vector<Uint32> pixels;
    for (int y = 0; y < ScreenSurface->h; ++y)
        for (int x = 0; x < ScreenSurface->w; ++x)
            pixels.push_back(pixel_at(ScreenSurface, x, y));
    return pixels;
}

// Paging down until the first block is freed and back up to the top builds
// the top block again by reading upward; the screen must be the one a fresh
// start at offset 0 shows, not the first character on a line of its own.
TEST_F(UpwardLoading, PagingBackToTheTopShowsTheFreshStart)
{
    const struct {
        const char* name;
        std::string bytes;
    } texts[] = {
        {"numbered lines", numbered_lines(400)},
        // Nothing comes before the first line break to be joined with it.
        {"a line break first", "\n" + numbered_lines(400)},
    };
    const struct {
        int down, up;
    } walks[] = {{8, 11}, {3, 5}, {30, 40}};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        open(text.bytes);
        for (const auto& walk : walks) {
            SCOPED_TRACE(testing::Message() << walk.down << " pages down, " << walk.up << " up");
            BlockView* view = view_create();
            ASSERT_NE(view, nullptr);
            ASSERT_EQ(stream_seek(document, 0), 0);
            ASSERT_NE(view_add_block(view, build_text_block(document, DIRECTION_FORWARD), 0),
                      nullptr);
            view_refill(view, document);
            ASSERT_EQ(view_draw(view, ScreenSurface), 0);
            const std::vector<Uint32> fresh = screen_pixels();

            for (int i = 0; i < walk.down + walk.up; ++i) {
                view_scroll_by(view, i < walk.down ? 240 : -240);
                view_refill(view, document);
            }
            ASSERT_EQ(view_draw(view, ScreenSurface), 0);
            EXPECT_EQ(view->scroll, view->top);
            EXPECT_EQ(view->blocks.front()->start_pos, 0);
            EXPECT_GT(view->blocks.front()->end_pos, 1);
            EXPECT_TRUE(screen_pixels() == fresh) << "the top of the text differs from a fresh start";
            view_free(view);
        }
        document_close(document);
        document = nullptr;
    }
}

}  // namespace
