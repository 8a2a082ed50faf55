// shades_test.cpp - shade_coverage writes every pixel of a line's rows as the
// shade table says, black runs and shaded words alike, at every depth and
// whether or not the block's rows allow whole 16- or 32-bit stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shades.h"

namespace {

struct Case {
    int bits;
    int misaligned;  // bytes the picture's rows start past an aligned address
};

class ShadeCoverage : public ::testing::TestWithParam<Case> {};

// Coverage of runs: zeros of every length from one pixel to a few words, lone
// pixels, whole words of ink, full alpha, and a row with no ink at all.
std::vector<Uint8> coverage_pattern(int width, int height, int blank_row)
{
    std::vector<Uint8> coverage(static_cast<size_t>(width) * height + 64, 0);
    uint32_t seed = 12345;
    for (int row = 0; row < height; row++) {
        if (row == blank_row)
            continue;
        int x = 0;
        bool ink = row % 2 == 0;
        while (x < width) {
            seed = seed * 1103515245u + 12345u;
            const int run = 1 + static_cast<int>((seed >> 16) % 23);
            for (int i = 0; i < run && x < width; i++, x++) {
                seed = seed * 1103515245u + 12345u;
                if (ink)
                    coverage[static_cast<size_t>(row) * width + x] =
                        (seed >> 20) % 3 == 0 ? 255 : static_cast<Uint8>(1 + (seed >> 16) % 254);
            }
            ink = !ink;
        }
    }
    return coverage;
}

TEST_P(ShadeCoverage, WritesEveryPixelOfTheRowsAsTheTableSays)
{
    const Case c = GetParam();
    const int bytes = c.bits / 8;
    SDL_Surface* like = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 1, 32, 0x00FF0000, 0x0000FF00,
                                             0x000000FF, 0xFF000000);
    ASSERT_NE(like, nullptr);
    // 317 pixels: a row ends with five pixels after its last whole word.
    const int block_width = 317, block_height = 9, top = 2, rows = 5;
    const int pitch = (block_width * bytes + 3) / 4 * 4;
    std::vector<Uint8> memory(static_cast<size_t>(pitch) * block_height + 8);
    Uint8* pixels = memory.data() + (8 - reinterpret_cast<uintptr_t>(memory.data()) % 8) % 8 + c.misaligned;
    SDL_Surface* block = nullptr;
    if (c.bits == 8)
        block = SDL_CreateRGBSurfaceFrom(pixels, block_width, block_height, 8, pitch, 0, 0, 0, 0);
    else if (c.bits == 16)
        block = SDL_CreateRGBSurfaceFrom(pixels, block_width, block_height, 16, pitch, 0xF800,
                                         0x07E0, 0x001F, 0);
    else
        block = SDL_CreateRGBSurfaceFrom(pixels, block_width, block_height, c.bits, pitch,
                                         0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(block, nullptr);
    if (c.bits == 8) {
        SDL_Color greys[256];
        for (int i = 0; i < 256; i++)
            greys[i] = {static_cast<Uint8>(i), static_cast<Uint8>(i), static_cast<Uint8>(i), 0};
        SDL_SetColors(block, greys, 0, 256);
    }
    ShadeTable shades;
    ASSERT_TRUE(ask_shades(like, block, &shades));
    // Some shade other than black, or the test could not tell black from ink.
    ASSERT_NE(memcmp(shades.bytes[255], shades.bytes[0], bytes), 0);

    // Wider than the block, and inked below the rows shown.
    const int width = 333, height = 7, inked_from = 1, inked_to = 6, blank_row = 3;
    std::vector<Uint8> coverage = coverage_pattern(width, height, blank_row);
    for (int row = 0; row < height; row++)
        if (row < inked_from || row >= inked_to)
            memset(&coverage[static_cast<size_t>(row) * width], 0, width);
    const std::vector<Uint8> given = coverage;
    memset(pixels, 0xA5, static_cast<size_t>(pitch) * block_height);

    shade_coverage(shades, coverage.data(), width, height, inked_from, inked_to, block, top, rows);

    for (int y = 0; y < block_height; y++) {
        const Uint8* row = pixels + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < block_width; x++) {
            Uint8 expected[4] = {0xA5, 0xA5, 0xA5, 0xA5};
            if (y >= top && y < top + rows)
                memcpy(expected, shades.bytes[given[static_cast<size_t>(y - top) * width + x]], bytes);
            ASSERT_EQ(memcmp(row + x * bytes, expected, bytes), 0)
                << "pixel " << x << " of row " << y;
        }
    }
    for (size_t i = 0; i < coverage.size(); i++)
        ASSERT_EQ(coverage[i], 0) << "coverage byte " << i << " left set";
    SDL_FreeSurface(block);
    SDL_FreeSurface(like);
}

INSTANTIATE_TEST_SUITE_P(Depths, ShadeCoverage,
                         ::testing::Values(Case{8, 0}, Case{8, 1}, Case{16, 0}, Case{16, 2}, Case{24, 0},
                                           Case{32, 0}, Case{32, 2}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::to_string(param.param.bits) + "bit" +
                                    (param.param.misaligned != 0 ? "Misaligned" : "");
                         });

}  // namespace
