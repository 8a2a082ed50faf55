// draw.cpp - composing the screen: the 240 strip rows from the scroll position,
// copied piece by piece out of the loaded block pictures onto black. Nothing is
// rendered or loaded here; blocks come from the window. Entry point: view_draw.
#include "view.h"

enum { SCREEN_ROWS = 240 };

int32_t view_draw(BlockView* view, SDL_Surface* screen)
{
    if (view == nullptr || view->blocks.empty())
        return -1;
    SDL_FillRect(screen, &ScreenRect, SDL_MapRGB(screen->format, 0, 0, 0));

    const int64_t below_screen = view->scroll + SCREEN_ROWS;
    size_t i = 0;
    while (i < view->blocks.size()
           && !range_contains(view->blocks[i]->top, view->blocks[i]->bottom, view->scroll))
        i++;

    int64_t filled = 0;
    for (; i < view->blocks.size() && filled < SCREEN_ROWS; i++) {
        const TextBlock* block = view->blocks[i];
        int64_t from = block->top < view->scroll ? view->scroll - block->top : 0;
        int64_t rows = block->bottom > below_screen ? below_screen - block->top - from
                                                    : block->height - from;
        // Blocks stay below 32768 rows, so every piece fits the rectangles.
        SDL_Rect source = {0, static_cast<Sint16>(from), static_cast<Uint16>(block->width),
                           static_cast<Uint16>(rows)};
        SDL_Rect target = {0, static_cast<Sint16>(filled), 0, 0};
        SDL_UpperBlit(block->surface, &source, screen, &target);
        filled += rows;
    }
    return 0;
}
