// key_bench.cpp - the reader's start-up and scroll keys driven in-process, as
// app/main.cpp's event loop makes them: each press (reading.cpp's
// reading_press, then the presentation), then the rendering-ahead events it
// queues, handled one by one until none is left, for two measurements:
//   down, right  COUNT presses under callgrind (--collect-atstart=no, with
//                --dump-after=view_draw); the counters are dumped after every
//                phase of every press (draw, the refill's own work, each block
//                load, the presentation) and after every rendering-ahead event,
//                and bench/presses.awk adds the dumps up per press;
//   left, up     paging back: COUNT Right presses uncounted, then COUNT Left
//                presses, or as many Up presses (2 rows) as cover COUNT
//                screens, measured as down and right are;
//   page         Right presses until the loaded text reaches COUNT bytes into
//                the file, then the peak resident memory (VmHWM) is printed.
// Usage: key_bench FONT DEPTH FILE down|right|left|up|page COUNT
// DEPTH 0 takes the display's depth, as the reader does; 16 asks for the
// handheld's 16-bit screen. Generating files is bench/make-texts', reading the
// dumps bench/measure-keys' and bench/measure-profile's.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <SDL_ttf.h>

#include "allocator.h"
#include "document.h"
#include "geometry.h"
#include "reading.h"
#include "view.h"


static long press_index = -1;  // -1 during start-up
static long blocks_loaded = 0;
static long late_lines = 0;     // rendered by a press's own draw, not ahead
static long ahead_events = 0;
static bool dumping = false;    // page runs are profiled whole instead

static void dump_phase(const char* phase)
{
    if (!dumping)
        return;
    char label[64];
    snprintf(label, sizeof label, "press=%ld phase=%s", press_index, phase);
    CALLGRIND_DUMP_STATS_AT(label);
}

// Stands in for the view's loader so that every block load is counted on its
// own; what is loaded is exactly what the reader would load.
static TextBlock* counted_loader(Document* document, const TextBlock* edge, int32_t direction)
{
    dump_phase("refill");
    TextBlock* block = load_adjacent_block(document, edge, direction);
    dump_phase(block != nullptr ? "build" : "miss");
    if (block != nullptr)
        ++blocks_loaded;
    return block;
}

static long peak_resident_kb()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, status) != nullptr)
        if (strncmp(line, "VmHWM:", 6) == 0)
            kb = strtol(line + 6, nullptr, 10);
    fclose(status);
    return kb;
}

// One key press and the quiet after it, as the event loop has them. The
// draw's share is split off by callgrind's --dump-after=view_draw. The poll
// that finds the queue empty is where the loop would go to sleep: "wait".
static void press(Reading* reading, int64_t rows)
{
    const int64_t lines_before = block_lines_rendered;
    reading_press(reading, rows);
    late_lines += static_cast<long>(block_lines_rendered - lines_before);
    dump_phase("refill");
    SDL_Flip(ScreenSurface);
    reading_queue_ahead(reading);
    dump_phase("present");
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == RENDER_AHEAD_EVENT) {
            reading_render_ahead(reading);
            ++ahead_events;
        }
        dump_phase("ahead");
    }
    dump_phase("wait");
}

int main(int argc, char** argv)
{
    keep_large_allocations_mapped();
    if (argc != 6) {
        fprintf(stderr, "usage: key_bench FONT DEPTH FILE down|right|left|up|page COUNT\n");
        return 2;
    }
    const char* font_path = argv[1];
    const int depth = atoi(argv[2]);
    const char* path = argv[3];
    const char* mode = argv[4];
    const long long count = atoll(argv[5]);

    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) == -1 || TTF_Init() == -1) {
        fprintf(stderr, "key_bench: %s\n", SDL_GetError());
        return 1;
    }
    ScreenSurface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, depth, SDL_SWSURFACE | SDL_ANYFORMAT);
    font = font_open(font_path, FONT_POINT_SIZE);
    if (ScreenSurface == nullptr || font == nullptr) {
        fprintf(stderr, "key_bench: cannot set up: %s\n", SDL_GetError());
        return 1;
    }
    printf("BITS PER PIXEL: %d\n", ScreenSurface->format->BitsPerPixel);
    view_block_loader = counted_loader;

    // Starts where a reading-position file beside the text says, as the
    // reader does; bench/run's texts have none, and nothing is saved here.
    Reading* reading = reading_open(path);
    if (reading == nullptr || reading->view->blocks.empty()) {
        fprintf(stderr, "key_bench: no first block\n");
        return 1;
    }
    BlockView* view = reading->view;
    SDL_Flip(ScreenSurface);
    reading_queue_ahead(reading);

    if (strcmp(mode, "page") == 0) {
        long pages = 0;
        while (view->blocks.back()->end_pos < count) {
            const int64_t before = view->scroll;
            const long loaded = blocks_loaded;
            press(reading, PAGE_STEP);
            ++pages;
            if (view->scroll == before && blocks_loaded == loaded)
                break;  // the end of the text is on the screen
        }
        printf("pages=%ld blocks=%ld reached=%lld late_lines=%ld peak_kb=%ld glyph_cache_bytes=%zu\n",
               pages, blocks_loaded, static_cast<long long>(view->blocks.back()->end_pos),
               late_lines, peak_resident_kb(), glyph_cache_bytes());
    } else {
        const bool back = strcmp(mode, "left") == 0 || strcmp(mode, "up") == 0;
        int64_t rows = strcmp(mode, "right") == 0 || strcmp(mode, "left") == 0 ? PAGE_STEP
                                                                                : LINE_STEP;
        long long presses = count;
        if (back) {
            // Down the text first, uncounted: the blocks above are then built
            // anew on the way back, as the window freed them.
            for (long long i = 0; i < count; ++i)
                press(reading, PAGE_STEP);
            rows = -rows;
            presses = strcmp(mode, "up") == 0 ? count * PAGE_STEP / LINE_STEP : count;
        }
        blocks_loaded = 0;
        dumping = true;
        CALLGRIND_TOGGLE_COLLECT;
        for (press_index = 0; press_index < presses; ++press_index)
            press(reading, rows);
        CALLGRIND_TOGGLE_COLLECT;
        printf("presses=%lld blocks=%ld scroll=%lld late_lines=%ld ahead_events=%ld\n", presses,
               blocks_loaded, static_cast<long long>(view->scroll), late_lines, ahead_events);
    }

    reading_close(reading);
    font_close(font);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
