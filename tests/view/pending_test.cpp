// Blocks whose lines are rendered when first needed: whatever order the lines
// go into the picture in, it ends up as blitting each line picture onto black
// one by one would make it; drawing renders the rows it shows, rendering ahead
// keeps to its budget and goes nearest the screen first, stepping ahead one
// line at a time ends with every line within reach in, and a block drops its
// text once every line is in.
#include "support/line_pictures.h"
#include "support/text_files.h"
#include "view/view_support.h"

#include <cstring>
#include <optional>

namespace {

// Prose, short lines and Cyrillic, about 60 lines at the monospaced test
// font: taller than the screen and the rows around it, ended by a paragraph
// break, which ends the run and so the block.
std::string sample_text()
{
    std::string text;
    for (int i = 0; i < 12; i++) {
        text += "The river bent twice before the mill, and the miller's cat "
                "watched the water from the sill.\n";
        text += "short\n";
        text += "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c \xd0\xb1\xd1\x8b\xd0\xbb\xd0\xb0 "
                "\xd1\x82\xd0\xb8\xd1\x85\xd0\xbe\xd0\xb9.\n";
    }
    return text + "\nThe end.\n";
}

std::vector<uint16_t> shown_text;

void keep_text(const TextBlock*, const uint16_t* text)
{
    shown_text.assign(text, text + std::char_traits<char16_t>::length(
                                       reinterpret_cast<const char16_t*>(text)) + 1);
}

bool same_rows(const SDL_Surface* a, int a_row, const SDL_Surface* b, int b_row, int rows)
{
    const size_t bytes = static_cast<size_t>(a->w) * a->format->BytesPerPixel;
    for (int r = 0; r < rows; r++)
        if (memcmp(static_cast<const Uint8*>(a->pixels) + (a_row + r) * a->pitch,
                   static_cast<const Uint8*>(b->pixels) + (b_row + r) * b->pitch, bytes) != 0)
            return false;
    return true;
}

class PendingTest : public ViewTest {
protected:
    std::optional<TempFile> file;
    Document* document = nullptr;
    int line_height = 0;

    void SetUp() override
    {
        ViewTest::SetUp();
        line_height = TTF_FontHeight(font);
        file.emplace(sample_text());
        document = document_open(file->path.c_str(), ENCODING_UTF8);
        ASSERT_NE(document, nullptr);
        document->newline_kind = NEWLINE_LF;
        block_built_hook = keep_text;
    }
    void TearDown() override
    {
        document_close(document);
        ViewTest::TearDown();
    }

    TextBlock* build()
    {
        stream_seek(document, 0);
        return build_text_block(document, DIRECTION_FORWARD);
    }

    // Whether the line at picture row y was still pending (it is not after).
    static bool was_pending(TextBlock* block, int y)
    {
        return block_render_rows(block, y, y + 1, -1) == 1;
    }
};

// The design rests on every line picture being the font's height, the empty
// line and lines of tall or stacked glyphs included.
TEST_F(PendingTest, LinePicturesAreTheFontsHeight)
{
    const std::vector<std::vector<uint16_t>> texts = {
        {'\n', 0},                          // the empty line
        {' ', 0},
        {'g', 'j', 'p', 'q', 'y', 0},       // descenders
        {0xC5, 0x401, 0x419, 0x427, 0},     // accented capitals
        {'e', 0x301, 0x302, 0x303, 0x304, 0},  // stacked combining marks
        {0xFEFF, 0},                        // nothing visible
        {0x4E2D, 0x6587, 0},                // glyphs the font lacks
    };
    for (const char* face : {"DejaVuSansMono.ttf", "DejaVuSans.ttf"}) {
        TTF_Font* tested = open_test_font(face, 14);
        ASSERT_NE(tested, nullptr);
        std::swap(font, tested);
        for (std::vector<uint16_t> text : texts) {
            int32_t consumed = 0;
            SDL_Surface* line = render_line(text.data(), &consumed);
            ASSERT_NE(line, nullptr) << face << " unit " << text[0];
            EXPECT_EQ(line->h, TTF_FontHeight(font)) << face << " unit " << text[0];
            SDL_FreeSurface(line);
        }
        std::swap(font, tested);
        font_close(tested);
    }
}

// Built, the picture has its full height and every line is pending; lines
// rendered in any order make the same picture as per-line blits, whatever its
// memory held, and the text is dropped when the last one is in.
TEST_F(PendingTest, AnyRenderOrderGivesThePerLinePicture)
{
    for (int bpp : {16, 32}) {
        SCOPED_TRACE(bpp);
        SDL_FreeSurface(ScreenSurface);
        ScreenSurface = make_surface(320, 240, bpp);
        TextBlock* block = build();
        ASSERT_NE(block, nullptr);
        ASSERT_NE(block->pending, nullptr);
        const int lines = block->surface->h / line_height;
        ASSERT_EQ(block->surface->h, lines * line_height);
        ASSERT_GT(lines, 20);
        EXPECT_TRUE(block_rows_pending(block, 0, block->surface->h));
        // The picture is not cleared when made: its memory may hold a freed
        // block's pixels, and each line's rows are written whole.
        memset(block->surface->pixels, 0xA5,
               static_cast<size_t>(block->surface->h) * block->surface->pitch);
        SDL_Surface* expected = blit_lines(shown_text, block->surface);

        // Bottom up, odd lines first, one at a time.
        for (int parity : {1, 0})
            for (int i = lines - 1; i >= 0; i--)
                if (i % 2 == parity) {
                    ASSERT_NE(block->pending, nullptr);
                    EXPECT_EQ(block_render_rows(block, i * line_height, (i + 1) * line_height, 5), 1);
                }
        EXPECT_EQ(block->pending, nullptr);
        EXPECT_TRUE(same_rows(block->surface, 0, expected, 0, block->surface->h));
        EXPECT_EQ(block_render_rows(block, 0, block->surface->h, -1), 0);
        SDL_FreeSurface(expected);
        block_free(block);
    }
}

// Drawing renders exactly the lines crossing the 240 rows it copies, and the
// screen shows what the per-line picture holds there.
TEST_F(PendingTest, DrawRendersTheRowsItShows)
{
    TextBlock* block = build();
    ASSERT_NE(block, nullptr);
    SDL_Surface* expected = blit_lines(shown_text, block->surface);
    BlockView* view = view_create();
    ASSERT_EQ(view_add_block(view, block, 0), block);
    view->scroll = line_height + 5;  // starts inside line 1

    const int64_t before = block_lines_rendered;
    ASSERT_EQ(view_draw(view, ScreenSurface), 0);
    const int first = 1, last = (line_height + 5 + 239) / line_height;
    EXPECT_EQ(block_lines_rendered - before, last - first + 1);
    EXPECT_TRUE(same_rows(ScreenSurface, 0, expected, line_height + 5, 240));
    EXPECT_TRUE(was_pending(block, 0));
    EXPECT_TRUE(was_pending(block, (last + 1) * line_height));
    SDL_FreeSurface(expected);
    view_free(view);
}

// Rendering ahead renders no more than its budget, starting with the screen,
// then the line just below it, then the one just above; with no limit it
// covers 240 rows above the screen to 240 below and nothing further.
TEST_F(PendingTest, RenderAheadKeepsBudgetAndOrder)
{
    TextBlock* block = build();
    ASSERT_NE(block, nullptr);
    const int lines = block->surface->h / line_height;
    BlockView* view = view_create();
    ASSERT_EQ(view_add_block(view, block, 0), block);
    // On a line boundary, with lines out of reach above and below.
    const int top = 240 / line_height + 2;
    view->scroll = top * line_height;
    ASSERT_GT(lines, top + 480 / line_height + 2);
    const int on_screen = (240 + line_height - 1) / line_height;

    EXPECT_EQ(view_render_ahead(view, on_screen + 1), on_screen + 1);
    const int below = top + on_screen;
    for (int i = top; i <= below; i++)
        EXPECT_FALSE(was_pending(block, i * line_height)) << "line " << i;
    EXPECT_EQ(view_render_ahead(view, 1), 1);
    EXPECT_FALSE(was_pending(block, (top - 1) * line_height));
    EXPECT_TRUE(was_pending(block, (below + 1) * line_height));
    EXPECT_TRUE(was_pending(block, (top - 2) * line_height));
    EXPECT_EQ(view_render_ahead(view, 0), 0);

    const int64_t before = block_lines_rendered;
    const int32_t rendered = view_render_ahead(view, -1);
    EXPECT_EQ(block_lines_rendered - before, rendered);
    const int64_t from = view->scroll - 240, to = view->scroll + 480;
    for (int i = 0; i < lines; i++) {
        const bool in_reach = (i + 1) * line_height > from && i * line_height < to;
        EXPECT_EQ(was_pending(block, i * line_height), !in_reach) << "line " << i;
    }
    view_free(view);
}

// Stepping one line at a time, as the reader does between key presses, over
// two blocks with the screen across their seam and just below it (so either
// block is the last to finish): the first step takes the screen's top line,
// each step renders exactly one line while the answer is that more are
// pending, and once it says none are, every line within reach is rendered
// and none beyond it.
TEST_F(PendingTest, StepsAheadUntilNothingIsLeft)
{
    for (int64_t from_seam : {-100, 100}) {
        SCOPED_TRACE(from_seam);
        BlockView* view = view_create();
        ASSERT_NE(view_add_block(view, build(), 0), nullptr);
        ASSERT_NE(view_add_block(view, build(), 0), nullptr);
        const int64_t seam = view->blocks[0]->bottom;
        ASSERT_GT(seam, 480 + 240);
        // Between lines, so that lines partly within reach count too.
        view->scroll = seam + from_seam;
        ASSERT_NE(view->scroll % line_height, 0);
        const int64_t from = view->scroll - 240, to = view->scroll + 480;
        ASSERT_TRUE(view_ahead_pending(view));

        TextBlock* shown = view->blocks[from_seam < 0 ? 0 : 1];
        const int64_t top_row = (view->scroll - shown->top) / line_height * line_height;
        EXPECT_EQ(view_render_ahead(view, 1), 1);
        EXPECT_FALSE(block_rows_pending(shown, top_row, top_row + 1));
        EXPECT_TRUE(block_rows_pending(shown, top_row + line_height, top_row + line_height + 1));

        int64_t in_reach = 0;
        for (const TextBlock* block : view->blocks)
            for (int64_t y = block->top; y < block->bottom; y += line_height)
                in_reach += y + line_height > from && y < to;
        int64_t steps = 1;
        while (view_ahead_pending(view) && steps <= in_reach) {
            ASSERT_EQ(view_render_ahead(view, 1), 1) << "step " << steps;
            steps++;
        }
        EXPECT_EQ(steps, in_reach);
        EXPECT_FALSE(view_ahead_pending(view));
        EXPECT_EQ(view_render_ahead(view, 1), 0);
        for (const TextBlock* block : view->blocks)
            for (int64_t y = block->top; y < block->bottom; y += line_height)
                EXPECT_EQ(block_rows_pending(block, y - block->top, y - block->top + 1),
                          !(y + line_height > from && y < to))
                    << "strip row " << y;
        view_free(view);
    }
}

// A view with nothing in it, or none at all, has nothing to render ahead.
TEST_F(PendingTest, EmptyViewHasNothingAhead)
{
    BlockView* view = view_create();
    EXPECT_FALSE(view_ahead_pending(view));
    EXPECT_EQ(view_render_ahead(view, 1), 0);
    EXPECT_FALSE(view_ahead_pending(nullptr));
    view_free(view);
}

}  // namespace
