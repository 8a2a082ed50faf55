// glyphs.cpp - the glyph renderer: a line is drawn from each character's 8-bit
// coverage, rasterised once by SDL_ttf (TTF_RenderGlyph_Blended) and kept with
// its metrics in a bounded cache, least recently used out first, instead of
// asking TTF_RenderUNICODE_Blended to lay out, rasterise or look up and blend
// every glyph of every line into a new 32-bit picture (some 0.2 to 0.6 M
// instructions a line). Line breaking asks the cache for advances, so a glyph
// is loaded while the block that first holds it is built, not while its line
// is drawn. The pixels must stay those of SDL_ttf's line picture
// blitted onto the block, so the line is laid out as that renderer lays it out:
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
//     rendered at all; render_line shows it as one space.
// Entry points: glyph_render_line, glyph_render_runs, glyph_measure, glyph_line_sample,
// glyph_cache_clear, glyph_cache_bytes. Shading into the block is shades.cpp's.
#include "glyphs.h"

#include <cstring>
#include <new>
#include <vector>

#include "view.h"

enum {
    // A book in Latin and Cyrillic uses well under 200 characters; at 14
    // points a glyph's coverage is a couple of hundred bytes.
    GLYPH_SLOTS = 512,
    // Glyphs are found by code unit through two levels of table: a page of
    // slot numbers for each 256 units, made when a glyph of it is first met
    // (a book in one or two scripts needs two or three pages).
    PAGE_UNITS = 256,
    PAGES = 65536 / PAGE_UNITS,
    // Pairs of glyphs met next to each other, remembered by glyph indices.
    KERNING_SLOTS = 4096,  // a power of two
    NO_GLYPH = -1,
    BOM = 0xFEFF,
    SWAPPED_BOM = 0xFFFE
};

static const uint16_t ONE_SPACE[] = {32};

struct Glyph {
    uint16_t code;      // the character asked of the font
    bool measured;      // TTF_GlyphMetrics answered
    bool failed;        // SDL_ttf cannot load it: no metrics, or no picture
    int32_t index;      // in the font; 0 for a character the font lacks
    int32_t minx, maxx, miny, yoffset, advance;
    int32_t width;      // coverage columns SDL_ttf draws: at most maxx - minx
    int32_t rows;
    int32_t pitch;      // bytes a coverage row takes: width rounded up to 8
    std::vector<Uint8> coverage;  // rows * pitch, zero past width
    uint32_t used;      // the last use: a line drawn, or an advance asked
};

// The slots of one page's glyphs by the low byte of their code, NO_GLYPH for
// a unit not in the cache.
struct GlyphPage {
    int16_t slot[PAGE_UNITS];
};

struct KerningSlot {
    uint32_t pair;  // left index << 16 | right index; 0 while empty
    int32_t kerning;
};

// One glyph placed on a line, at pen position x (before the first glyph's
// shift to the right).
struct PlacedGlyph {
    const Glyph* glyph;
    int32_t x;
};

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

struct GlyphCache {
    TTF_Font* font;  // the font the glyphs are of
    int32_t height, ascent;
    bool kerning;
    Glyph slots[GLYPH_SLOTS];
    int32_t count;
    GlyphPage* pages[PAGES];  // null until a glyph of the page is met
    KerningSlot pairs[KERNING_SLOTS];
    uint32_t line;     // counts uses (lines laid out, advances asked), to find
                       // the least recently used glyph
    SDL_Surface* sample;
    bool sampled;
    std::vector<Uint8> scratch;  // the coverage of the line being drawn, all 0 between lines
    std::vector<PlacedGlyph> placed;
};

static GlyphCache cache;

static void forget_all()
{
    for (Glyph& glyph : cache.slots) {
        std::vector<Uint8>().swap(glyph.coverage);
        glyph = Glyph{};
    }
    cache.count = 0;
    for (GlyphPage*& page : cache.pages) {
        delete page;
        page = nullptr;
    }
    for (KerningSlot& slot : cache.pairs)
        slot = KerningSlot{};
    SDL_FreeSurface(cache.sample);
    cache.sample = nullptr;
    cache.sampled = false;
    std::vector<Uint8>().swap(cache.scratch);
    std::vector<PlacedGlyph>().swap(cache.placed);
    cache.font = nullptr;
}

void glyph_cache_clear()
{
    forget_all();
}

// Starts afresh when the font is another one. A font closed and another opened
// at the same address would pass for the same, which its metrics make unlikely;
// font_close clears the cache for that reason too.
static bool use_font()
{
    if (font == nullptr)
        return false;
    const int32_t height = TTF_FontHeight(font);
    const int32_t ascent = TTF_FontAscent(font);
    if (cache.font != font || cache.height != height || cache.ascent != ascent) {
        forget_all();
        cache.font = font;
        cache.height = height;
        cache.ascent = ascent;
    }
    // SDL_ttf asks this per line too.
    cache.kerning = TTF_GetFontKerning(font) != 0;
    return true;
}

// Fills glyph with code's metrics and coverage, as SDL_ttf holds them.
static void load_glyph(Glyph* glyph, uint16_t code)
{
    glyph->code = code;
    glyph->failed = false;
    // Rendered first: SDL_ttf loads the glyph from the font once for both
    // its picture and its metrics, and keeps them for the metrics asked next;
    // asked the other way round, it loads the glyph twice.
    SDL_Surface* picture = TTF_RenderGlyph_Blended(font, code, TEXT_COLOUR);
    int miny, maxy;
    glyph->measured = TTF_GlyphMetrics(font, code, &glyph->minx, &glyph->maxx, &miny, &maxy,
                                       &glyph->advance) == 0;
    if (!glyph->measured) {
        SDL_FreeSurface(picture);
        glyph->failed = true;
        return;
    }
    glyph->miny = miny;
    glyph->yoffset = cache.ascent - maxy;
    glyph->index = TTF_GlyphIsProvided(font, code);
    if (picture == nullptr || SDL_LockSurface(picture) != 0) {
        SDL_FreeSurface(picture);
        glyph->failed = true;
        return;
    }
    // FreeType can make a bitmap wider than the ink; SDL_ttf draws no more
    // than the ink's width of it.
    const int32_t ink = glyph->maxx - glyph->minx;
    glyph->width = picture->w < ink ? picture->w : (ink > 0 ? ink : 0);
    glyph->rows = picture->h;
    glyph->pitch = (glyph->width + 7) / 8 * 8;
    glyph->coverage.assign(static_cast<size_t>(glyph->pitch) * glyph->rows, 0);
    const Uint8 shift = picture->format->Ashift;
    for (int32_t row = 0; row < glyph->rows; row++) {
        const Uint32* from = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(picture->pixels) + row * picture->pitch);
        Uint8* to = &glyph->coverage[static_cast<size_t>(row) * glyph->pitch];
        for (int32_t x = 0; x < glyph->width; x++)
            to[x] = static_cast<Uint8>(from[x] >> shift);
    }
    SDL_UnlockSurface(picture);
    SDL_FreeSurface(picture);
    font_drop_pages();
}

// The slot of the glyph used longest ago, taken out of the table; null when
// every glyph was used by the line under way.
static Glyph* evict()
{
    int32_t oldest = 0;
    for (int32_t i = 1; i < GLYPH_SLOTS; i++)
        if (cache.slots[i].used < cache.slots[oldest].used)
            oldest = i;
    Glyph* glyph = &cache.slots[oldest];
    if (glyph->used == cache.line)
        return nullptr;
    cache.pages[glyph->code / PAGE_UNITS]->slot[glyph->code % PAGE_UNITS] = NO_GLYPH;
    return glyph;
}

// Loads code's glyph into a free slot, or the slot of the glyph used longest
// ago, and enters it in the table. Null when no slot can be had, or no memory
// for the table's page.
static Glyph* add_glyph(uint16_t code)
{
    GlyphPage*& page = cache.pages[code / PAGE_UNITS];
    if (page == nullptr) {
        page = new (std::nothrow) GlyphPage;
        if (page == nullptr)
            return nullptr;
        for (int16_t& slot : page->slot)
            slot = NO_GLYPH;
    }
    Glyph* glyph = cache.count < GLYPH_SLOTS ? &cache.slots[cache.count++] : evict();
    if (glyph == nullptr)
        return nullptr;
    load_glyph(glyph, code);
    glyph->used = cache.line;
    page->slot[code % PAGE_UNITS] = static_cast<int16_t>(glyph - cache.slots);
    return glyph;
}

// code's glyph, from the table at the cost of two loads, loaded when it is
// not there yet; null when the cache cannot take it.
static inline Glyph* find_glyph(uint16_t code)
{
    const GlyphPage* page = cache.pages[code / PAGE_UNITS];
    if (page != nullptr) {
        const int32_t slot = page->slot[code % PAGE_UNITS];
        if (slot != NO_GLYPH) {
            cache.slots[slot].used = cache.line;
            return &cache.slots[slot];
        }
    }
    return add_glyph(code);
}

static int32_t pair_kerning(int32_t left, int32_t right)
{
    const uint32_t pair = static_cast<uint32_t>(left) << 16 | static_cast<uint32_t>(right);
    KerningSlot& slot = cache.pairs[(pair * 2654435761u) >> 20];
    if (slot.pair != pair) {
        slot.pair = pair;
        slot.kerning = TTF_GetFontKerningSize(font, left, right);
    }
    return slot.kerning;
}

// Places one unit of a line where SDL_ttf's line renderer puts it: every rule
// about what a unit shows and how far it moves the pen is here.
static Placement place_unit(LineLayout* line, uint16_t unit)
{
    if (unit == BOM || unit == SWAPPED_BOM) {
        line->swapped = unit == SWAPPED_BOM;
        return PLACED;
    }
    const uint16_t code = line->swapped ? static_cast<uint16_t>(unit << 8 | unit >> 8) : unit;
    const Glyph* glyph = find_glyph(code);
    if (glyph == nullptr)
        return CACHE_FULL;
    if (glyph->failed)
        return NOT_RENDERED;
    if (cache.kerning && line->previous != 0 && glyph->index != 0)
        line->x += pair_kerning(line->previous, glyph->index);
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
// far its first glyph moves it right; its glyphs are in cache.placed.
struct LaidOut {
    int32_t width, height, shift;
};

// Lays out units as one line into cache.placed; NOT_RENDERED when SDL_ttf
// would make no picture of them. The caller counts the use (cache.line).
static Placement lay_out(const uint16_t* text, int32_t length, LaidOut* laid)
{
    cache.placed.clear();
    LineLayout line = {false, true, 0, 0, 0, 0, 0, 0, &cache.placed};
    for (int32_t i = 0; i < length; i++) {
        const Placement placed = place_unit(&line, text[i]);
        if (placed != PLACED)
            return placed;
    }
    laid->width = line.maxx - line.minx;
    if (laid->width == 0)
        return NOT_RENDERED;
    const int32_t below = cache.ascent - line.miny;
    laid->height = below > cache.height ? below : cache.height;
    laid->shift = line.shift;
    return PLACED;
}

// Bytes a coverage buffer for laid needs: its pixels, and room for the widest
// glyph's padding after the last row.
static size_t coverage_bytes(const LaidOut& laid)
{
    int32_t widest = 0;
    for (const PlacedGlyph& placed : cache.placed)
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
    for (const PlacedGlyph& placed : cache.placed)
        put_glyph(coverage, placed.glyph, placed.x + laid.shift, laid.width, laid.height,
                  inked_from, inked_to);
}

// Lays out units and draws them; NOT_RENDERED when SDL_ttf would make no
// picture of them.
static Placement draw_units(const uint16_t* text, int32_t length, const ShadeTable& shades,
                            SDL_Surface* block, int top, int rows)
{
    cache.line++;
    LaidOut laid;
    const Placement placed = lay_out(text, length, &laid);
    if (placed != PLACED)
        return placed;
    const size_t needed = coverage_bytes(laid);
    if (cache.scratch.size() < needed)
        cache.scratch.resize(needed, 0);
    int32_t inked_from, inked_to;
    put_laid_out(cache.scratch.data(), laid, &inked_from, &inked_to);
    shade_coverage(shades, cache.scratch.data(), laid.width, laid.height, inked_from, inked_to,
                   block, top, rows);
    return PLACED;
}

GlyphLine glyph_render_line(const uint16_t* text, int32_t length, const ShadeTable& shades,
                            SDL_Surface* block, int top, int rows)
{
    if (!use_font())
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
    if (!use_font())
        return GLYPH_LINE_UNABLE;
    // Each run in a coverage picture of its own, as SDL_ttf would render it,
    // then all of them merged at their places into the line's.
    struct RunCoverage {
        int32_t x, width, height, inked_from, inked_to;
        std::vector<Uint8> coverage;
    };
    std::vector<RunCoverage> drawn;
    int32_t width = 0, height = 0;
    cache.line++;  // one use for the whole line: no glyph of it may go before it is drawn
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
    if (cache.scratch.size() < needed)
        cache.scratch.resize(needed, 0);
    Uint8* line = cache.scratch.data();
    int32_t inked_from = height, inked_to = 0;
    for (const RunCoverage& each : drawn) {
        for (int32_t row = each.inked_from; row < each.inked_to; row++) {
            const Uint8* from = &each.coverage[static_cast<size_t>(row) * each.width];
            Uint8* to = line + static_cast<size_t>(row) * width + each.x;
            for (int32_t col = 0; col < each.width; col++)
                if (from[col] > to[col])
                    to[col] = from[col];
        }
        inked_from = each.inked_from < inked_from ? each.inked_from : inked_from;
        inked_to = each.inked_to > inked_to ? each.inked_to : inked_to;
    }
    shade_coverage(shades, line, width, height, inked_from, inked_to, block, top, rows);
    return GLYPH_LINE_DRAWN;
}

// glyph_measure when the glyph is not in the table yet, or the font changed.
__attribute__((noinline)) static bool measure_new_glyph(uint16_t code, int32_t* advance)
{
    // The whole check of the font is made per line drawn; here, between
    // lines, the font's address is enough.
    if (font == nullptr || (font != cache.font && !use_font()))
        return false;
    cache.line++;  // each lookup its own use, so that any older glyph can go
    const Glyph* glyph = find_glyph(code);
    if (glyph == nullptr || !glyph->measured)
        return false;
    *advance = glyph->advance;
    return true;
}

bool glyph_measure(uint16_t code, int32_t* advance)
{
    // Line breaking asks this for every unit of every block built: a glyph
    // in the table costs a dozen instructions, with nothing to save on the stack.
    const GlyphPage* page = cache.pages[code / PAGE_UNITS];
    if (font == nullptr || font != cache.font || page == nullptr ||
        page->slot[code % PAGE_UNITS] == NO_GLYPH)
        return measure_new_glyph(code, advance);
    Glyph& glyph = cache.slots[page->slot[code % PAGE_UNITS]];
    glyph.used = ++cache.line;
    if (!glyph.measured)
        return false;
    *advance = glyph.advance;
    return true;
}

const SDL_Surface* glyph_line_sample()
{
    if (!use_font())
        return nullptr;
    if (!cache.sampled) {
        uint16_t space[] = {32, 0};
        cache.sample = TTF_RenderUNICODE_Blended(font, space, TEXT_COLOUR);
        cache.sampled = true;
    }
    return cache.sample;
}

size_t glyph_cache_bytes()
{
    size_t bytes = sizeof cache + cache.scratch.capacity() +
                   cache.placed.capacity() * sizeof(PlacedGlyph);
    for (const Glyph& glyph : cache.slots)
        bytes += glyph.coverage.capacity();
    for (const GlyphPage* page : cache.pages)
        bytes += page != nullptr ? sizeof *page : 0;
    if (cache.sample != nullptr)
        bytes += static_cast<size_t>(cache.sample->pitch) * cache.sample->h;
    return bytes;
}
