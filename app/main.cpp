// main.cpp - the reader's entry point: brings up SDL, SDL_ttf, the 320 x 240
// screen and the font, reads the text file named on the command line until
// Escape or a quit request, then takes everything down in reverse order.
// Owns the key bindings and the event loop: what a key does to the text, and
// everything else about reading it, is reading.cpp's; decoding is left to
// document/, layout and drawing to view/.
#include <signal.h>

#include <cstdint>
#include <cstdio>

#include <SDL.h>
#include <SDL_ttf.h>

#include "allocator.h"
#include "geometry.h"
#include "reading.h"
#include "screen.h"
#include "view.h"

enum {
    KEY_REPEAT_DELAY_MS = 500,
    KEY_REPEAT_INTERVAL_MS = 30
};

static const char FONT_FILE[] = "FONT.TTF";

enum KeyAction { ACTION_SCROLL, ACTION_QUIT };

struct KeyBinding {
    SDLKey key;
    KeyAction action;
    int64_t argument;  // rows to scroll; positive moves toward the end of the text
};

// The keys, searched in order. Keys not listed here do nothing but present
// the screen again. A handheld's D-pad sends the arrows and Select sends
// Escape; its shoulder buttons send Tab (left) and Backspace (right), and
// where there is a second pair, PageUp and PageDown: each side pages the way
// its arrow does, so a thumb on either the pad or the shoulders can read.
static const KeyBinding KEY_BINDINGS[] = {
    /* key             action          argument */
    { SDLK_UP,         ACTION_SCROLL,  -LINE_STEP },
    { SDLK_DOWN,       ACTION_SCROLL,  LINE_STEP },
    { SDLK_LEFT,       ACTION_SCROLL,  -PAGE_STEP },
    { SDLK_TAB,        ACTION_SCROLL,  -PAGE_STEP },
    { SDLK_PAGEUP,     ACTION_SCROLL,  -PAGE_STEP },
    { SDLK_RIGHT,      ACTION_SCROLL,  PAGE_STEP },
    { SDLK_BACKSPACE,  ACTION_SCROLL,  PAGE_STEP },
    { SDLK_PAGEDOWN,   ACTION_SCROLL,  PAGE_STEP },
    { SDLK_ESCAPE,     ACTION_QUIT,    0 },
};

static const KeyBinding* find_binding(SDLKey key)
{
    for (const KeyBinding& binding : KEY_BINDINGS)
        if (binding.key == key)
            return &binding;
    return nullptr;
}

// The display the page (ScreenSurface) is shown on.
static Screen* screen = nullptr;

static void present_screen()
{
    screen_present(screen);
}

// Sleeps in SDL_WaitEvent between events; key repeat comes from SDL as further
// key-down events, so nothing here keeps time. Rendering a line ahead made a
// press cost more than its draw, so the lines near the screen are rendered
// between events instead, one per event the loop queues for itself: SDL's
// queue is first in, first out, so a key waits for one line at most, and once
// no line is left no event is queued and the wait sleeps again.
static void run_event_loop(Reading* reading)
{
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        switch (event.type) {
        case SDL_KEYDOWN: {
            const KeyBinding* binding = find_binding(event.key.keysym.sym);
            if (binding && binding->action == ACTION_SCROLL)
                reading_press(reading, binding->argument);
            present_screen();
            if (binding && binding->action == ACTION_QUIT)
                return;
            reading_queue_ahead(reading);
            break;
        }
        case RENDER_AHEAD_EVENT:
            reading_render_ahead(reading);  // only pictures off the screen change
            break;
        case SDL_QUIT:
            return;
        default:  // an expose among them
            present_screen();
            break;
        }
    }
}

// SDL's framebuffer console driver (a handheld's, where there is no X server)
// takes the keys from a free virtual terminal. A reader started as a session
// leader with no terminal - under setsid, as a launcher may start it - gets
// that terminal as its controlling one on opening it, and the driver then
// gives it up with TIOCNOTTY, which sends SIGHUP to the reader itself: it died
// at start-up with status 129. No hangup can concern the reader while SDL
// starts, so SIGHUP is ignored for that while only (a signal ignored when sent
// is dropped, not kept pending) and is then left as the launcher set it.
static int init_sdl_video()
{
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &previous);
    int result = SDL_Init(SDL_INIT_VIDEO);
    sigaction(SIGHUP, &previous, nullptr);
    return result;
}

// How far start-up got, in the order of set-up; tear-down undoes the steps
// reached in the reverse order.
enum StartStage { STARTED_NOTHING, STARTED_SDL, STARTED_TTF, STARTED_SCREEN, STARTED_FONT };

// Brings up SDL, SDL_ttf, the screen and the font, printing each step, and
// stores in *reached the last one that succeeded. Returns whether all did.
static bool start_up(StartStage* reached)
{
    puts("INITIALIZING SDL.");
    if (init_sdl_video() == -1) {
        printf("COULD NOT INITIALIZE SDL: %s.\n", SDL_GetError());
        return false;
    }
    *reached = STARTED_SDL;
    puts("SDL INITIALIZED.");
    puts("INITIALIZING SDL TTF.");
    if (TTF_Init() == -1) {
        printf("UNABLE TO INITIALIZE SDL_TTF: %s \n", SDL_GetError());
        return false;
    }
    *reached = STARTED_TTF;
    puts("SDL_TTF INITIALIZED.");

    screen = screen_open(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!screen) {
        printf("SDL_SETVIDEOMODE: %s.\n", SDL_GetError());
        return false;
    }
    *reached = STARTED_SCREEN;
    ScreenSurface = screen->page;
    printf("BITS PER PIXEL: %d\n", screen->display->format->BitsPerPixel);
    if (screen->scale != 0)
        printf("PAGE SCALED %dX ON %dX%d.\n", screen->scale, screen->display->w, screen->display->h);
    SDL_ShowCursor(SDL_DISABLE);
    ScreenRect = SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

    font = font_open(FONT_FILE, FONT_POINT_SIZE);
    if (!font) {
        printf("TTF_OPENFONT: %s.\n", SDL_GetError());
        return false;
    }
    *reached = STARTED_FONT;
    printf("FONT \"%s\" IS LOADED.\n", FONT_FILE);
    return true;
}

// Undoes start_up's steps up to reached, last first. A run that read a text
// says so as it goes. SDL_ttf does not close open fonts itself; closing ours
// keeps a leak-checking build quiet. The display goes with SDL_Quit.
// "QUITING" is spelt as the reader has always printed it: scripts that watch
// the output, and the tests, look for these very lines.
static void shut_down(StartStage reached, bool read_a_text)
{
    if (reached >= STARTED_FONT) {
        font_close(font);
        font = nullptr;
    }
    if (reached >= STARTED_SCREEN) {
        screen_free(screen);
        screen = nullptr;
        ScreenSurface = nullptr;
    }
    if (reached >= STARTED_TTF) {
        if (read_a_text)
            puts("QUITING SDL_TTF.");
        TTF_Quit();
    }
    if (reached >= STARTED_SDL) {
        if (read_a_text)
            puts("QUITING SDL.");
        SDL_Quit();
    }
}

int main(int argc, char** argv)
{
    keep_large_allocations_mapped();
    if (argc < 2) {
        puts("USAGE: TXTREADER FILE");
        return 1;
    }
    // Line by line even into a pipe or a log file, so the lines printed before
    // a crash or a kill are not lost in the buffer.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    StartStage reached = STARTED_NOTHING;
    Reading* reading = start_up(&reached) ? reading_open(argv[1]) : nullptr;
    const bool read_a_text = reading != nullptr;
    if (read_a_text) {
        present_screen();
        SDL_EnableKeyRepeat(KEY_REPEAT_DELAY_MS, KEY_REPEAT_INTERVAL_MS);
        // Nothing is left now; but the loop relies on an event being queued
        // whenever something is, so it is asked like after every press.
        reading_queue_ahead(reading);
        run_event_loop(reading);
        // The position is taken from the blocks, so it is saved before they go.
        reading_save(reading);
        reading_close(reading);
    }
    shut_down(reached, read_a_text);
    return read_a_text ? 0 : 1;
}
