// keys.h - what one scroll key press does, and the rendering ahead that the
// event loop does between events: shared by the reader and its benchmark.
#ifndef READER_KEYS_H
#define READER_KEYS_H

#include <cstdint>

#include <SDL.h>

#include "document.h"
#include "view.h"

// The event the loop sends itself while lines within reach of the next key
// press wait to be rendered. No other user event is used.
enum { RENDER_AHEAD_EVENT = SDL_USEREVENT };

// Moves the scroll position by rows, composes the screen from the blocks
// loaded now (rendering any line it shows that is still pending) and refills
// the window for the next press. Presenting the screen is the caller's.
void scroll_press(BlockView* view, Document* document, int64_t rows);

// Queues one RENDER_AHEAD_EVENT when lines within reach are pending and none
// is queued yet. When SDL's queue is full nothing is queued; the next press
// tries again, and drawing still renders every line it shows.
void queue_render_ahead(const BlockView* view);

// Handles a RENDER_AHEAD_EVENT taken from the queue: renders the pending line
// nearest the screen and queues the next event while any remain within reach.
// Changes no screen pixel. Returns how many lines it rendered.
int32_t render_ahead_event(BlockView* view);

#endif
