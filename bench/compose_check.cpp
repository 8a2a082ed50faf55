// compose_check.cpp - checks that block pictures are exactly what blitting
// their line pictures one by one with SDL would give, at every screen depth.
// Blocks are built forward through the file as the reader builds them and all
// their lines rendered into them; for each, the lines of its text are rendered
// again and blitted onto a black picture of the same format, and the two
// pictures are compared byte by byte.
// Usage: compose_check FONT FILE BLOCKS    (prints one line per depth; exit
// status 1 when any block differs)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "document.h"
#include "view.h"

static long blocks_compared = 0;
static long blocks_differing = 0;
static std::vector<uint16_t> shown_text;  // of the block just built

static void keep_text(const TextBlock*, const uint16_t* text)
{
    shown_text.clear();
    do
        shown_text.push_back(*text);
    while (*text++ != 0);
}

// The block as the plain per-line blits make it.
static SDL_Surface* blit_lines(std::vector<uint16_t> units, const SDL_PixelFormat* format,
                               int height)
{
    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, height, format->BitsPerPixel,
                                                format->Rmask, format->Gmask, format->Bmask,
                                                format->Amask);
    if (picture == nullptr)
        return nullptr;
    if (format->palette != nullptr)
        SDL_SetColors(picture, format->palette->colors, 0, format->palette->ncolors);
    uint16_t* cursor = units.data();
    int y = 0;
    while (*cursor != 0) {
        int32_t consumed = 0;
        SDL_Surface* line = render_line(cursor, &consumed);
        if (line == nullptr)
            break;
        SDL_Rect at = {0, static_cast<Sint16>(y), 0, 0};
        SDL_UpperBlit(line, nullptr, picture, &at);
        y += line->h;
        cursor += consumed;
        SDL_FreeSurface(line);
    }
    return picture;
}

static void compare_block(TextBlock* block)
{
    block_render_rows(block, 0, block->surface->h, -1);
    SDL_Surface* built = block->surface;
    SDL_Surface* expected = blit_lines(shown_text, built->format, built->h);
    ++blocks_compared;
    bool same = expected != nullptr && expected->pitch == built->pitch && expected->h == built->h &&
                memcmp(expected->pixels, built->pixels, static_cast<size_t>(built->pitch) * built->h) == 0;
    if (!same)
        ++blocks_differing;
    SDL_FreeSurface(expected);
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: compose_check FONT FILE BLOCKS\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) == -1 || TTF_Init() == -1)
        return 1;
    font = font_open(argv[1], 14);
    Document* document = document_open(argv[2], ENCODING_DETECT);
    const long blocks = atol(argv[3]);
    if (font == nullptr || document == nullptr)
        return 1;

    block_built_hook = keep_text;
    long all_differing = 0;
    for (int depth : {8, 16, 24, 32}) {
        ScreenSurface = SDL_SetVideoMode(320, 240, depth, SDL_SWSURFACE);
        if (ScreenSurface == nullptr)
            return 1;
        blocks_compared = blocks_differing = 0;
        stream_seek(document->stream, 0);
        for (long i = 0; i < blocks; i++) {
            TextBlock* block = build_text_block(document, DIRECTION_FORWARD);
            if (block == nullptr)
                break;
            compare_block(block);
            block_free(block);
        }
        printf("depth=%d blocks=%ld differing=%ld\n", ScreenSurface->format->BitsPerPixel,
               blocks_compared, blocks_differing);
        all_differing += blocks_differing;
    }
    block_built_hook = nullptr;
    document_close(document);
    font_close(font);
    TTF_Quit();
    SDL_Quit();
    return all_differing == 0 ? 0 : 1;
}
