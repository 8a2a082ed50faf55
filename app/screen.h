// screen.h - the display the reader's 320 x 240 page is shown on. In a window,
// or on a console framebuffer already at 320 x 240, the page is the display
// itself. A console framebuffer of another size is taken as it is, not
// switched: the page is then composed off the display and shown at the
// largest whole-number scale that fits, centred on black.
#ifndef READER_SCREEN_H
#define READER_SCREEN_H

#include <SDL.h>

struct Screen {
    SDL_Surface* display;  // SDL's video surface; freed by SDL_Quit
    SDL_Surface* page;     // the 320 x 240 page: display itself, or owned
    int scale;             // 0 when page is display, else its pixels' size
    SDL_Rect area;         // where the scaled page lies on display
};

// Sets SDL's video mode for a page of width x height pixels, SDL's video
// being started. Returns a screen the caller frees with screen_free before
// SDL_Quit, or null (SDL's error says why) when no mode or no page could be
// had.
Screen* screen_open(int width, int height);

// Shows the page on the display: scales it there first when it is apart.
void screen_present(Screen* screen);

// Frees the off-display page, if any, and the record; null is ignored.
void screen_free(Screen* screen);

// Copies page onto display with each pixel made a scale x scale square, the
// page's top-left pixel at (left, top). Both surfaces share one pixel format;
// the scaled page must lie inside display. Locks display when SDL needs it.
void screen_scale_page(SDL_Surface* page, SDL_Surface* display, int scale, int left, int top);

#endif
