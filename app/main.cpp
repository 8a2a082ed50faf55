// main.cpp - the reader's entry point: brings up SDL, SDL_ttf, the 320 x 240
// screen and the font, opens the text file named on the command line, shows it
// and scrolls it on the arrow keys until Escape or a quit request, then saves
// the reading position and shuts everything down in reverse order.
// Owns the event record, the key table and the event loop; what a scroll key
// and rendering ahead do is keys.cpp's, decoding is left to document/, layout
// and drawing to view/, the reading-position file to position.cpp.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

#include "allocator.h"
#include "document.h"
#include "keys.h"
#include "position.h"
#include "view.h"

SDL_Event event;

enum {
    SCREEN_WIDTH = 320,
    SCREEN_HEIGHT = 240,
    FONT_POINT_SIZE = 14,
    KEY_REPEAT_DELAY_MS = 500,
    KEY_REPEAT_INTERVAL_MS = 30,
    LINE_STEP = 2,
    PAGE_STEP = SCREEN_HEIGHT
};

static const char FONT_FILE[] = "FONT.TTF";

enum KeyAction { ACTION_SCROLL, ACTION_QUIT };

struct KeyBinding {
    SDLKey key;
    KeyAction action;
    int64_t argument;  // rows to scroll; positive moves toward the end of the text
};

// Keys not listed here do nothing but present the screen again.
static const KeyBinding KEY_BINDINGS[] = {
    /* key          action          argument */
    { SDLK_UP,      ACTION_SCROLL,  -LINE_STEP },
    { SDLK_DOWN,    ACTION_SCROLL,  LINE_STEP },
    { SDLK_LEFT,    ACTION_SCROLL,  -PAGE_STEP },
    { SDLK_RIGHT,   ACTION_SCROLL,  PAGE_STEP },
    { SDLK_ESCAPE,  ACTION_QUIT,    0 },
};

static const KeyBinding* find_binding(SDLKey key)
{
    for (const KeyBinding& binding : KEY_BINDINGS)
        if (binding.key == key)
            return &binding;
    return nullptr;
}

static void present_screen()
{
    SDL_Flip(ScreenSurface);
    SDL_UpdateRect(ScreenSurface, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
}

// Sleeps in SDL_WaitEvent between events; key repeat comes from SDL as further
// key-down events, so nothing here keeps time. Rendering a line ahead made a
// press cost more than its draw, so the lines near the screen are rendered
// between events instead, one per event the loop queues for itself: SDL's
// queue is first in, first out, so a key waits for one line at most, and once
// no line is left no event is queued and the wait sleeps again.
static void run_event_loop(BlockView* view, Document* document)
{
    while (SDL_WaitEvent(&event) != 0) {
        switch (event.type) {
        case SDL_KEYDOWN: {
            const KeyBinding* binding = find_binding(event.key.keysym.sym);
            if (binding && binding->action == ACTION_SCROLL)
                scroll_press(view, document, binding->argument);
            present_screen();
            if (binding && binding->action == ACTION_QUIT)
                return;
            queue_render_ahead(view);
            break;
        }
        case RENDER_AHEAD_EVENT:
            render_ahead_event(view);  // only pictures off the screen change
            break;
        case SDL_VIDEOEXPOSE:
            present_screen();
            break;
        case SDL_QUIT:
            SDL_UpdateRect(ScreenSurface, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
            return;
        default:
            SDL_UpdateRect(ScreenSurface, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
            break;
        }
    }
}

// SDL_ttf does not close open fonts itself; closing ours first keeps a
// leak-checking build quiet.
static void quit_ttf()
{
    if (font) {
        font_close(font);
        font = nullptr;
    }
    TTF_Quit();
}

static void report_unopened(const char* path, const char* reason)
{
    std::string upper(reason);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    printf("CANNOT OPEN \"%s\": %s.\n", path, upper.c_str());
}

// Only a regular file is handed to document_open: opening a FIFO waits for a
// writer, and reading a device such as /dev/zero never comes to an end.
// Prints why and returns null when the file is refused or cannot be opened.
static Document* open_text_file(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0) {
        report_unopened(path, strerror(errno));
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        report_unopened(path, strerror(EISDIR));
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        report_unopened(path, "not a regular file");
        return nullptr;
    }
    errno = 0;
    Document* document = document_open(path, ENCODING_DETECT);
    if (!document)
        report_unopened(path, errno != 0 ? strerror(errno) : "open failed");
    return document;
}

int main(int argc, char** argv)
{
    keep_large_allocations_mapped();
    if (argc < 2) {
        puts("USAGE: TXTREADER FILE");
        return 1;
    }
    const char* path = argv[1];

    // Line by line even into a pipe or a log file, so the lines printed before
    // a crash or a kill are not lost in the buffer.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    puts("INITIALIZING SDL.");
    if (SDL_Init(SDL_INIT_VIDEO) == -1) {
        printf("COULD NOT INITIALIZE SDL: %s.\n", SDL_GetError());
        return 1;
    }
    puts("SDL INITIALIZED.");
    puts("INITIALIZING SDL TTF.");
    if (TTF_Init() == -1) {
        printf("UNABLE TO INITIALIZE SDL_TTF: %s \n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    puts("SDL_TTF INITIALIZED.");

    ScreenSurface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 0, SDL_SWSURFACE | SDL_ANYFORMAT);
    if (!ScreenSurface) {
        printf("SDL_SETVIDEOMODE: %s.\n", SDL_GetError());
        quit_ttf();
        SDL_Quit();
        return 1;
    }
    printf("BITS PER PIXEL: %d\n", ScreenSurface->format->BitsPerPixel);
    SDL_ShowCursor(SDL_DISABLE);
    ScreenRect = SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

    font = font_open(FONT_FILE, FONT_POINT_SIZE);
    if (!font) {
        printf("TTF_OPENFONT: %s.\n", SDL_GetError());
        quit_ttf();
        SDL_Quit();
        return 1;
    }
    printf("FONT \"%s\" IS LOADED.\n", FONT_FILE);

    BlockView* view = view_create();
    Document* document = open_text_file(path);
    if (!document) {
        view_free(view);
        quit_ttf();
        SDL_Quit();
        return 1;
    }
    restore_reading_position(document, path);

    // An empty file, or a saved position at its end, gives no first block: the
    // view stays empty, refilling and drawing leave it alone, and the screen
    // stays as black as SDL_SetVideoMode cleared it until Escape.
    TextBlock* first = build_text_block(document, DIRECTION_FORWARD);
    if (!view_add_block(view, first, 0))
        block_free(first);
    view->scroll = view->top;
    view_refill(view, document);
    view_render_ahead(view, -1);  // before the first key, there is time for all
    view_draw(view, ScreenSurface);
    SDL_Flip(ScreenSurface);
    SDL_EnableKeyRepeat(KEY_REPEAT_DELAY_MS, KEY_REPEAT_INTERVAL_MS);
    // Nothing is left now; but the loop relies on an event being queued
    // whenever something is, so it is asked like after every press.
    queue_render_ahead(view);

    run_event_loop(view, document);

    // The position is taken from the blocks, so it is saved before they are freed.
    save_reading_position(view, path);
    view_free(view);
    document_close(document);
    puts("QUITING SDL_TTF.");
    quit_ttf();
    puts("QUITING SDL.");
    SDL_Quit();
    return 0;
}
