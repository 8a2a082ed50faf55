// Composing the screen from striped blocks: every screen row is checked at
// both edges against the block and the block row it must come from, or black.
#include "view/view_support.h"

namespace {

// One stretch of the screen: rows first_row up to first_row + rows show block `block` from its row
// `from` downward.
struct Piece {
    int first_row, rows;  // screen rows
    int block, from;      // block index and its first row shown
};

struct DrawCase {
    const char* name;
    std::vector<int> heights;  // of the blocks, top to bottom from row 0
    int64_t scroll;
    std::vector<Piece> pieces;  // every other row is black
};

// Blocks stack from view row 0, and scroll is the view row at the screen's top. In
// ShortMiddleBlock, scroll 450 puts rows 450 to 499 of block 0 on screen rows 0 to 49, all 100
// rows of block 1 on rows 50 to 149, and rows 0 to 89 of block 2 on the last 90. A scroll past the
// last block or before the first leaves every row black.
const DrawCase DRAW_CASES[] = {
    {"TwoBlocks", {500, 500}, 400, {{0, 100, 0, 400}, {100, 140, 1, 0}}},
    {"InsideOneBlock", {500, 500}, 30, {{0, 240, 0, 30}}},
    {"ScrollOnASeam", {500, 500}, 500, {{0, 240, 1, 0}}},
    {"ShortMiddleBlock", {500, 100, 500}, 450, {{0, 50, 0, 450}, {50, 100, 1, 0}, {150, 90, 2, 0}}},
    {"EndOfTextOnScreen", {500}, 400, {{0, 100, 0, 400}}},
    {"BelowTheLastBlock", {500}, 501, {}},
    {"AboveTheFirstBlock", {500}, -1, {}},
};

void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

class Drawing : public ViewTest, public ::testing::WithParamInterface<DrawCase> {};

// Red is the block index plus one, so it is never 0 inside a piece. Green and blue are the high
// and low byte of the block row, so rows up to 65535 map to distinct colours. Rows outside every
// piece are black.
Uint32 expected_pixel(SDL_Surface* screen, const DrawCase& c, int row)
{
    for (const Piece& p : c.pieces)
        if (row >= p.first_row && row < p.first_row + p.rows) {
            int y = p.from + row - p.first_row;
            return SDL_MapRGB(screen->format, static_cast<Uint8>(p.block + 1),
                              static_cast<Uint8>(y / 256), static_cast<Uint8>(y % 256));
        }
    return SDL_MapRGB(screen->format, 0, 0, 0);
}

TEST_P(Drawing, RowsComeFromTheRightBlocks)
{
    const DrawCase& c = GetParam();
    BlockView* view = view_create();
    for (size_t i = 0; i < c.heights.size(); i++)
        view_add_block(view, make_striped_block(static_cast<int>(i + 1), c.heights[i], 0, 0), 0);
    view->scroll = c.scroll;
    // Magenta first, so a row the draw leaves untouched fails instead of passing for black.
    SDL_FillRect(ScreenSurface, nullptr, SDL_MapRGB(ScreenSurface->format, 200, 0, 200));

    EXPECT_EQ(view_draw(view, ScreenSurface), 0);
    for (int row = 0; row < 240; row++) {
        Uint32 want = expected_pixel(ScreenSurface, c, row);
        // Both edge columns are checked, so a copy that is too narrow or shifted sideways shows
        // up.
        ASSERT_EQ(pixel_at(ScreenSurface, 0, row), want) << "row " << row;
        ASSERT_EQ(pixel_at(ScreenSurface, 319, row), want) << "row " << row;
    }
    view_free(view);
}

INSTANTIATE_TEST_SUITE_P(Screen, Drawing, ::testing::ValuesIn(DRAW_CASES),
                         [](const auto& each) { return std::string(each.param.name); });

TEST_F(ViewTest, EmptyViewLeavesTheScreen)
{
    BlockView* view = view_create();
    const Uint32 marker = SDL_MapRGB(ScreenSurface->format, 10, 20, 30);
    SDL_FillRect(ScreenSurface, nullptr, marker);
    // With no blocks the draw returns -1 and writes nothing, so the marker colour stays at both
    // corners.
    EXPECT_EQ(view_draw(view, ScreenSurface), -1);
    EXPECT_EQ(pixel_at(ScreenSurface, 0, 0), marker);
    EXPECT_EQ(pixel_at(ScreenSurface, 319, 239), marker);
    view_free(view);
}

}  // namespace
