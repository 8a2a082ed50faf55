// A text file that shrinks or grows while the reader has it open. Blocks
// already built keep what they showed; every block built after the change
// must come from the file as it is now: nothing for bytes that are gone (no
// U+FFFD for them, no text of the old file), and text appended at the end is
// read once loading gets there.
#include "view/view_support.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Lines of ASCII prose, each numbered; the file holds no U+FFFD, so any that
// a block shows stands for bytes that are not there.
std::string numbered_lines(int first, int count)
{
    std::string text;
    char line[96];
    for (int i = first; i < first + count; ++i) {
        snprintf(line, sizeof line, "Line %05d of a text that changes while it is read.\n", i);
        text += line;
    }
    return text;
}

// Every block built while it is set: its byte range and whether its text
// holds a U+FFFD.
struct Built {
    StreamPos start_pos, end_pos;
    bool replacement;
    std::string text;
};
std::vector<Built> built_blocks;

void record_block(const TextBlock* block, const uint16_t* text)
{
    Built b{block->start_pos, block->end_pos, false, {}};
    for (; *text != 0; ++text) {
        b.replacement = b.replacement || *text == 0xFFFD;
        b.text += *text < 128 ? static_cast<char>(*text) : '?';
    }
    built_blocks.push_back(b);
}

class FileChange : public ViewTest {
protected:
    // Named after the test: ctest runs the tests of this file side by side.
    std::string path = ::testing::TempDir() + "change_test." +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    Document* document = nullptr;
    BlockView* view = nullptr;

    void TearDown() override
    {
        view_free(view);
        document_close(document);
        unlink(path.c_str());
        built_blocks.clear();
        ViewTest::TearDown();
    }

    void write(const std::string& bytes, const char* mode)
    {
        FILE* file = fopen(path.c_str(), mode);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        ASSERT_EQ(fclose(file), 0);
    }

    // Opens the file and starts the view at offset 0, as the reader does.
    void start()
    {
        document = document_open(path.c_str(), ENCODING_UTF8);
        ASSERT_NE(document, nullptr);
        view = view_create();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view_add_block(view, build_text_block(document, DIRECTION_FORWARD), 0), nullptr);
        view_refill(view, document);
    }

    // Pages by rows until neither the scroll position nor the loaded text
    // moves any more. At the end of the text a press moves nothing but may
    // load what was appended, which the next press then shows.
    void page_to_end(int64_t rows)
    {
        for (int pages = 0; pages < 5000; ++pages) {
            const int64_t scroll = view->scroll, top = view->top, bottom = view->bottom;
            view_scroll_by(view, rows);
            view_refill(view, document);
            if (view->scroll == scroll && view->top == top && view->bottom == bottom)
                return;
        }
        ADD_FAILURE() << "paging does not stop";
    }

    // What every block built since the change must hold to.
    void expect_built_from(StreamPos size)
    {
        for (const Built& b : built_blocks) {
            SCOPED_TRACE(testing::Message() << "block of bytes " << b.start_pos << " to " << b.end_pos);
            EXPECT_FALSE(b.replacement) << b.text;
            EXPECT_LE(b.end_pos, size);
            EXPECT_LT(b.start_pos, b.end_pos);
        }
    }
};

// Cut short while the view stands at the end of a file larger than the
// stream's window of bytes, then paged on and back to the top.
TEST_F(FileChange, ShrunkWhileOpen)
{
    const std::string text = numbered_lines(0, 3000);  // about 160 KB
    const struct {
        const char* name;
        StreamPos size;
    } cases[] = {
        {"to half", static_cast<StreamPos>(text.size() / 2)},
        {"inside a line", 1000},
        {"to zero", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(text, "wb");
        start();
        page_to_end(240);
        ASSERT_EQ(view->blocks.back()->end_pos, static_cast<StreamPos>(text.size()));

        ASSERT_EQ(truncate(path.c_str(), c.size), 0);
        block_built_hook = record_block;
        page_to_end(240);
        page_to_end(-240);
        block_built_hook = nullptr;

        expect_built_from(c.size);
        if (c.size > 0) {
            EXPECT_FALSE(built_blocks.empty());
            EXPECT_EQ(view->blocks.front()->start_pos, 0);
            EXPECT_EQ(view->scroll, view->top);
        } else {
            EXPECT_TRUE(built_blocks.empty());
        }
        view_free(view);
        view = nullptr;
        document_close(document);
        document = nullptr;
        built_blocks.clear();
    }
}

// Text appended while the view stands at the end is shown by paging on.
TEST_F(FileChange, GrownWhileOpen)
{
    const std::string text = numbered_lines(0, 40);
    write(text, "wb");
    start();
    page_to_end(240);
    ASSERT_EQ(view->blocks.back()->end_pos, static_cast<StreamPos>(text.size()));

    const std::string more = numbered_lines(40, 2000);  // past the window too
    write(more, "ab");
    const StreamPos size = static_cast<StreamPos>(text.size() + more.size());
    block_built_hook = record_block;
    page_to_end(240);
    block_built_hook = nullptr;

    expect_built_from(size);
    EXPECT_EQ(view->blocks.back()->end_pos, size);
    ASSERT_FALSE(built_blocks.empty());
    EXPECT_EQ(built_blocks.front().start_pos, static_cast<StreamPos>(text.size()));
    EXPECT_EQ(built_blocks.front().text.rfind("Line 00040 ", 0), 0u) << built_blocks.front().text;
    EXPECT_NE(built_blocks.back().text.find("Line 02039 "), std::string::npos);
}

}  // namespace
