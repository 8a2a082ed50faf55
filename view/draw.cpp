// draw.cpp - composing the screen: the 240 strip rows from the scroll position,
// copied piece by piece out of the loaded block pictures onto black, after the
// pending lines of those rows are rendered into them. Nothing is loaded here;
// blocks come from the window. Entry point: view_draw.
#include "geometry.h"
#include "view.h"

#include <cstring>

// A picture that is copied as it is (no alpha, no colour key) and spans the
// screen's width replaces every pixel of the rows it is drawn on.
static bool covers_rows(const TextBlock* block)
{
    const SDL_Surface* picture = block->surface;
    return (picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY)) == 0 &&
           picture->w >= ScreenRect.x + ScreenRect.w;
}

// Whether SDL's blit of picture onto screen is a plain copy of bytes: the same
// pixel format (the same palette, at 8 bits), no per-surface alpha, colour key
// or run-length encoding, both pictures in system memory. SDL then picks its
// identity blitter, SDL_BlitCopy, which Debian's x86-64 build runs through an
// MMX loop of eight bytes at a time, far dearer than memcpy over a row (the
// figures: bench/RESULTS.md, section 7).
static bool copies_plainly(const SDL_Surface* picture, const SDL_Surface* screen)
{
    const Uint32 special = SDL_SRCALPHA | SDL_SRCCOLORKEY | SDL_RLEACCEL | SDL_HWSURFACE;
    if ((picture->flags & special) != 0 || (screen->flags & SDL_HWSURFACE) != 0)
        return false;
    const SDL_PixelFormat* from = picture->format;
    const SDL_PixelFormat* to = screen->format;
    if (from->BitsPerPixel != to->BitsPerPixel || from->BytesPerPixel != to->BytesPerPixel ||
        from->Rmask != to->Rmask || from->Gmask != to->Gmask || from->Bmask != to->Bmask ||
        from->Amask != to->Amask)
        return false;
    if ((from->palette == nullptr) != (to->palette == nullptr))
        return false;
    return from->palette == nullptr ||
           (from->palette->ncolors == to->palette->ncolors &&
            memcmp(from->palette->colors, to->palette->colors,
                   sizeof(SDL_Color) * static_cast<size_t>(from->palette->ncolors)) == 0);
}

// Copies rows [from, from + rows) of picture, its whole width, onto screen at
// row at, exactly as SDL_UpperBlit would.
static void copy_piece(SDL_Surface* picture, int from, int rows, SDL_Surface* screen, int at)
{
    if (rows <= 0)
        return;
    const SDL_Rect& clip = screen->clip_rect;
    const bool inside = clip.x <= 0 && clip.y <= at && picture->w <= clip.x + clip.w &&
                        at + rows <= clip.y + clip.h;
    if (!inside || !copies_plainly(picture, screen) || SDL_LockSurface(screen) != 0) {
        SDL_Rect source = {0, static_cast<Sint16>(from), static_cast<Uint16>(picture->w),
                           static_cast<Uint16>(rows)};
        SDL_Rect target = {0, static_cast<Sint16>(at), 0, 0};
        SDL_UpperBlit(picture, &source, screen, &target);
        return;
    }
    const size_t bytes = static_cast<size_t>(picture->w) * picture->format->BytesPerPixel;
    const Uint8* row = static_cast<const Uint8*>(picture->pixels) +
                       static_cast<ptrdiff_t>(from) * picture->pitch;
    Uint8* to = static_cast<Uint8*>(screen->pixels) + static_cast<ptrdiff_t>(at) * screen->pitch;
    for (int i = 0; i < rows; i++, row += picture->pitch, to += screen->pitch)
        memcpy(to, row, bytes);
    SDL_UnlockSurface(screen);
}

int32_t view_draw(BlockView* view, SDL_Surface* screen)
{
    if (view == nullptr || view->blocks.empty())
        return -1;
    const Uint32 black = SDL_MapRGB(screen->format, 0, 0, 0);

    const int64_t below_screen = view->scroll + SCREEN_HEIGHT;
    // From the block that holds the screen's top row; none does once the
    // scroll position lies past the text, and the screen is black.
    const TextBlock* at_top = view_block_at(view, view->scroll);
    size_t i = 0;
    while (i < view->blocks.size() && view->blocks[i] != at_top)
        i++;

    // Clearing the whole screen first would write every pixel twice per key
    // press, which was most of the cost of a press that builds nothing; when
    // the pieces replace the rows they cover, only the rows below them are
    // cleared, and the screen comes out the same.
    bool covering = true;
    for (size_t j = i; j < view->blocks.size() && covering; j++)
        covering = covers_rows(view->blocks[j]);
    if (!covering)
        SDL_FillRect(screen, &ScreenRect, black);

    int64_t filled = 0;
    for (; i < view->blocks.size() && filled < SCREEN_HEIGHT; i++) {
        TextBlock* block = view->blocks[i];
        int64_t from = block->top < view->scroll ? view->scroll - block->top : 0;
        int64_t rows = block->bottom > below_screen ? below_screen - block->top - from
                                                    : block->height - from;
        block_render_rows(block, from, from + rows, -1);
        // Blocks stay below 32768 rows, so every piece fits the rectangles.
        copy_piece(block->surface, static_cast<int>(from), static_cast<int>(rows), screen,
                   static_cast<int>(filled));
        filled += rows;
    }

    if (covering && filled < ScreenRect.h) {
        SDL_Rect below = {ScreenRect.x, static_cast<Sint16>(ScreenRect.y + filled), ScreenRect.w,
                          static_cast<Uint16>(ScreenRect.h - filled)};
        SDL_FillRect(screen, &below, black);
    }
    return 0;
}
