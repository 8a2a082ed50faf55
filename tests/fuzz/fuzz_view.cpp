// fuzz_view.cpp - fuzzes the whole reader below the event loop: an arbitrary
// text file and an arbitrary reading-position file, started as the reader
// starts, then paged to the end and back to the start of the text, with a few
// line steps chosen by the input in between. Uses SDL's dummy video driver and
// the real DejaVu Sans. The last input bytes choose the position file, the
// steps and whether the text is read as opening tells it or forced to be
// hard-wrapped or one paragraph per line; the bytes before them are the text
// file.
// Checks after every refill that the blocks adjoin on the strip and in the
// file, lie inside the file, keep the window covered unless the file's start
// or end is reached, that TextCursor stays inside TextBuffer, and that paging
// reaches both ends of the file; and for every block built, that each
// character it shows is one that the file holds inside the block's byte range
// (a space too, when the text is read as one paragraph per line), and that
// opening the file again tells its wrap kind as the first opening did.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "document.h"
#include "fuzz_support.h"
#include "keys.h"
#include "position.h"
#include "view.h"

enum { WINDOW_ABOVE = 480, WINDOW_BELOW = 720, PAGE = 240 };

static void check_view(const BlockView* view, StreamPos size)
{
    FUZZ_CHECK(TextCursor == nullptr ||
               (TextCursor >= TextBuffer && TextCursor < TextBuffer + TEXT_BUFFER_UNITS));
    if (view->blocks.empty())
        return;
    // Every block holds at least one line of 14-point text, so the window
    // never needs more than a few dozen of them.
    FUZZ_CHECK(view->blocks.size() <= 100);
    const TextBlock* previous = nullptr;
    for (const TextBlock* block : view->blocks) {
        FUZZ_CHECK(block != nullptr && block->surface != nullptr);
        FUZZ_CHECK(block->width == 320 && block->surface->w == 320);
        FUZZ_CHECK(block->height > 0 && block->height == block->surface->h);
        FUZZ_CHECK(block->bottom == block->top + block->height);
        FUZZ_CHECK(0 <= block->start_pos && block->start_pos < block->end_pos);
        FUZZ_CHECK(block->end_pos <= size);
        if (previous != nullptr) {
            FUZZ_CHECK(block->top == previous->bottom);
            FUZZ_CHECK(block->start_pos == previous->end_pos);
        }
        previous = block;
    }
    const TextBlock* first = view->blocks.front();
    const TextBlock* last = view->blocks.back();
    FUZZ_CHECK(view->top == first->top && view->bottom == last->bottom);
    FUZZ_CHECK(view->scroll >= view->top && view->scroll <= view->bottom);
    // Loading stops short of the window only at the ends of the file.
    FUZZ_CHECK(first->top <= view->scroll - WINDOW_ABOVE || first->start_pos == 0);
    FUZZ_CHECK(last->bottom >= view->scroll + WINDOW_BELOW || last->end_pos == size);
}

// A second handle on the text file, decoding as the reader's does, so the
// text of each block can be checked while the reader's stream is busy.
static Document* witness = nullptr;
// Whether folding may make spaces: only in hard-wrapped text.
static bool folding_makes_spaces = true;

// Every unit a block shows, but for what folding makes of newlines, must be
// what a read at some offset of the block's range gives. A NUL may show as
// U+FFFD, so that it does not end the text.
static void check_shown_text(const TextBlock* block, const uint16_t* text)
{
    FUZZ_CHECK(witness != nullptr && text != nullptr);
    std::set<uint16_t> readable;
    for (StreamPos pos = block->start_pos; pos < block->end_pos; ++pos) {
        uint16_t unit = 0;
        FUZZ_CHECK(stream_seek(witness->stream, pos) == 0);
        if (read_char(witness, &unit, DIRECTION_FORWARD) != READ_ERROR)
            readable.insert(unit == 0 ? 0xFFFD : unit);
    }
    for (; *text != 0; ++text) {
        const uint16_t unit = *text;
        if (unit != 10 && unit != 13 && (unit != 32 || !folding_makes_spaces))
            FUZZ_CHECK(readable.count(unit) == 1);
    }
}

// One key press as the event loop handles it, and the rendering-ahead events
// it queues, each rendering one line, until none is left within reach.
static void step(BlockView* view, Document* document, int64_t rows, StreamPos size)
{
    scroll_press(view, document, rows);
    check_view(view, size);
    queue_render_ahead(view);
    // Lines within reach lie in 720 rows, each at least a row high.
    int events = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type != RENDER_AHEAD_EVENT)
            continue;
        FUZZ_CHECK(++events <= 10000);
        FUZZ_CHECK(render_ahead_event(view) == 1);
    }
    FUZZ_CHECK(!view_ahead_pending(view) && view_render_ahead(view, -1) == 0);
}

// Pages in one direction until the scroll position stops moving.
static void page_to_end(BlockView* view, Document* document, int64_t rows, StreamPos size)
{
    // A page moves 240 rows and a character is at least a pixel row high, so
    // this bound is only reached when paging gets stuck.
    const int64_t most_pages = 2 * size + 8;
    for (int64_t pages = 0;; ++pages) {
        FUZZ_CHECK(pages <= most_pages);
        const int64_t before = view->scroll;
        step(view, document, rows, size);
        if (view->scroll == before)
            return;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_standard_output();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0)
        abort();
    ScreenSurface = SDL_SetVideoMode(320, 240, 0, SDL_SWSURFACE | SDL_ANYFORMAT);
    font = TTF_OpenFont(READER_FONT_FILE, 14);
    if (ScreenSurface == nullptr || font == nullptr)
        abort();
    ScreenRect = SDL_Rect{0, 0, 320, 240};
    block_built_hook = check_shown_text;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider control(data, size);
    const bool has_position_file = control.ConsumeBool();
    const std::vector<uint8_t> position =
        control.ConsumeBytes<uint8_t>(control.ConsumeIntegralInRange<size_t>(0, 9));
    const std::vector<int8_t> line_steps =
        control.ConsumeBytes<int8_t>(control.ConsumeIntegralInRange<size_t>(0, 16));
    // 0: as opening tells it; else forced.
    const int32_t forced_wrap = control.ConsumeIntegralInRange<int32_t>(0, 2);
    const std::vector<uint8_t> text = control.ConsumeRemainingBytes<uint8_t>();
    const StreamPos text_size = static_cast<StreamPos>(text.size());

    const std::string path = write_scratch_file("text.txt", text.data(), text.size());
    if (has_position_file)
        write_scratch_file("text.txt.bm", position.data(), position.size());
    else
        remove_scratch_file("text.txt.bm");

    BlockView* view = view_create();
    FUZZ_CHECK(view != nullptr);
    Document* document = document_open(path.c_str(), ENCODING_DETECT);
    FUZZ_CHECK(document != nullptr);
    witness = document_open(path.c_str(), document->encoding_kind);
    FUZZ_CHECK(witness != nullptr);
    witness->file_big_endian = document->file_big_endian;
    const int32_t detected_wrap = document->wrap_kind;
    FUZZ_CHECK(detected_wrap == WRAP_HARD || detected_wrap == WRAP_PARAGRAPH_LINES);
    if (forced_wrap != 0)
        document->wrap_kind = forced_wrap == 1 ? WRAP_HARD : WRAP_PARAGRAPH_LINES;
    folding_makes_spaces = document->wrap_kind == WRAP_HARD;
    restore_reading_position(document, path.c_str());
    const StreamPos restored = stream_tell(document->stream);
    FUZZ_CHECK(restored >= 0 && restored <= text_size);

    TextBlock* first = build_text_block(document, DIRECTION_FORWARD);
    if (view_add_block(view, first, 0) == nullptr)
        block_free(first);
    else
        FUZZ_CHECK(first->start_pos == restored);
    view->scroll = view->top;
    view_refill(view, document);
    view_render_ahead(view, -1);
    check_view(view, text_size);
    view_draw(view, ScreenSurface);

    for (int8_t rows : line_steps)
        step(view, document, rows, text_size);
    page_to_end(view, document, PAGE, text_size);
    if (!view->blocks.empty())
        FUZZ_CHECK(view->blocks.back()->end_pos == text_size);
    page_to_end(view, document, -PAGE, text_size);
    if (!view->blocks.empty())
        FUZZ_CHECK(view->blocks.front()->start_pos == 0 && view->scroll == view->top);

    save_reading_position(view, path.c_str());
    view_free(view);
    FUZZ_CHECK(document_close(document) == 0);
    FUZZ_CHECK(document_close(witness) == 0);
    witness = nullptr;

    // What was saved restores to a place inside the file.
    Document* reopened = document_open(path.c_str(), ENCODING_DETECT);
    FUZZ_CHECK(reopened != nullptr);
    FUZZ_CHECK(reopened->wrap_kind == detected_wrap);
    restore_reading_position(reopened, path.c_str());
    const StreamPos again = stream_tell(reopened->stream);
    FUZZ_CHECK(again >= 0 && again <= text_size);
    document_close(reopened);
    return 0;
}
