// line_pictures.h - what the view tests and bench/compose_check share to check
// block pictures: the picture a block's text makes when each line is rendered
// by SDL_ttf on its own (render_line) and blitted by SDL onto black, and texts
// that reach the corners of how SDL_ttf lays a line out. No test framework
// here, so the benchmark programs can use it too.
//
// The glyph renderer (view/glyphs.cpp) does not ask SDL_ttf to lay a line out:
// it reproduces the layout of TTF_RenderUNICODE_Blended in SDL_ttf 2.0.11
// (Debian bookworm's libsdl-ttf2.0-0), the version LAID_OUT_AS_SDL_TTF names.
// The pictures it is compared with here are rendered by whatever SDL_ttf is
// linked, so when SDL_ttf lays a line out differently (kerning, the first
// glyph's shift, rows outside the picture, byte-order marks), the blocks stop
// matching: GlyphTest.EdgeTextsGiveSdlTtfsPixels fails, and bench/compose_check
// prints differing=N and exits 1. A change no edge text below reaches would
// pass unseen, so GlyphTest.LinkedSdlTtfIsTheOneLaidOutAs fails on any other
// version too: read that version's layout against glyphs.cpp's rules, extend
// the edge texts where they differ, then move LAID_OUT_AS_SDL_TTF on.
#ifndef READER_TEST_SUPPORT_LINE_PICTURES_H
#define READER_TEST_SUPPORT_LINE_PICTURES_H

#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "view.h"

// The SDL_ttf whose line layout the glyph renderer reproduces: major, minor, patch.
inline constexpr int LAID_OUT_AS_SDL_TTF[3] = {2, 0, 11};

// A new black picture like like (size, format, palette) with text's lines
// blitted into it: line i at row i times the font's height, cut to that
// height, as a block places its lines. text ends with its 0. Returns null
// when the picture cannot be made; the caller frees it.
inline SDL_Surface* blit_lines(std::vector<uint16_t> text, const SDL_Surface* like)
{
    const SDL_PixelFormat* format = like->format;
    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, like->w, like->h,
                                                format->BitsPerPixel, format->Rmask,
                                                format->Gmask, format->Bmask, format->Amask);
    if (picture == nullptr)
        return nullptr;
    if (format->palette != nullptr)
        SDL_SetColors(picture, format->palette->colors, 0, format->palette->ncolors);
    const int height = TTF_FontHeight(font);
    uint16_t* cursor = text.data();
    for (int y = 0; *cursor != 0 && y < like->h; y += height) {
        int32_t consumed = 0;
        SDL_Surface* line = render_line(cursor, &consumed);
        if (line == nullptr)
            break;
        SDL_Rect part = {0, 0, static_cast<Uint16>(line->w),
                         static_cast<Uint16>(line->h < height ? line->h : height)};
        SDL_Rect at = {0, static_cast<Sint16>(y), 0, 0};
        SDL_UpperBlit(line, &part, picture, &at);
        cursor += consumed;
        SDL_FreeSurface(line);
    }
    return picture;
}

// Whether two pictures of one size and format hold the same bytes.
inline bool same_pixels(const SDL_Surface* a, const SDL_Surface* b)
{
    if (a == nullptr || b == nullptr || a->w != b->w || a->h != b->h || a->pitch != b->pitch ||
        a->format->BitsPerPixel != b->format->BitsPerPixel)
        return false;
    const size_t row = static_cast<size_t>(a->w) * a->format->BytesPerPixel;
    for (int y = 0; y < a->h; y++)
        if (memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch,
                   static_cast<const Uint8*>(b->pixels) + y * b->pitch, row) != 0)
            return false;
    return true;
}

// Texts for the corners of SDL_ttf's line layout, each a paragraph or a few,
// so that the lines break in several places.
struct EdgeText {
    const char* name;
    std::u16string text;
};

inline std::vector<EdgeText> edge_texts()
{
    return {
        {"kerning", u"AV To Ty WAVE Tokyo Typhoon LTA P. F, Y. AVAVAV ToTyTo Vo Wa Yo "
                    u"\"quoted\" 'single' (round) [square] {curly} AV-To-Ty LT\u2019s VA\n"},
        {"digits", u"0123456789 1,234,567.89 3/4 50% #1 $2 &c. @home a+b=c*d; e<f>g! h? "
                   u"i: j... k\u2014l \u00ab\u00bb \u2116 42 7:30, 11.11.11 (1) [2] {3}\n"},
        {"missing", u"lacks \u4e2d\u6587 and \ue000 and \U0001F600; \u4e2d at the start: \n"
                    u"\u4e2dAV \u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d"
                    u"\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\n"},
        {"marks", u"\ufeff\nbefore\ufeffafter \ufeffj at the start, "
                  u"ab\ufffecd\ufeffef back, A\ufeffV kerned across\n\ufeff\ufeff\n"},
        {"spaces", u"   three spaces\n    four\n\n  two after a blank line and on past the "
                   u"wrap width so that the break leaves      spaces at the start\n"},
        {"overhang", u"jump first, \u06b8 deep, e\u0301\u0302\u0303\u0304 stacked, "
                     u"\u2031 wide, f\u0327 \u0301 mark alone, \u0327\u0327\u0301, "
                     u"overlaid o\u0338 =\u0338 O\u20d2 fj ff T, L\u2019\n"
                     u"\u0338\u0301\u20d2 marks first, reaching left of the first\n"},
        {"wide", u"W W WW W\n"},
        // Tabs place runs of glyphs apart, controls vanish: a run may start
        // with a glyph reaching left of its origin, lack a glyph, or be kerned
        // only inside itself.
        {"tabs", u"\tindented\t\tj after two tabs\x01\x1b[0m\x7f hidden\r\n"
                 u"A\tV\tTo\tab\u4e2d\tf\u0327\t\ufeffx\tjjj\x1a\n\x0c\n"
                 u"one\ttwo\tthree\tfour\tfive\tsix\tseven\teight\tnine\tten\n"
                 u"fff\tff\t\t\t\t\t\t\tcrossing the wrap width by a tab\n"},
    };
}

#endif
