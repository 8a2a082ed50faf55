// shades.cpp - the alpha-table compositor: text goes into a block picture as
// SDL's alpha blit would put it there, at a table lookup per text pixel.
// Blitting SDL_ttf's line pictures made SDL work through every pixel, the
// transparent background included, and several times harder onto an 8-bit
// block than onto a 16-bit one: on an 8-bit screen that was half of a block
// build (what lines cost now: bench/RESULTS.md). SDL answers for all 256
// alphas once, through the very blit it would use, so composing through the
// table gives the same pixels. Entry points: ask_shades, shade_coverage,
// compose_line_picture. Which text goes where is the glyph renderer's.
#include "shades.h"

#include <cstddef>
#include <cstring>

const SDL_Color TEXT_COLOUR = {255, 255, 255, 0};

// What was asked last, and SDL's answer: every block of a run has the
// screen's format, and asking costs two pictures and a blit.
struct AskedShades {
    // The question: compared byte by byte, up to made.
    Uint32 in_masks[4], in_flags, out_masks[4];
    Uint8 in_alpha, in_bits, out_bits;
    SDL_Color colours[256];
    int colour_count;
    // The answer.
    bool made;
    ShadeTable shades;
};
static AskedShades last_asked;
static bool asked_before = false;

static AskedShades question(const SDL_Surface* like, const SDL_Surface* block)
{
    const SDL_PixelFormat* in = like->format;
    const SDL_PixelFormat* out = block->format;
    AskedShades key;
    memset(&key, 0, sizeof key);  // compared with its padding
    key.in_masks[0] = in->Rmask, key.in_masks[1] = in->Gmask;
    key.in_masks[2] = in->Bmask, key.in_masks[3] = in->Amask;
    key.in_flags = like->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY | SDL_RLEACCEL);
    key.in_alpha = in->alpha;
    key.in_bits = in->BitsPerPixel;
    key.out_masks[0] = out->Rmask, key.out_masks[1] = out->Gmask;
    key.out_masks[2] = out->Bmask, key.out_masks[3] = out->Amask;
    key.out_bits = out->BitsPerPixel;
    if (out->palette != nullptr) {
        key.colour_count = out->palette->ncolors < 256 ? out->palette->ncolors : 256;
        memcpy(key.colours, out->palette->colors, key.colour_count * sizeof(SDL_Color));
    }
    return key;
}

static bool ask_sdl(const SDL_Surface* like, SDL_Surface* block, ShadeTable* shades);

bool ask_shades(const SDL_Surface* like, SDL_Surface* block, ShadeTable* shades)
{
    AskedShades key = question(like, block);
    if (!asked_before || memcmp(&key, &last_asked, offsetof(AskedShades, made)) != 0) {
        key.made = ask_sdl(like, block, &key.shades);
        last_asked = key;
        asked_before = true;
    }
    *shades = last_asked.shades;
    return last_asked.made;
}

static bool ask_sdl(const SDL_Surface* like, SDL_Surface* block, ShadeTable* shades)
{
    const SDL_PixelFormat* in = like->format;
    const SDL_PixelFormat* out = block->format;
    if (in->BytesPerPixel != 4 || in->Amask == 0 || in->Aloss != 0 || out->BytesPerPixel > 4)
        return false;
    SDL_Surface* alphas = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 1, 32, in->Rmask, in->Gmask,
                                               in->Bmask, in->Amask);
    SDL_Surface* shaded = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 1, out->BitsPerPixel,
                                               out->Rmask, out->Gmask, out->Bmask, out->Amask);
    const Uint32 blend_flags = SDL_SRCALPHA | SDL_SRCCOLORKEY | SDL_RLEACCEL;
    bool made = alphas != nullptr && shaded != nullptr &&
                (alphas->flags & blend_flags) == (like->flags & blend_flags) &&
                alphas->format->alpha == in->alpha;
    if (made) {
        if (out->palette != nullptr)
            SDL_SetColors(shaded, out->palette->colors, 0, out->palette->ncolors);
        Uint32* pixels = static_cast<Uint32*>(alphas->pixels);
        for (int a = 0; a < 256; a++)
            pixels[a] = SDL_MapRGBA(alphas->format, TEXT_COLOUR.r, TEXT_COLOUR.g, TEXT_COLOUR.b,
                                    static_cast<Uint8>(a));
        SDL_Rect at = {0, 0, 0, 0};
        made = SDL_UpperBlit(alphas, nullptr, shaded, &at) == 0;
    }
    if (made) {
        shades->bytes_per_pixel = out->BytesPerPixel;
        const Uint8* row = static_cast<const Uint8*>(shaded->pixels);
        for (int a = 0; a < 256; a++) {
            memcpy(shades->bytes[a], row + a * out->BytesPerPixel, out->BytesPerPixel);
            memcpy(&shades->two[a], shades->bytes[a], sizeof shades->two[a]);
            memcpy(&shades->four[a], shades->bytes[a], sizeof shades->four[a]);
        }
        // Transparent text pixels are skipped, which is right only while SDL
        // leaves the black under them as it was.
        const Uint8 untouched[4] = {0, 0, 0, 0};
        made = memcmp(shades->bytes[0], untouched, out->BytesPerPixel) == 0;
    }
    SDL_FreeSurface(alphas);
    SDL_FreeSurface(shaded);
    return made;
}

// The table is reached through pointers held for the whole line, so that the
// compiler indexes them directly instead of adding their offsets per pixel.
struct ShadePointers {
    const Uint8 (*bytes)[4];
    const Uint16* two;
    const Uint32* four;
};

// A pixel of shade alpha, stored at column x of a row. ALIGNED rows start on
// a 4-byte boundary (shade_coverage made sure), so a 16- or 32-bit pixel is
// stored as one aligned word: byte by byte through an unknown alignment, a
// 32-bit MIPS core spends four memory instructions on a 16-bit pixel where one
// does.
template <int BYTES, bool ALIGNED>
static inline void put_shade(Uint8* row, int x, const ShadePointers& shades, Uint8 alpha)
{
    if (ALIGNED && BYTES == 2)
        reinterpret_cast<Uint16*>(row)[x] = shades.two[alpha];
    else if (ALIGNED && BYTES == 4)
        reinterpret_cast<Uint32*>(row)[x] = shades.four[alpha];
    else if (BYTES == 1)
        row[x] = shades.bytes[alpha][0];
    else
        memcpy(row + x * BYTES, shades.bytes[alpha], BYTES);
}

// Black over PIXELS pixels (four or eight) from column x, a multiple of four:
// in aligned rows that is whole 32-bit words of 0, one store per word where
// the same memset through an unknown alignment is stored a byte or half a word
// at a time on MIPS.
template <int BYTES, bool ALIGNED, int PIXELS>
static inline void put_black(Uint8* row, int x)
{
    if (ALIGNED) {
        Uint32* at = reinterpret_cast<Uint32*>(row + x * BYTES);
#pragma GCC unroll 8
        for (int j = 0; j < PIXELS * BYTES / 4; j++)
            at[j] = 0;
    } else {
        memset(row + x * BYTES, 0, PIXELS * BYTES);
    }
}

// Most of a line's coverage is 0, so it is looked at eight bytes at a time: a
// word of 0 is eight black pixels in wide stores, a word with ink is shaded
// pixel by pixel (but for a half of it that is 0) and cleared. Rows without
// ink and the columns past the line are black by memset. Every pixel of the
// line's rows is written, so a block picture needs no clearing before its
// lines go in: alpha 0 is black (ask_shades made sure).
template <int BYTES, bool ALIGNED>
static void shade_rows(const ShadeTable& table, Uint8* coverage, int width, int height,
                       int inked_from, int inked_to, SDL_Surface* block, int top, int rows)
{
    const ShadePointers shades = {table.bytes, table.two, table.four};
    const int shown = width < block->w ? width : block->w;
    const size_t row_bytes = static_cast<size_t>(block->w) * BYTES;
    const int whole = shown / 8 * 8;
    for (int row = 0; row < rows; row++) {
        Uint8* to = static_cast<Uint8*>(block->pixels) + static_cast<ptrdiff_t>(top + row) * block->pitch;
        if (row < inked_from || row >= inked_to || row >= height) {
            memset(to, 0, row_bytes);
            continue;
        }
        Uint8* from = coverage + static_cast<size_t>(row) * width;
        for (int x = 0; x < whole; x += 8) {
            uint64_t word;
            memcpy(&word, from + x, sizeof word);
            if (word == 0) {
                put_black<BYTES, ALIGNED, 8>(to, x);
                continue;
            }
            // Half a word is often all 0, beside or between glyphs.
            uint32_t half;
            memcpy(&half, from + x, sizeof half);
            if (half != 0) {
#pragma GCC unroll 4
                for (int j = 0; j < 4; j++)
                    put_shade<BYTES, ALIGNED>(to, x + j, shades, from[x + j]);
            } else {
                put_black<BYTES, ALIGNED, 4>(to, x);
            }
            memcpy(&half, from + x + 4, sizeof half);
            if (half != 0) {
#pragma GCC unroll 4
                for (int j = 4; j < 8; j++)
                    put_shade<BYTES, ALIGNED>(to, x + j, shades, from[x + j]);
            } else {
                put_black<BYTES, ALIGNED, 4>(to, x + 4);
            }
            word = 0;
            memcpy(from + x, &word, sizeof word);
        }
        for (int c = whole; c < shown; c++)
            put_shade<BYTES, ALIGNED>(to, c, shades, from[c]);
        memset(from + whole, 0, static_cast<size_t>(width - whole));
        memset(to + static_cast<size_t>(shown) * BYTES, 0, row_bytes - static_cast<size_t>(shown) * BYTES);
    }
    // Coverage below the rows shown is cleared all the same.
    for (int row = rows > inked_from ? rows : inked_from; row < inked_to; row++)
        memset(coverage + static_cast<size_t>(row) * width, 0, static_cast<size_t>(width));
}

void shade_coverage(const ShadeTable& shades, Uint8* coverage, int width, int height,
                    int inked_from, int inked_to, SDL_Surface* block, int top, int rows)
{
    // Whole-word stores need rows that start on a 4-byte boundary; block
    // pictures do (their own allocation, a pitch of whole words).
    const uintptr_t start = reinterpret_cast<uintptr_t>(block->pixels) | static_cast<uintptr_t>(block->pitch);
    const bool aligned = start % 4 == 0;
    switch (shades.bytes_per_pixel) {
    case 1:
        if (aligned)
            shade_rows<1, true>(shades, coverage, width, height, inked_from, inked_to, block, top, rows);
        else
            shade_rows<1, false>(shades, coverage, width, height, inked_from, inked_to, block, top, rows);
        break;
    case 2:
        if (aligned)
            shade_rows<2, true>(shades, coverage, width, height, inked_from, inked_to, block, top, rows);
        else
            shade_rows<2, false>(shades, coverage, width, height, inked_from, inked_to, block, top, rows);
        break;
    case 3: shade_rows<3, false>(shades, coverage, width, height, inked_from, inked_to, block, top, rows); break;
    default:
        if (aligned)
            shade_rows<4, true>(shades, coverage, width, height, inked_from, inked_to, block, top, rows);
        else
            shade_rows<4, false>(shades, coverage, width, height, inked_from, inked_to, block, top, rows);
        break;
    }
}

// SDL_ttf fills the whole line with the text colour and varies only alpha;
// alpha 0 leaves the block's black alone (ask_shades made sure), and a pixel
// of any other colour is blitted by SDL on its own onto the same black.
template <int BYTES>
static void shade_picture(SDL_Surface* line, int rows, SDL_Surface* block, int top,
                          const ShadeTable& shades)
{
    const Uint32 alpha_mask = line->format->Amask;
    const Uint8 alpha_shift = line->format->Ashift;
    const Uint32 colour = SDL_MapRGBA(line->format, TEXT_COLOUR.r, TEXT_COLOUR.g, TEXT_COLOUR.b, 0);
    const int width = line->w < block->w ? line->w : block->w;
    for (int row = 0; row < rows; row++) {
        const Uint32* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(line->pixels) +
                                                             row * line->pitch);
        Uint8* to = static_cast<Uint8*>(block->pixels) + (top + row) * block->pitch;
        for (int x = 0; x < width; x++) {
            const Uint32 pixel = from[x];
            if (pixel == colour)
                continue;  // transparent: most of a line
            const Uint32 alpha = pixel & alpha_mask;
            if ((pixel ^ alpha) == colour) {
                memcpy(to + x * BYTES, shades.bytes[alpha >> alpha_shift], BYTES);
            } else {
                SDL_Rect one = {static_cast<Sint16>(x), static_cast<Sint16>(row), 1, 1};
                SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(top + row), 0, 0};
                SDL_UpperBlit(line, &one, block, &at);
            }
        }
    }
}

void compose_line_picture(const ShadeTable& shades, bool usable, const SDL_Surface* like,
                          SDL_Surface* line, int rows, SDL_Surface* block, int top)
{
    const SDL_PixelFormat* format = line->format;
    const SDL_PixelFormat* sample = like != nullptr ? like->format : nullptr;
    const bool same_kind = sample != nullptr && format->Rmask == sample->Rmask &&
                           format->Gmask == sample->Gmask && format->Bmask == sample->Bmask &&
                           format->Amask == sample->Amask && line->flags == like->flags;
    if (rows > line->h)
        rows = line->h;
    if (!usable || !same_kind) {
        SDL_Rect part = {0, 0, static_cast<Uint16>(line->w), static_cast<Uint16>(rows)};
        SDL_Rect at = {0, static_cast<Sint16>(top), 0, 0};
        SDL_UpperBlit(line, &part, block, &at);
        return;
    }
    switch (shades.bytes_per_pixel) {
    case 1: shade_picture<1>(line, rows, block, top, shades); break;
    case 2: shade_picture<2>(line, rows, block, top, shades); break;
    case 3: shade_picture<3>(line, rows, block, top, shades); break;
    default: shade_picture<4>(line, rows, block, top, shades); break;
    }
}
