// glyph_cache.h - the glyph cache, inside view/ only (glyph_cache.cpp and the
// line layout in glyphs.cpp): each character's metrics and 8-bit coverage as
// SDL_ttf gives them, found by code unit through a two-level table, the
// least recently used let go when the slots are full; kerning of glyph pairs;
// and the working memory the renderer draws a line in, kept here so that one
// clear frees all the renderer holds. The look-ups the layout makes for every
// unit are inline here; loading and letting go are in glyph_cache.cpp.
#ifndef READER_VIEW_GLYPH_CACHE_H
#define READER_VIEW_GLYPH_CACHE_H

#include <cstdint>
#include <vector>

#include <SDL.h>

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
    NO_GLYPH = -1
};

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
    // The line being drawn: its coverage (all 0 between lines) and its glyphs.
    std::vector<Uint8> scratch;
    std::vector<PlacedGlyph> placed;
};

extern GlyphCache glyph_cache;

// Makes the cache that of the global font, starting afresh when the font is
// another one, and takes up whether it kerns. Returns false when no font is
// loaded. Called once per line drawn.
bool glyph_cache_use_font();

// Loads code's glyph into a free slot, or the slot of the glyph used longest
// ago, and enters it in the table. Null when no slot can be had (every glyph
// was used by the line under way) or no memory for the table's page.
Glyph* glyph_cache_add(uint16_t code);

// code's glyph, from the table at the cost of two loads, loaded when it is
// not there yet, and counted as used now; null when the cache cannot take it.
inline Glyph* glyph_find(uint16_t code)
{
    const GlyphPage* page = glyph_cache.pages[code / PAGE_UNITS];
    if (page != nullptr) {
        const int32_t slot = page->slot[code % PAGE_UNITS];
        if (slot != NO_GLYPH) {
            glyph_cache.slots[slot].used = glyph_cache.line;
            return &glyph_cache.slots[slot];
        }
    }
    return glyph_cache_add(code);
}

// The kerning between two glyphs by their indices in the font, asked of
// SDL_ttf the first time the pair is met.
inline int32_t glyph_pair_kerning(int32_t left, int32_t right)
{
    const uint32_t pair = static_cast<uint32_t>(left) << 16 | static_cast<uint32_t>(right);
    KerningSlot& slot = glyph_cache.pairs[(pair * 2654435761u) >> 20];
    if (slot.pair != pair) {
        slot.pair = pair;
        slot.kerning = TTF_GetFontKerningSize(font, left, right);
    }
    return slot.kerning;
}

#endif
