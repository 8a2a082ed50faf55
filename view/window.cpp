// window.cpp - the block view: the scroll position and the contiguous run of
// blocks kept from 480 rows above it to 720 rows below it, loaded at either end
// on demand and freed once they leave that window, and which of their pending
// lines to render ahead of the next key press. Building and rendering a block
// is left to block.cpp, drawing to draw.cpp. Entry points: view_create,
// view_add_block, view_refill, view_render_ahead, view_ahead_pending,
// view_scroll_by, view_last_ink_row, range_contains, view_block_at, view_free.
#include "geometry.h"
#include "view.h"

#include <algorithm>
#include <new>

TextBlock* (*view_block_loader)(Document* document, const TextBlock* edge,
                                int32_t direction) = load_adjacent_block;

enum {
    RESERVED_BLOCKS = 20,
    // A key press moves at most a screen, so rows beyond these are rendered
    // by later presses, nearer the time they are shown.
    AHEAD_ABOVE = SCREEN_HEIGHT,
    AHEAD_BELOW = 2 * SCREEN_HEIGHT
};

bool range_contains(int64_t low, int64_t high, int64_t y)
{
    return low <= y && y <= high;
}

TextBlock* view_block_at(const BlockView* view, int64_t row)
{
    if (view == nullptr)
        return nullptr;
    for (TextBlock* block : view->blocks)
        if (block->top <= row && row < block->bottom)
            return block;
    return nullptr;
}

BlockView* view_create()
{
    BlockView* view = new (std::nothrow) BlockView{};
    if (view != nullptr)
        view->blocks.reserve(RESERVED_BLOCKS);
    return view;
}

TextBlock* view_add_block(BlockView* view, TextBlock* block, int32_t at_front)
{
    if (view == nullptr || block == nullptr || block->surface == nullptr)
        return nullptr;
    block->width = block->surface->w;
    block->height = block->surface->h;
    if (view->blocks.empty()) {
        block->top = 0;
        block->bottom = block->height;
        view->blocks.push_back(block);
        view->bottom = block->bottom;
    } else if (at_front == 1) {
        block->bottom = view->blocks.front()->top;
        block->top = block->bottom - block->height;
        view->blocks.insert(view->blocks.begin(), block);
        view->top = block->top;
    } else {
        block->top = view->blocks.back()->bottom;
        block->bottom = block->top + block->height;
        view->blocks.push_back(block);
        view->bottom = block->bottom;
    }
    return block;
}

// Whether the window's edge at row y falls on block, its bottom row
// included: that row is the next block's top, so an edge on a seam keeps the
// block on either side of it and loading stops there. Which block a row is
// shown from is view_block_at's question, where the seam belongs to the lower
// block alone.
static bool contains(const TextBlock* block, int64_t y)
{
    return range_contains(block->top, block->bottom, y);
}

// Loads blocks at one end until that end's block contains row y. A block the
// view refuses is freed; either failure ends loading at this end for now.
static void load_until(BlockView* view, Document* document, int64_t y, int32_t direction)
{
    const bool forward = direction == DIRECTION_FORWARD;
    for (;;) {
        const TextBlock* edge = forward ? view->blocks.back() : view->blocks.front();
        if (contains(edge, y))
            return;
        TextBlock* block = view_block_loader(document, edge, direction);
        if (block == nullptr)
            return;
        if (view_add_block(view, block, forward ? 0 : 1) == nullptr) {
            block_free(block);
            return;
        }
    }
}

void view_refill(BlockView* view, Document* document)
{
    if (view == nullptr || view->blocks.empty())
        return;
    const int64_t low = view->scroll - ROWS_ABOVE;
    const int64_t high = view->scroll + ROWS_BELOW;

    // The last block is never evicted: reading goes on from its positions, and
    // the reading position is saved from the block under scroll.
    if (low < view->top) {
        load_until(view, document, low, DIRECTION_BACKWARD);
    } else {
        while (view->blocks.size() > 1 && !contains(view->blocks.front(), low)) {
            block_free(view->blocks.front());
            view->blocks.erase(view->blocks.begin());
            view->top = view->blocks.front()->top;
        }
    }

    if (view->bottom < high) {
        load_until(view, document, high, DIRECTION_FORWARD);
    } else {
        while (view->blocks.size() > 1 && !contains(view->blocks.back(), high)) {
            block_free(view->blocks.back());
            view->blocks.pop_back();
            view->bottom = view->blocks.back()->bottom;
        }
    }
}

// What is left of budget after rendered lines; negative stays unlimited.
static int32_t budget_left(int32_t budget, int32_t rendered)
{
    return budget < 0 ? -1 : budget - rendered;
}

// Renders pending lines crossing strip rows [from, to), at most budget of
// them (all when negative). Returns how many it rendered. *first is where the
// search for the first block crossing the rows starts, and is left there: the
// bands rendering ahead asks for move one line at a time, so it is found in a
// step or two instead of a walk over some forty blocks of short paragraphs.
static int32_t render_strip_rows(BlockView* view, int64_t from, int64_t to, int32_t budget,
                                 size_t* first)
{
    const std::vector<TextBlock*>& blocks = view->blocks;
    size_t i = *first < blocks.size() ? *first : blocks.size();
    while (i < blocks.size() && blocks[i]->bottom <= from)
        i++;
    while (i > 0 && blocks[i - 1]->bottom > from)
        i--;
    *first = i;
    int32_t rendered = 0;
    for (; i < blocks.size() && blocks[i]->top < to; ++i) {
        if (budget_left(budget, rendered) == 0)
            break;
        if (blocks[i]->pending != nullptr)
            rendered += block_render_rows(blocks[i], from - blocks[i]->top, to - blocks[i]->top,
                                          budget_left(budget, rendered));
    }
    return rendered;
}

int32_t view_render_ahead(BlockView* view, int32_t budget)
{
    if (view == nullptr || view->blocks.empty())
        return 0;
    const int64_t screen_end = view->scroll + SCREEN_HEIGHT;
    const int64_t lowest = view->scroll + AHEAD_BELOW;
    const int64_t highest = view->scroll - AHEAD_ABOVE;
    size_t at_screen = 0;
    int32_t rendered = render_strip_rows(view, view->scroll, screen_end, budget, &at_screen);
    // Bands of one line's height, alternately below and above the screen, so
    // the rows nearest it come first whichever way the next press goes.
    int64_t step = font != nullptr ? TTF_FontHeight(font) : 0;
    if (step <= 0)
        step = SCREEN_HEIGHT;
    size_t below_first = at_screen, above_first = at_screen;
    for (int64_t d = 0; budget_left(budget, rendered) != 0; d += step) {
        const int64_t below = screen_end + d;
        const int64_t above = view->scroll - d;
        if (below >= lowest && above <= highest)
            break;
        if (below < lowest)
            rendered += render_strip_rows(view, below, std::min(below + step, lowest),
                                          budget_left(budget, rendered), &below_first);
        if (above > highest)
            rendered += render_strip_rows(view, std::max(above - step, highest), above,
                                          budget_left(budget, rendered), &above_first);
    }
    return rendered;
}

bool view_ahead_pending(const BlockView* view)
{
    if (view == nullptr)
        return false;
    const int64_t highest = view->scroll - AHEAD_ABOVE;
    const int64_t lowest = view->scroll + AHEAD_BELOW;
    for (const TextBlock* block : view->blocks)
        if (block->bottom > highest && block->top < lowest &&
            block_rows_pending(block, highest - block->top, lowest - block->top))
            return true;
    return false;
}

bool view_last_ink_row(const BlockView* view, int64_t* row)
{
    if (view == nullptr)
        return false;
    for (auto block = view->blocks.rbegin(); block != view->blocks.rend(); ++block) {
        if ((*block)->last_ink_row >= 0) {
            *row = (*block)->top + (*block)->last_ink_row;
            return true;
        }
    }
    return false;
}

void view_scroll_by(BlockView* view, int64_t delta)
{
    if (view == nullptr || view->blocks.empty())
        return;
    // Paging past the end moves the text up, but its last line stays on
    // screen: the last one with something to see, where the end is loaded.
    int64_t lowest = 0;
    if (!view->blocks.back()->ends_text || !view_last_ink_row(view, &lowest)) {
        int64_t last_rows = view->blocks.back()->height;
        int64_t keep = last_rows;
        if (font != nullptr && TTF_FontHeight(font) < last_rows)
            keep = TTF_FontHeight(font);
        lowest = view->bottom - keep;
    }

    view->scroll += delta;
    if (view->scroll > lowest)
        view->scroll = lowest;
    if (view->scroll < view->top)
        view->scroll = view->top;
}

void view_free(BlockView* view)
{
    if (view == nullptr)
        return;
    for (TextBlock* block : view->blocks)
        block_free(block);
    delete view;
}
