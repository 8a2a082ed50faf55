// Building blocks from small files: the byte range each block covers in both
// reading directions, the text it shows, its height, and the joins between
// blocks read in opposite directions. Texts are UTF-8 with LF newlines.
#include "support/text_files.h"
#include "view/view_support.h"

#include <optional>

namespace {

struct Built {
    StreamPos start, end;
    std::string text;
    int lines;
};
std::vector<Built> built;

void record_block(const TextBlock* block, const uint16_t* text)
{
    built.push_back({block->start_pos, block->end_pos, ascii(text),
                     block->surface->h / TTF_FontHeight(font)});
}

class BlockTest : public ViewTest {
protected:
    std::optional<TempFile> file;
    Document* document = nullptr;

    void SetUp() override
    {
        ViewTest::SetUp();
        built.clear();
        block_built_hook = record_block;
    }
    void TearDown() override
    {
        document_close(document);
        ViewTest::TearDown();
    }

    void open(const std::string& bytes)
    {
        file.emplace(bytes);
        document = document_open(file->path.c_str(), ENCODING_UTF8);
        ASSERT_NE(document, nullptr);
        document->newline_kind = NEWLINE_LF;  // also for texts without a newline
    }

    // Builds one block from pos, checks what it covers and shows, frees it.
    void expect_block(StreamPos pos, int32_t direction, StreamPos start, StreamPos end,
                      const std::string& text, int lines)
    {
        SCOPED_TRACE(::testing::Message() << "from " << pos << " direction " << direction);
        stream_seek(document, pos);
        built.clear();
        TextBlock* block = build_text_block(document, direction);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->start_pos, start);
        EXPECT_EQ(block->end_pos, end);
        EXPECT_EQ(block->surface->w, 320);
        EXPECT_EQ(block->surface->h, lines * TTF_FontHeight(font));
        ASSERT_EQ(built.size(), 1u);
        EXPECT_EQ(built[0].text, text);
        block_free(block);
    }

    // Loads the block above one that covers [start, end), checks the range it
    // covers (null, with a failure, when there is none), and keeps it.
    TextBlock* expect_block_above(StreamPos start, StreamPos end, StreamPos above_start,
                                  StreamPos above_end)
    {
        TextBlock lower{};
        lower.start_pos = start;
        lower.end_pos = end;
        TextBlock* above = load_adjacent_block(document, &lower, DIRECTION_BACKWARD);
        EXPECT_NE(above, nullptr);
        if (above != nullptr) {
            EXPECT_EQ(above->start_pos, above_start);
            EXPECT_EQ(above->end_pos, above_end);
        }
        return above;
    }
};

// 47 bytes: a long line, a short one, an indented one, a last one.
const char* const FOUR_LINES = "First line of text here\nsecond\n  Indented\nlast\n";

TEST_F(BlockTest, RangesInBothDirections)
{
    open(FOUR_LINES);
    expect_block(0, DIRECTION_FORWARD, 0, 31, "First line of text here second", 1);
    expect_block(31, DIRECTION_FORWARD, 31, 47, "  Indented\nlast\n", 3);
    // The newline before the indented line ends the run and is not shown; the
    // block above covers it, read either way, as reading downward does.
    expect_block(46, DIRECTION_BACKWARD, 31, 47, "  Indented\nlast\n", 3);
    expect_block(30, DIRECTION_BACKWARD, 0, 31, "First line of text here second", 1);

    stream_seek(document, 47);
    EXPECT_EQ(build_text_block(document, DIRECTION_FORWARD), nullptr);
    stream_seek(document, 0);
    EXPECT_EQ(build_text_block(document, DIRECTION_BACKWARD), nullptr);
}

// The text above a block read forward, and below a block read backward,
// continues exactly where that block's range ends.
TEST_F(BlockTest, NeighboursJoinWithoutRepeat)
{
    open(FOUR_LINES);
    TextBlock* above = expect_block_above(31, 47, 0, 31);
    ASSERT_NE(above, nullptr);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].text, "First line of text here second");

    TextBlock* below = load_adjacent_block(document, above, DIRECTION_FORWARD);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->start_pos, 31);
    EXPECT_EQ(built.back().text, "  Indented\nlast\n");

    EXPECT_EQ(load_adjacent_block(document, above, DIRECTION_BACKWARD), nullptr);
    EXPECT_EQ(load_adjacent_block(document, below, DIRECTION_FORWARD), nullptr);
    block_free(above);
    block_free(below);
}

// A backward run cannot begin at offset 0, so a first character that is all
// that lies above a block still gets shown.
TEST_F(BlockTest, FirstCharacterAloneAbove)
{
    open("A\n  Body of the text");
    expect_block(19, DIRECTION_BACKWARD, 2, 20, "  Body of the text", 1);

    TextBlock* first = expect_block_above(2, 20, 0, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(built.back().text, "A");
    EXPECT_EQ(load_adjacent_block(document, first, DIRECTION_BACKWARD), nullptr);
    block_free(first);
}

// A run that stores nothing (a newline, then an indented line) does not end
// the text: the build reads on, and the block starts where it began.
TEST_F(BlockTest, EmptyRunDoesNotStopLoading)
{
    open("ab\n cd");
    expect_block(2, DIRECTION_FORWARD, 2, 6, " cd", 1);
}

// Far more lines than any fixed table would hold: 400 short lines, each kept
// as a line of its own, and the empty line after the final break.
TEST_F(BlockTest, ManyShortLinesAllShown)
{
    std::string text;
    for (int i = 0; i < 400; i++)
        text += "ab\n";
    open(text);
    stream_seek(document, 0);
    TextBlock* block = build_text_block(document, DIRECTION_FORWARD);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->end_pos, 1200);
    EXPECT_EQ(block->surface->h, 401 * TTF_FontHeight(font));
    block_free(block);
}

// Block pictures take the screen's format, so drawing copies pixels; on an
// 8-bit screen (the dummy video driver's) they also need its palette, or the
// text would come out black.
class BlockFormat : public BlockTest, public ::testing::WithParamInterface<int> {};

TEST_P(BlockFormat, TextIsWhiteOnTheScreen)
{
    const int bpp = GetParam();
    SDL_FreeSurface(ScreenSurface);
    if (bpp == 8) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ScreenSurface = SDL_SetVideoMode(320, 240, 0, SDL_SWSURFACE);
        ASSERT_NE(ScreenSurface, nullptr);
        ASSERT_EQ(ScreenSurface->format->BitsPerPixel, 8);
    } else {
        ScreenSurface = make_surface(320, 240, bpp);
    }
    open("Hello, screen");
    stream_seek(document, 0);
    TextBlock* block = build_text_block(document, DIRECTION_FORWARD);
    ASSERT_NE(block, nullptr);
    const SDL_PixelFormat* have = block->surface->format;
    const SDL_PixelFormat* want = ScreenSurface->format;
    EXPECT_EQ(have->BitsPerPixel, want->BitsPerPixel);
    EXPECT_EQ(have->Rmask, want->Rmask);
    EXPECT_EQ(have->Bmask, want->Bmask);
    EXPECT_TRUE(block_rows_pending(block, 0, block->surface->h));  // rendered when first drawn

    BlockView* view = view_create();
    view_add_block(view, block, 0);
    EXPECT_EQ(view_draw(view, ScreenSurface), 0);
    EXPECT_GE(brightest(block->surface), 200);
    EXPECT_GE(brightest(ScreenSurface), 200);
    view_free(view);

    if (bpp == 8) {
        ScreenSurface = nullptr;  // owned by SDL
        SDL_Quit();
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, BlockFormat, ::testing::Values(8, 16, 32));

}  // namespace
