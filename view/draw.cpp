// draw.cpp - composing the screen: the 240 strip rows from the scroll position,
// copied piece by piece out of the loaded block pictures onto black, after the
// pending lines of those rows are rendered into them. Nothing is loaded here;
// blocks come from the window. Entry point: view_draw.
#include "view.h"

enum { SCREEN_ROWS = 240 };

// A picture that is copied as it is (no alpha, no colour key) and spans the
// screen's width replaces every pixel of the rows it is drawn on.
static bool covers_rows(const TextBlock* block)
{
    const SDL_Surface* picture = block->surface;
    return (picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY)) == 0 &&
           picture->w >= ScreenRect.x + ScreenRect.w;
}

int32_t view_draw(BlockView* view, SDL_Surface* screen)
{
    if (view == nullptr || view->blocks.empty())
        return -1;
    const Uint32 black = SDL_MapRGB(screen->format, 0, 0, 0);

    const int64_t below_screen = view->scroll + SCREEN_ROWS;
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
    for (; i < view->blocks.size() && filled < SCREEN_ROWS; i++) {
        TextBlock* block = view->blocks[i];
        int64_t from = block->top < view->scroll ? view->scroll - block->top : 0;
        int64_t rows = block->bottom > below_screen ? below_screen - block->top - from
                                                    : block->height - from;
        block_render_rows(block, from, from + rows, -1);
        // Blocks stay below 32768 rows, so every piece fits the rectangles.
        SDL_Rect source = {0, static_cast<Sint16>(from), static_cast<Uint16>(block->width),
                           static_cast<Uint16>(rows)};
        SDL_Rect target = {0, static_cast<Sint16>(filled), 0, 0};
        SDL_UpperBlit(block->surface, &source, screen, &target);
        filled += rows;
    }

    if (covering && filled < ScreenRect.h) {
        SDL_Rect below = {ScreenRect.x, static_cast<Sint16>(ScreenRect.y + filled), ScreenRect.w,
                          static_cast<Uint16>(ScreenRect.h - filled)};
        SDL_FillRect(screen, &below, black);
    }
    return 0;
}
