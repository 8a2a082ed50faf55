// glyph_cache.cpp - the glyph cache: each character rasterised once by SDL_ttf
// (TTF_RenderGlyph_Blended) and kept with its metrics, a bounded number of
// them, least recently used out first; the kerning of pairs of glyphs; the
// font it is of, and a line picture of SDL_ttf's for the shade table. Line
// breaking asks it for advances, so a glyph is loaded while the block that
// first holds it is built, not while its line is drawn. How glyphs are laid
// out and drawn is glyphs.cpp's. Entry points: glyph_measure,
// glyph_line_sample, glyph_cache_clear, glyph_cache_bytes, and for the layout
// (glyph_cache.h) glyph_cache_use_font, glyph_cache_add.
#include "glyph_cache.h"

#include <new>

#include "glyphs.h"

GlyphCache glyph_cache;

void glyph_cache_clear()
{
    GlyphCache& cache = glyph_cache;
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

// A font closed and another opened at the same address would pass for the
// same, which its metrics make unlikely; font_close clears the cache for that
// reason too.
bool glyph_cache_use_font()
{
    if (font == nullptr)
        return false;
    const int32_t height = TTF_FontHeight(font);
    const int32_t ascent = TTF_FontAscent(font);
    if (glyph_cache.font != font || glyph_cache.height != height || glyph_cache.ascent != ascent) {
        glyph_cache_clear();
        glyph_cache.font = font;
        glyph_cache.height = height;
        glyph_cache.ascent = ascent;
    }
    // SDL_ttf asks this per line too.
    glyph_cache.kerning = TTF_GetFontKerning(font) != 0;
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
    glyph->yoffset = glyph_cache.ascent - maxy;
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
        if (glyph_cache.slots[i].used < glyph_cache.slots[oldest].used)
            oldest = i;
    Glyph* glyph = &glyph_cache.slots[oldest];
    if (glyph->used == glyph_cache.line)
        return nullptr;
    glyph_cache.pages[glyph->code / PAGE_UNITS]->slot[glyph->code % PAGE_UNITS] = NO_GLYPH;
    return glyph;
}

Glyph* glyph_cache_add(uint16_t code)
{
    GlyphPage*& page = glyph_cache.pages[code / PAGE_UNITS];
    if (page == nullptr) {
        page = new (std::nothrow) GlyphPage;
        if (page == nullptr)
            return nullptr;
        for (int16_t& slot : page->slot)
            slot = NO_GLYPH;
    }
    Glyph* glyph = glyph_cache.count < GLYPH_SLOTS ? &glyph_cache.slots[glyph_cache.count++]
                                                   : evict();
    if (glyph == nullptr)
        return nullptr;
    load_glyph(glyph, code);
    glyph->used = glyph_cache.line;
    page->slot[code % PAGE_UNITS] = static_cast<int16_t>(glyph - glyph_cache.slots);
    return glyph;
}

// glyph_measure when the glyph is not in the table yet, or the font changed.
__attribute__((noinline)) static bool measure_new_glyph(uint16_t code, int32_t* advance)
{
    // The whole check of the font is made per line drawn; here, between
    // lines, the font's address is enough.
    if (font == nullptr || (font != glyph_cache.font && !glyph_cache_use_font()))
        return false;
    glyph_cache.line++;  // each lookup its own use, so that any older glyph can go
    const Glyph* glyph = glyph_find(code);
    if (glyph == nullptr || !glyph->measured)
        return false;
    *advance = glyph->advance;
    return true;
}

bool glyph_measure(uint16_t code, int32_t* advance)
{
    // Line breaking asks this for every unit of every block built: a glyph in
    // the table is answered here with nothing to save on the stack (its cost
    // is in bench/RESULTS.md, "What changed").
    const GlyphPage* page = glyph_cache.pages[code / PAGE_UNITS];
    if (font == nullptr || font != glyph_cache.font || page == nullptr ||
        page->slot[code % PAGE_UNITS] == NO_GLYPH)
        return measure_new_glyph(code, advance);
    Glyph& glyph = glyph_cache.slots[page->slot[code % PAGE_UNITS]];
    glyph.used = ++glyph_cache.line;
    if (!glyph.measured)
        return false;
    *advance = glyph.advance;
    return true;
}

const SDL_Surface* glyph_line_sample()
{
    if (!glyph_cache_use_font())
        return nullptr;
    if (!glyph_cache.sampled) {
        glyph_cache.sample = TTF_RenderUNICODE_Blended(font, ONE_SPACE, TEXT_COLOUR);
        glyph_cache.sampled = true;
    }
    return glyph_cache.sample;
}

size_t glyph_cache_bytes()
{
    size_t bytes = sizeof glyph_cache + glyph_cache.scratch.capacity() +
                   glyph_cache.placed.capacity() * sizeof(PlacedGlyph);
    for (const Glyph& glyph : glyph_cache.slots)
        bytes += glyph.coverage.capacity();
    for (const GlyphPage* page : glyph_cache.pages)
        bytes += page != nullptr ? sizeof *page : 0;
    if (glyph_cache.sample != nullptr)
        bytes += static_cast<size_t>(glyph_cache.sample->pitch) * glyph_cache.sample->h;
    return bytes;
}
