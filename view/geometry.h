// geometry.h - the reader's fixed geometry, in one place: the page it draws,
// the font size, where lines wrap, the window of blocks kept around the
// screen, and how far a key scrolls. The reader has no options: these are
// its layout. A test (GeometryTest) holds the shell scripts' copy of the page
// size (tests/e2e/xvfb.sh) to the same numbers.
#ifndef READER_VIEW_GEOMETRY_H
#define READER_VIEW_GEOMETRY_H

enum : int {
    // The page: the handheld's screen, or the page shown scaled on a larger
    // one (app/screen.cpp).
    SCREEN_WIDTH = 320,
    SCREEN_HEIGHT = 240,
    // "FONT.TTF" at this size: 17-pixel lines, some 40 Russian letters a line.
    FONT_POINT_SIZE = 14,
    // A block picture spans the page; a line ends with the glyph that brings
    // it this wide, leaving a margin for a glyph's overhang on the right.
    BLOCK_WIDTH = SCREEN_WIDTH,
    WRAP_WIDTH = 310,
    // Blocks are kept from this many rows above the screen's top to this
    // many below it: two screens above, three below, so that a page either
    // way is drawn from blocks already loaded.
    ROWS_ABOVE = 2 * SCREEN_HEIGHT,
    ROWS_BELOW = 3 * SCREEN_HEIGHT,
    // Up and Down move the text by this many rows, Left and Right by a page.
    LINE_STEP = 2,
    PAGE_STEP = SCREEN_HEIGHT
};

#endif
