// shades.h - the alpha-table compositor, inside view/ only: what SDL's alpha
// blit makes of white text at each of the 256 alphas on a block's black, asked
// of SDL once, and two ways of putting text into a block picture through that
// table: from 8-bit glyph coverage (the glyph renderer's lines) and from a
// 32-bit line picture of SDL_ttf's (where the glyph renderer cannot help).
#ifndef READER_VIEW_SHADES_H
#define READER_VIEW_SHADES_H

#include <cstdint>

#include <SDL.h>

// The colour text is drawn in: white, shaded by alpha onto black.
extern const SDL_Color TEXT_COLOUR;

// A block pixel's bytes for each alpha, in the block's own format.
struct ShadeTable {
    int bytes_per_pixel;
    Uint8 bytes[256][4];
    // The same bytes as one 16- or 32-bit word in memory order, for 16- and
    // 32-bit blocks to store a pixel in one go.
    Uint16 two[256];
    Uint32 four[256];
};

// Fills shades for text pictures in like's format (SDL_ttf's 32-bit lines)
// onto block, by blitting all 256 alphas with SDL (or as it answered last
// time, when nothing it depends on has changed). Returns false when like is
// not 32-bit with an 8-bit alpha channel, when SDL would not leave black under
// a transparent pixel, or when it cannot make the sample pictures; shades is
// then not to be used.
bool ask_shades(const SDL_Surface* like, SDL_Surface* block, ShadeTable* shades);

// Writes the line whose coverage is given into rows [top, top + rows) of
// block, every pixel of them: a coverage byte a becomes shades.bytes[a], 0
// black, and columns and rows the coverage does not reach are black. coverage
// holds height rows of width bytes, one after another, of which only rows
// [inked_from, inked_to) may hold bytes that are not 0; rows past rows and
// columns past the block's width are not shown. Leaves every byte of coverage
// 0, so the next line starts clean.
void shade_coverage(const ShadeTable& shades, Uint8* coverage, int width, int height,
                    int inked_from, int inked_to, SDL_Surface* block, int top, int rows);

// Copies rows [0, rows) of a 32-bit line picture from SDL_ttf onto block at
// row top, exactly as SDL's blit would: through shades when usable is true
// and the picture is in like's format, else with SDL_UpperBlit.
void compose_line_picture(const ShadeTable& shades, bool usable, const SDL_Surface* like,
                          SDL_Surface* line, int rows, SDL_Surface* block, int top);

#endif
