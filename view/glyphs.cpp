// glyphs.cpp - the glyph renderer's line layout and compositing: a line is
// laid out from the glyph cache (glyph_cache.cpp) as SDL_ttf lays it out, its
// glyphs' coverage or-ed into one 8-bit picture of the line, and that shaded
// into the block (shades.cpp). Drawing from cached coverage spares asking
// TTF_RenderUNICODE_Blended to lay out, rasterise or look up and blend every
// glyph of every line into a new 32-bit picture (what that cost and costs now:
// bench/RESULTS.md, "Lines from the glyph cache"). The pixels must stay those
// of SDL_ttf's line picture blitted onto the block, so the line is laid out as
// that renderer lays it out (the version, and the check that catches a
// change: tests/support/line_pictures.h):
//   - its width and height as TTF_SizeUNICODE finds them: each glyph's ink
//     from x + minx to x + max(advance, maxx), at least [0, 0]; the height is
//     the font's, or more when a glyph reaches below the ascent by more;
//   - the pen starts at 0, moves by each glyph's advance and by the kerning of
//     each pair of glyphs the font has (TTF_GetFontKerningSize of their
//     indices, which TTF_GlyphIsProvided returns), when kerning is on;
//   - the first glyph, when its ink starts left of its origin, moves the pen
//     right by that much (SDL_ttf's cure for a negative minx);
//   - each glyph's rows start ascent - maxy below the top; a row outside the
//     picture is left out;
//   - the picture is one run of width * height pixels, and a glyph's row is
//     written from (row * width + pen + minx) on, so ink left of the picture
//     (a mark that reaches further left than the first glyph) lands at the
//     end of the row above, and nothing is written outside the run;
//   - where glyphs overlap, their coverage bytes are or-ed, not added;
//   - the byte-order marks U+FEFF and U+FFFE are not drawn; after U+FFFE the
//     units are byte-swapped, after U+FEFF no longer (a line starts unswapped:
//     nothing here calls TTF_ByteSwappedUNICODE);
//   - a line with no width, or with a glyph the font cannot load, is not
//     rendered at all; it is drawn as ONE_SPACE.
// A line with tabs is drawn in runs, each laid out as a line of its own and
// merged into the line by keep_more_opaque (glyphs.h).
// Entry points: glyph_render_line, glyph_render_runs.
#include "glyphs.h"

#include <cstring>
#include <vector>

#include "glyph_cache.h"

enum { BOM = 0xFEFF, SWAPPED_BOM = 0xFFFE };

// A line being laid out, unit by unit.
struct LineLayout {
    bool swapped;     // units are byte-swapped (after U+FFFE)
    bool first;       // no glyph placed yet
    int32_t shift;    // the first glyph's ink left of its origin
    int32_t previous; // index of the glyph before, 0 for none or one the font lacks
    int32_t x, minx, maxx, miny;
    std::vector<PlacedGlyph>* placed;
};

enum Placement { PLACED, NOT_RENDERED, CACHE_FULL };

// Places one unit of a line where SDL_ttf's line renderer puts it: every rule
// about what a unit shows and how far it moves the pen is here.
static Placement place_unit(LineLayout* line, uint16_t unit)
{
    if (unit == BOM || unit == SWAPPED_BOM) {
        line->swapped = unit == SWAPPED_BOM;
        return PLACED;
    }
    const uint16_t code = line->swapped ? static_cast<uint16_t>(unit << 8 | unit >> 8) : unit;
    const Glyph* glyph = glyph_find(code);
    if (glyph == nullptr)
        return CACHE_FULL;
    if (glyph->failed)
        return NOT_RENDERED;
    if (glyph_cache.kerning && line->previous != 0 && glyph->index != 0)
        line->x += glyph_pair_kerning(line->previous, glyph->index);
    if (line->first && glyph->minx < 0)
        line->shift = -glyph->minx;
    line->first = false;
    const int32_t left = line->x + glyph->minx;
    const int32_t right = line->x + (glyph->advance > glyph->maxx ? glyph->advance : glyph->maxx);
    if (left < line->minx)
        line->minx = left;
    if (right > line->maxx)
        line->maxx = right;
    if (glyph->miny < line->miny)
        line->miny = glyph->miny;
    line->placed->push_back({glyph, line->x});
    line->x += glyph->advance;
    line->previous = glyph->index;
    return PLACED;
}

static inline void or_word(Uint8* to, const Uint8* from)
{
    uint64_t word, add;
    memcpy(&word, to, sizeof word);
    memcpy(&add, from, sizeof add);
    word |= add;
    memcpy(to, &word, sizeof word);
}

// Ors one glyph's coverage into line's, at pen position x, and widens
// [*inked_from, *inked_to) to the rows it writes.
static void put_glyph(Uint8* line, const Glyph* glyph, int32_t x, int32_t width, int32_t height,
                      int32_t* inked_from, int32_t* inked_to)
{
    const int64_t end = static_cast<int64_t>(width) * height;
    // The glyph's rows that fall inside the picture.
    const int32_t first = glyph->yoffset < 0 ? -glyph->yoffset : 0;
    const int32_t last = height - glyph->yoffset < glyph->rows ? height - glyph->yoffset : glyph->rows;
    if (first >= last)
        return;
    const Uint8* from = &glyph->coverage[static_cast<size_t>(first) * glyph->pitch];
    int64_t start = static_cast<int64_t>(first + glyph->yoffset) * width + x + glyph->minx;
    const int64_t final_start = start + static_cast<int64_t>(last - 1 - first) * width;
    // Ink before the picture is not written, ink past a row's end goes on in
    // the next row.
    const int64_t from_row = start < 0 ? 0 : start / width;
    const int64_t to_row = (final_start + glyph->width + width - 1) / width;
    if (from_row < *inked_from)
        *inked_from = static_cast<int32_t>(from_row);
    if (to_row > *inked_to)
        *inked_to = static_cast<int32_t>(to_row < height ? to_row : height);
    if (start >= 0 && final_start + glyph->width <= end) {
        // Eight bytes at a time: past width the coverage is 0, and the scratch
        // has room for a row's padding after its end.
        const int32_t words = glyph->pitch / 8;
        for (int32_t row = first; row < last; row++, from += glyph->pitch, start += width) {
            Uint8* to = line + start;
            or_word(to, from);
            if (words > 1) {
                or_word(to + 8, from + 8);
                for (int32_t i = 2; i < words; i++)
                    or_word(to + 8 * i, from + 8 * i);
            }
        }
        return;
    }
    // Before the picture SDL_ttf would write outside it; past the end it
    // stops. Neither part can be shown.
    for (int32_t row = first; row < last; row++, from += glyph->pitch, start += width)
        for (int32_t i = 0; i < glyph->width; i++)
            if (start + i >= 0 && start + i < end)
                line[start + i] |= from[i];
}

// A line laid out: the size of the picture SDL_ttf would make of it, and how
// far its first glyph moves it right; its glyphs are in glyph_cache.placed.
struct LaidOut {
    int32_t width, height, shift;
};

// Lays out units as one line into glyph_cache.placed; NOT_RENDERED when SDL_ttf
// would make no picture of them. The caller counts the use (glyph_cache.line).
static Placement lay_out(const uint16_t* text, int32_t length, LaidOut* laid)
{
    glyph_cache.placed.clear();
    LineLayout line = {false, true, 0, 0, 0, 0, 0, 0, &glyph_cache.placed};
    for (int32_t i = 0; i < length; i++) {
        const Placement placed = place_unit(&line, text[i]);
        if (placed != PLACED)
            return placed;
    }
    laid->width = line.maxx - line.minx;
    if (laid->width == 0)
        return NOT_RENDERED;
    const int32_t below = glyph_cache.ascent - line.miny;
    laid->height = below > glyph_cache.height ? below : glyph_cache.height;
    laid->shift = line.shift;
    return PLACED;
}

// Bytes a coverage buffer for laid needs: its pixels, and room for the widest
// glyph's padding after the last row.
static size_t coverage_bytes(const LaidOut& laid)
{
    int32_t widest = 0;
    for (const PlacedGlyph& placed : glyph_cache.placed)
        if (placed.glyph->pitch > widest)
            widest = placed.glyph->pitch;
    return static_cast<size_t>(laid.width) * laid.height + widest + 8;
}

// Ors the glyphs of the line laid out last into coverage, all 0 and of
// coverage_bytes, and stores the rows they reach in [*inked_from, *inked_to).
static void put_laid_out(Uint8* coverage, const LaidOut& laid, int32_t* inked_from,
                         int32_t* inked_to)
{
    *inked_from = laid.height;
    *inked_to = 0;
    for (const PlacedGlyph& placed : glyph_cache.placed)
        put_glyph(coverage, placed.glyph, placed.x + laid.shift, laid.width, laid.height,
                  inked_from, inked_to);
}

// Lays out units and draws them; NOT_RENDERED when SDL_ttf would make no
// picture of them.
static Placement draw_units(const uint16_t* text, int32_t length, const ShadeTable& shades,
                            SDL_Surface* block, int top, int rows)
{
    glyph_cache.line++;
    LaidOut laid;
    const Placement placed = lay_out(text, length, &laid);
    if (placed != PLACED)
        return placed;
    const size_t needed = coverage_bytes(laid);
    if (glyph_cache.scratch.size() < needed)
        glyph_cache.scratch.resize(needed, 0);
    int32_t inked_from, inked_to;
    put_laid_out(glyph_cache.scratch.data(), laid, &inked_from, &inked_to);
    shade_coverage(shades, glyph_cache.scratch.data(), laid.width, laid.height, inked_from, inked_to,
                   block, top, rows);
    return PLACED;
}

GlyphLine glyph_render_line(const uint16_t* text, int32_t length, const ShadeTable& shades,
                            SDL_Surface* block, int top, int rows)
{
    if (!glyph_cache_use_font())
        return GLYPH_LINE_UNABLE;
    if (length == 0) {
        text = ONE_SPACE;
        length = 1;
    }
    Placement drawn = draw_units(text, length, shades, block, top, rows);
    if (drawn == NOT_RENDERED)
        drawn = draw_units(ONE_SPACE, 1, shades, block, top, rows);
    return drawn == CACHE_FULL ? GLYPH_LINE_UNABLE : GLYPH_LINE_DRAWN;
}

GlyphLine glyph_render_runs(const std::vector<GlyphRun>& runs, const ShadeTable& shades,
                            SDL_Surface* block, int top, int rows)
{
    if (!glyph_cache_use_font())
        return GLYPH_LINE_UNABLE;
    // Each run in a coverage picture of its own, as SDL_ttf would render it,
    // then all of them merged at their places into the line's.
    struct RunCoverage {
        int32_t x, width, height, inked_from, inked_to;
        std::vector<Uint8> coverage;
    };
    std::vector<RunCoverage> drawn;
    int32_t width = 0, height = 0;
    glyph_cache.line++;  // one use for the whole line: no glyph of it may go before it is drawn
    for (const GlyphRun& run : runs) {
        LaidOut laid;
        const Placement placed =
            lay_out(run.units.data(), static_cast<int32_t>(run.units.size()) - 1, &laid);
        if (placed == CACHE_FULL)
            return GLYPH_LINE_UNABLE;
        if (placed == NOT_RENDERED)
            continue;
        RunCoverage each = {run.x, laid.width, laid.height, 0, 0,
                            std::vector<Uint8>(coverage_bytes(laid), 0)};
        put_laid_out(each.coverage.data(), laid, &each.inked_from, &each.inked_to);
        width = run.x + laid.width > width ? run.x + laid.width : width;
        height = laid.height > height ? laid.height : height;
        drawn.push_back(std::move(each));
    }
    if (drawn.empty())
        return glyph_render_line(ONE_SPACE, 1, shades, block, top, rows);
    const size_t needed = static_cast<size_t>(width) * height + 8;
    if (glyph_cache.scratch.size() < needed)
        glyph_cache.scratch.resize(needed, 0);
    Uint8* line = glyph_cache.scratch.data();
    int32_t inked_from = height, inked_to = 0;
    for (const RunCoverage& each : drawn) {
        for (int32_t row = each.inked_from; row < each.inked_to; row++) {
            const Uint8* from = &each.coverage[static_cast<size_t>(row) * each.width];
            Uint8* to = line + static_cast<size_t>(row) * width + each.x;
            keep_more_opaque(to, from, each.width, [](Uint8 coverage) { return coverage; });
        }
        inked_from = each.inked_from < inked_from ? each.inked_from : inked_from;
        inked_to = each.inked_to > inked_to ? each.inked_to : inked_to;
    }
    shade_coverage(shades, line, width, height, inked_from, inked_to, block, top, rows);
    return GLYPH_LINE_DRAWN;
}
