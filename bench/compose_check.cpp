// compose_check.cpp - checks that block pictures are exactly what rendering
// their lines one by one with TTF_RenderUNICODE_Blended and blitting them with
// SDL would give, at every screen depth. Blocks are built forward through a
// file as the reader builds them and all their lines rendered into them (from
// cached glyphs); for each, the lines of its text are rendered again by SDL_ttf
// and blitted onto a black picture of the same format, and the two pictures
// are compared byte by byte.
// Usage: compose_check FONT FILE BLOCKS    the first BLOCKS blocks of FILE at
//                                          14 points
//        compose_check FONT --edges        every block of each of the texts in
//                                          tests/support/line_pictures.h, at 14
//                                          and at 330 points (a 'W' wider than
//                                          the line)
// Prints one line per text, size and depth; exit status 1 when any block differs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "document.h"
#include "geometry.h"
#include "support/line_pictures.h"
#include "view.h"

static std::vector<uint16_t> shown_text;  // of the block just built

static void keep_text(const TextBlock*, const uint16_t* text)
{
    shown_text.clear();
    do
        shown_text.push_back(*text);
    while (*text++ != 0);
}

// Builds up to blocks blocks of document from its start at every depth and
// prints how many differ. Returns that count, all depths together.
static long check_document(Document* document, long blocks, const char* label)
{
    long all_differing = 0;
    for (int depth : {8, 16, 24, 32}) {
        ScreenSurface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, depth, SDL_SWSURFACE);
        if (ScreenSurface == nullptr)
            return 1;
        long compared = 0, differing = 0;
        stream_seek(document, 0);
        for (long i = 0; i < blocks; i++) {
            TextBlock* block = build_text_block(document, DIRECTION_FORWARD);
            if (block == nullptr)
                break;
            block_render_rows(block, 0, block->surface->h, -1);
            SDL_Surface* expected = blit_lines(shown_text, block->surface);
            ++compared;
            if (!same_pixels(expected, block->surface))
                ++differing;
            SDL_FreeSurface(expected);
            block_free(block);
        }
        printf("%sdepth=%d blocks=%ld differing=%ld\n", label,
               ScreenSurface->format->BitsPerPixel, compared, differing);
        all_differing += differing;
    }
    return all_differing;
}

// The edge text in a UTF-16LE file with its byte-order mark, so that every
// unit reaches the view as it is. Returns the file's path, empty on failure.
static std::string write_text(const std::u16string& text)
{
    char path[] = "/tmp/compose_check.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    std::string bytes = "\xff\xfe";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written) {
        unlink(path);
        return std::string();
    }
    return path;
}

static long check_edges(const char* font_path)
{
    long differing = 0;
    for (int points : {int(FONT_POINT_SIZE), 330}) {
        font = font_open(font_path, points);
        if (font == nullptr)
            return 1;
        for (const EdgeText& edge : edge_texts()) {
            // Several copies, so that lines break at different places.
            std::u16string text;
            for (int i = 0; i < 6; i++)
                text += edge.text;
            const std::string path = write_text(text);
            Document* document = path.empty() ? nullptr : document_open(path.c_str(), ENCODING_DETECT);
            if (document == nullptr)
                return differing + 1;
            const std::string label = std::string("text=") + edge.name + " points=" +
                                      std::to_string(points) + " ";
            differing += check_document(document, 1000, label.c_str());
            document_close(document);
            unlink(path.c_str());
        }
        font_close(font);
        font = nullptr;
    }
    return differing;
}

int main(int argc, char** argv)
{
    const bool edges = argc == 3 && strcmp(argv[2], "--edges") == 0;
    if (argc != 4 && !edges) {
        fprintf(stderr, "usage: compose_check FONT FILE BLOCKS | compose_check FONT --edges\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) == -1 || TTF_Init() == -1)
        return 1;
    block_built_hook = keep_text;
    long differing = 0;
    if (edges) {
        differing = check_edges(argv[1]);
    } else {
        font = font_open(argv[1], FONT_POINT_SIZE);
        Document* document = document_open(argv[2], ENCODING_DETECT);
        if (font == nullptr || document == nullptr)
            return 1;
        differing = check_document(document, atol(argv[3]), "");
        document_close(document);
        font_close(font);
    }
    block_built_hook = nullptr;
    TTF_Quit();
    SDL_Quit();
    return differing == 0 ? 0 : 1;
}
