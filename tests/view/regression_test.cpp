// Inputs that fuzzing found to break loading upward, cut down to a few bytes.
// From a block read forward at a given offset (a saved reading position can
// put one there), loading backward again and again must reach the file's first
// byte, each block ending exactly where the one below it begins and covering
// at least one byte. Broken UTF-8 is where byte ranges found by reading
// backward and by reading forward disagree.
#include "view/view_support.h"

#include <cstdio>

namespace {

struct UpwardCase {
    const char* name;
    std::string bytes;  // UTF-8, LF newlines
    StreamPos first_block;
};

const UpwardCase UPWARD_CASES[] = {
    // Read forward, the lead byte C2 takes the block's first character along,
    // so the block above reaches into the block below.
    {"lead byte just before the block", std::string("xy\xC2 z"), 3},
    // The lead byte E0 takes the newline and a space along going forward, so
    // the character before the indented line ends where the block begins.
    {"lead byte before an indented line", std::string("ab\xE0\n  cd\n"), 5},
    // The file's first character is a NUL, which the rest of the text shows
    // as U+FFFD.
    {"NUL first, then an indented line", std::string("\0\n \nx\n", 6), 3},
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
        std::string path = ::testing::TempDir() + "regression_test.txt";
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
        stream_seek(document->stream, c.first_block);
        TextBlock* edge = build_text_block(document, DIRECTION_FORWARD);
        ASSERT_NE(edge, nullptr);
        ASSERT_EQ(edge->start_pos, c.first_block);
        // Every block covers a byte, so more loads than bytes mean no progress.
        for (size_t loads = 0; loads <= c.bytes.size(); ++loads) {
            TextBlock* above = load_adjacent_block(document, edge, DIRECTION_BACKWARD);
            if (above == nullptr)
                break;
            EXPECT_EQ(above->end_pos, edge->start_pos);
            const bool progressed = above->start_pos < above->end_pos;
            EXPECT_TRUE(progressed) << "a block of bytes " << above->start_pos << " to "
                                    << above->end_pos << " above one at " << edge->start_pos;
            block_free(edge);
            edge = above;
            if (!progressed)
                break;
        }
        EXPECT_EQ(edge->start_pos, 0);
        block_free(edge);
        document_close(document);
        document = nullptr;
    }
}

}  // namespace
