// view_support.h - what the view tests share: SDL and the font set up as the
// reader sets them (32-bit screen unless a test picks another), UTF-16 text
// from ASCII with '\n' as the line-break unit, and blocks of a fixed height.
#ifndef READER_TEST_VIEW_SUPPORT_H
#define READER_TEST_VIEW_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "view.h"

inline TTF_Font* open_test_font(const char* file, int points)
{
    return font_open((std::string(READER_TEST_FONT_DIR "/") + file).c_str(), points);
}

inline SDL_Surface* make_surface(int w, int h, int bpp)
{
    if (bpp == 16)
        return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

// Monospaced font at 14 points (every glyph advances 8 pixels) and a private
// 320 x 240 screen, both installed in the globals the view uses.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TTF_Init(), 0);
        font = open_test_font("DejaVuSansMono.ttf", 14);
        ASSERT_NE(font, nullptr);
        ScreenSurface = make_surface(320, 240, 32);
        ASSERT_NE(ScreenSurface, nullptr);
        view_block_loader = load_adjacent_block;
        block_built_hook = nullptr;
    }
    void TearDown() override
    {
        view_block_loader = load_adjacent_block;
        block_built_hook = nullptr;
        SDL_FreeSurface(ScreenSurface);
        ScreenSurface = nullptr;
        if (font != nullptr)
            font_close(font);
        font = nullptr;
        TTF_Quit();
    }
};

inline std::vector<uint16_t> units(const std::string& ascii)
{
    std::vector<uint16_t> text(ascii.begin(), ascii.end());
    text.push_back(0);
    return text;
}

inline std::string ascii(const uint16_t* text)
{
    std::string s;
    for (; *text != 0; text++)
        s += *text < 128 ? static_cast<char>(*text) : '?';
    return s;
}

// A block whose picture row y has colour (id, y / 256, y % 256), so a test can
// tell which block and which of its rows landed on a screen row.
inline TextBlock* make_striped_block(int id, int height, StreamPos start, StreamPos end)
{
    TextBlock* block = new TextBlock{};
    block->surface = make_surface(320, height, 32);
    for (int y = 0; y < height; y++) {
        SDL_Rect row = {0, static_cast<Sint16>(y), 320, 1};
        SDL_FillRect(block->surface, &row,
                     SDL_MapRGB(block->surface->format, static_cast<Uint8>(id),
                                static_cast<Uint8>(y / 256), static_cast<Uint8>(y % 256)));
    }
    block->start_pos = start;
    block->end_pos = end;
    return block;
}

inline Uint32 pixel_at(SDL_Surface* surface, int x, int y)
{
    const Uint8* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    switch (surface->format->BytesPerPixel) {
    case 1: return row[x];
    case 2: return reinterpret_cast<const Uint16*>(row)[x];
    default: return reinterpret_cast<const Uint32*>(row)[x];
    }
}

// The brightest red, green or blue value of any pixel of the surface.
inline int brightest(SDL_Surface* surface)
{
    int best = 0;
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++) {
            Uint8 r, g, b;
            SDL_GetRGB(pixel_at(surface, x, y), surface->format, &r, &g, &b);
            best = std::max({best, int(r), int(g), int(b)});
        }
    return best;
}

#endif
