// glyphs.h - the glyph renderer, inside view/ only: lines drawn into a block
// picture from each character's coverage, rasterised by SDL_ttf once and kept
// in a bounded cache (glyph_cache.cpp), placed and combined exactly as
// TTF_RenderUNICODE_Blended places and combines them (glyphs.cpp); and the two
// rules a line's picture follows whoever draws it, the renderer or SDL_ttf
// (line.cpp): ONE_SPACE and keep_more_opaque.
#ifndef READER_VIEW_GLYPHS_H
#define READER_VIEW_GLYPHS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <SDL.h>

#include "shades.h"

// What a line that shows nothing is drawn as: an empty line, and one SDL_ttf
// would not render (glyphs without width, a glyph the font cannot load, only
// tabs and controls). 0-terminated, for SDL_ttf.
inline constexpr uint16_t ONE_SPACE[] = {32, 0};

enum GlyphLine {
    GLYPH_LINE_DRAWN,  // the line is in the picture
    GLYPH_LINE_UNABLE  // nothing drawn: the line needs more glyphs than the
                       // cache holds at once, or no font is loaded
};

// Draws the line of length units at text (0 units: an empty line, drawn as
// ONE_SPACE) into rows [top, top + rows) of block, through shades, with the
// global font: the pixels TTF_RenderUNICODE_Blended's picture of the line
// would give, blitted at column 0 onto black and cut to rows; every pixel of
// those rows is written, so they need not be black before. Where SDL_ttf would
// render nothing (no glyph of width, a glyph the font cannot load), the line
// is ONE_SPACE, as render_line shows it. GLYPH_LINE_UNABLE writes nothing.
GlyphLine glyph_render_line(const uint16_t* text, int32_t length, const ShadeTable& shades,
                            SDL_Surface* block, int top, int rows);

// A stretch of a line that is drawn in one piece: the units between two tabs,
// the invisible controls left out, and the x at which the first one stands.
struct GlyphRun {
    int32_t x;
    std::vector<uint16_t> units;  // 0-terminated
};

// How a line drawn in runs is put together: each run is pictured on its own
// and put at its x, and where two runs' pictures overlap (a glyph reaching
// past its advance into the next run) the more opaque pixel stays, as neither
// run lies over the other. Merges count pixels of one row of a run's picture,
// from, into the line's, to; opacity(pixel) gives a pixel's alpha or coverage.
template <typename Pixel, typename Opacity>
inline void keep_more_opaque(Pixel* to, const Pixel* from, int32_t count, Opacity opacity)
{
    for (int32_t i = 0; i < count; i++)
        if (opacity(from[i]) > opacity(to[i]))
            to[i] = from[i];
}

// Draws a line laid out in runs as glyph_render_line draws a line, each run
// as SDL_ttf would render it on its own, merged by keep_more_opaque. Runs
// SDL_ttf would not render are left out, and a line with none is ONE_SPACE.
GlyphLine glyph_render_runs(const std::vector<GlyphRun>& runs, const ShadeTable& shades,
                            SDL_Surface* block, int top, int rows);

// Stores in *advance the advance of code's glyph, as TTF_GlyphMetrics gives
// it, from the cache; a glyph not there yet is loaded whole, coverage too.
// Returns false (nothing stored) when no font is loaded or the font cannot
// measure the glyph.
bool glyph_measure(uint16_t code, int32_t* advance);

// A line picture as SDL_ttf makes them, for asking the shade table in its
// format; kept until the font changes or the cache is cleared. Null when no
// font is loaded or SDL_ttf renders nothing.
const SDL_Surface* glyph_line_sample();

// Forgets every glyph, pair and sample, and frees their memory and the line
// buffers'. The cache also starts afresh by itself when the global font
// changes (glyph_cache_use_font).
void glyph_cache_clear();

#endif
