// reading.h - reading one text, from opening it to closing it: resuming where
// the reader stopped, the first screen, what a scroll key does, the rendering
// ahead between events, and saving the place reached. The reader, its
// benchmark, the fuzzer and the tests all read through these functions, so
// they run what the reader runs. The screen and the font must be set up
// first (ScreenSurface, font); presenting the screen is the caller's.
//
// Conventions of this layer (app/): records are made with new (std::nothrow)
// and freed by their _close or _free; a call that makes something returns
// null on failure, and the one line that says why is printed (by
// reading.cpp for a text it cannot open, by main.cpp for a start-up step);
// the process exits 1 only when start-up fails.
#ifndef READER_READING_H
#define READER_READING_H

#include <cstdint>

#include <SDL.h>

#include "document.h"
#include "view.h"

// The one text being read.
struct Reading {
    const char* path;    // the text file's, as given; not owned, must outlive
    Document* document;  // owned
    BlockView* view;     // owned
    bool ahead_queued;   // a RENDER_AHEAD_EVENT of ours waits in SDL's queue
};

// The event the loop sends itself while lines within reach of the next key
// press wait to be rendered. No other user event is used.
enum { RENDER_AHEAD_EVENT = SDL_USEREVENT };

// Opens the text file at path (a regular file only; a FIFO or a device is
// refused), restores the reading position saved beside it, builds the blocks
// around it, renders every line within reach and draws the first screen onto
// ScreenSurface. An empty text, or a saved position at its end, leaves the
// view empty and the screen as it was. Prints what the document finds, or one
// "CANNOT OPEN" line on failure. Returns a Reading the caller closes with
// reading_close, or null (nothing left open).
Reading* reading_open(const char* path);

// reading_open in its two steps, for a caller that looks at the document
// before anything is read from it (the fuzzer reads a text with either
// folding): reading_open_text opens the file and an empty view, printing and
// returning as reading_open does; reading_show_first_screen then does the rest.
Reading* reading_open_text(const char* path);
void reading_show_first_screen(Reading* reading);

// Moves the scroll position by rows, composes the screen from the blocks
// loaded now (rendering any line it shows that is still pending) and refills
// the window for the next press.
void reading_press(Reading* reading, int64_t rows);

// Queues one RENDER_AHEAD_EVENT when lines within reach are pending and none
// is queued yet. When SDL's queue is full nothing is queued; the next press
// tries again, and drawing still renders every line it shows.
void reading_queue_ahead(Reading* reading);

// Handles a RENDER_AHEAD_EVENT taken from the queue: renders the pending line
// nearest the screen and queues the next event while any remain within reach.
// Changes no screen pixel. Returns how many lines it rendered.
int32_t reading_render_ahead(Reading* reading);

// Saves the reading position beside the text: the place the screen's top
// row shows. Leaves the file as it was when nothing is shown or it cannot be
// written.
void reading_save(const Reading* reading);

// Frees the view and closes the document, without saving. Null is ignored.
void reading_close(Reading* reading);

#endif
