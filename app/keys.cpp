// keys.cpp - a scroll key press (scroll, draw, refill) and the work between
// events: lines near the screen rendered one per event that the loop queues
// for itself, so a key never waits for more than one line's rendering and the
// loop still sleeps in SDL_WaitEvent once nothing is left. Blocks, lines and
// drawing are view/'s; waiting and presenting are the event loop's.
// Entry points: scroll_press, queue_render_ahead, render_ahead_event.
#include "keys.h"

// One line per event: drawn from the glyph cache it costs some tens of
// thousands of instructions, a tenth of a millisecond on the handheld, against
// a few thousand for taking the event from the queue; a larger step would save
// little and make a key that arrives meanwhile wait longer.
enum { LINES_PER_EVENT = 1 };

// SDL's queue holds whatever we pushed until the loop takes it, so one flag
// is enough to keep a single event in it.
static bool ahead_queued = false;

void scroll_press(BlockView* view, Document* document, int64_t rows)
{
    // Drawing before refilling shows the press at once; the reading and the
    // building the refill does prepare the next press.
    view_scroll_by(view, rows);
    view_draw(view, ScreenSurface);
    view_refill(view, document);
}

void queue_render_ahead(const BlockView* view)
{
    if (ahead_queued || !view_ahead_pending(view))
        return;
    SDL_Event ahead = {};
    ahead.type = RENDER_AHEAD_EVENT;
    ahead_queued = SDL_PushEvent(&ahead) == 0;
}

int32_t render_ahead_event(BlockView* view)
{
    ahead_queued = false;
    const int32_t rendered = view_render_ahead(view, LINES_PER_EVENT);
    if (rendered == LINES_PER_EVENT)
        queue_render_ahead(view);
    return rendered;
}
