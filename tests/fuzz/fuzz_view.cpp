// fuzz_view.cpp - fuzzes the whole reader below the event loop: an arbitrary
// text file and an arbitrary reading-position file, started as the reader
// starts, then paged to the end and back to the start of the text, with a few
// line steps chosen by the input in between; the input may then cut the text
// file short or append to it, and the reader pages to the end and back again.
// In between, it pages and steps up and down at random. Before saving, things
// may be planted where the reading-position file and an older version's
// temporary file would go. Uses SDL's dummy video driver and
// the real DejaVu Sans. The last input bytes choose the position file, the
// steps, the change, the planted things and whether the text is read as
// opening tells it or forced to be hard-wrapped or one paragraph per line; the
// bytes before them are the text.
// Checks after every refill that the blocks adjoin on the strip and in the
// file, lie inside the file, keep the window covered unless the file's start
// or end is reached, that TextCursor stays inside TextBuffer, and that paging
// reaches both ends of the file; and for every block built, that each
// character it shows is one that the file holds inside the block's byte range
// (a space too, when the text is read as one paragraph per line), and that
// opening the file again tells its wrap kind as the first opening did. While
// the file is unchanged and the reading began at its start, a block is the
// same whichever way it was built: every block built at an offset ends where
// the others built there end and shows the same units in as many rows.
// After the text file changed, blocks built before may lie past its end; only
// the blocks built since must lie inside it. Saving never writes through a
// planted link, never waits on a planted FIFO and leaves no temporary file.
#include <fuzzer/FuzzedDataProvider.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "document.h"
#include "fuzz_support.h"
#include "geometry.h"
#include "position.h"
#include "reading.h"
#include "view.h"


// Set once the text file has been cut short or appended to in this run.
static bool file_changed = false;
// The text file's size as the checks know it, and the largest it has been.
static StreamPos text_size = 0;
static StreamPos largest_size = 0;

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
        FUZZ_CHECK(block->width == BLOCK_WIDTH && block->surface->w == BLOCK_WIDTH);
        FUZZ_CHECK(block->height > 0 && block->height == block->surface->h);
        FUZZ_CHECK(block->bottom == block->top + block->height);
        FUZZ_CHECK(0 <= block->start_pos && block->start_pos < block->end_pos);
        FUZZ_CHECK(block->end_pos <= size || file_changed);
        if (previous != nullptr) {
            FUZZ_CHECK(block->top == previous->bottom);
            // A block read upward from an edge past a new end ends at the end.
            FUZZ_CHECK(block->start_pos == previous->end_pos ||
                       (file_changed && previous->end_pos < block->start_pos));
        }
        previous = block;
    }
    const TextBlock* first = view->blocks.front();
    const TextBlock* last = view->blocks.back();
    FUZZ_CHECK(view->top == first->top && view->bottom == last->bottom);
    FUZZ_CHECK(view->scroll >= view->top && view->scroll <= view->bottom);
    // Loading stops short of the window only at the ends of the file.
    FUZZ_CHECK(first->top <= view->scroll - ROWS_ABOVE || first->start_pos == 0 ||
               (file_changed && size == 0));
    FUZZ_CHECK(last->bottom >= view->scroll + ROWS_BELOW || last->end_pos == size ||
               (file_changed && last->end_pos > size));
}

// A second handle on the text file, decoding as the reader's does, so the
// text of each block can be checked while the reader's stream is busy.
static Document* witness = nullptr;
// Whether folding may make spaces: only in hard-wrapped text.
static bool folding_makes_spaces = true;

// The blocks built so far by start offset, while every one of them must be
// the block reading downward from the file's start builds there.
struct BuiltBlock {
    StreamPos end;
    std::vector<uint16_t> text;
    int height;
};
static std::map<StreamPos, BuiltBlock> built_blocks;
static bool one_layout = false;

static void check_one_layout(const TextBlock* block, const uint16_t* text)
{
    BuiltBlock built{block->end_pos, {}, block->surface->h};
    for (const uint16_t* unit = text; *unit != 0; ++unit)
        built.text.push_back(*unit);
    auto [known, added] = built_blocks.emplace(block->start_pos, built);
    if (added)
        return;
    FUZZ_CHECK(known->second.end == built.end);
    FUZZ_CHECK(known->second.text == built.text);
    FUZZ_CHECK(known->second.height == built.height);
}

// Every unit a block shows, but for what folding makes of newlines, must be
// what a read at some offset of the block's range gives. A NUL may show as
// U+FFFD, so that it does not end the text.
static void check_shown_text(const TextBlock* block, const uint16_t* text)
{
    FUZZ_CHECK(witness != nullptr && text != nullptr);
    FUZZ_CHECK(block->end_pos <= text_size);
    std::set<uint16_t> readable;
    for (StreamPos pos = block->start_pos; pos < block->end_pos; ++pos) {
        uint16_t unit = 0;
        FUZZ_CHECK(stream_seek(witness, pos) == 0);
        if (read_char(witness, &unit, DIRECTION_FORWARD) != READ_ERROR)
            readable.insert(unit == 0 ? 0xFFFD : unit);
    }
    if (one_layout && !file_changed)
        check_one_layout(block, text);
    for (; *text != 0; ++text) {
        const uint16_t unit = *text;
        if (unit != 10 && unit != 13 && (unit != 32 || !folding_makes_spaces))
            FUZZ_CHECK(readable.count(unit) == 1);
    }
}

// One key press as the event loop handles it, and the rendering-ahead events
// it queues, each rendering one line, until none is left within reach.
static void step(Reading* reading, int64_t rows, StreamPos size)
{
    BlockView* view = reading->view;
    reading_press(reading, rows);
    check_view(view, size);
    reading_queue_ahead(reading);
    // Lines within reach lie in 720 rows, each at least a row high.
    int events = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type != RENDER_AHEAD_EVENT)
            continue;
        FUZZ_CHECK(++events <= 10000);
        FUZZ_CHECK(reading_render_ahead(reading) == 1);
    }
    FUZZ_CHECK(!view_ahead_pending(view) && view_render_ahead(view, -1) == 0);
}

// Pages in one direction until neither the scroll position nor the loaded
// text moves. At the end of the text a press may load what was appended
// without moving; the next one shows it.
static void page_to_end(Reading* reading, int64_t rows, StreamPos size)
{
    const BlockView* view = reading->view;
    // A page moves 240 rows and a character is at least a pixel row high, so
    // this bound is only reached when paging gets stuck. Blocks built before
    // the file shrank hold characters of the larger file.
    const int64_t most_pages = 2 * largest_size + 8;
    for (int64_t pages = 0;; ++pages) {
        FUZZ_CHECK(pages <= most_pages);
        const int64_t scroll = view->scroll, top = view->top, bottom = view->bottom;
        step(reading, rows, size);
        if (view->scroll == scroll && view->top == top && view->bottom == bottom)
            return;
    }
}

enum FileChange { CHANGE_NONE, CHANGE_SHRINK, CHANGE_GROW };

// Cuts the text file short to bytes % (its size + 1) bytes, or appends up to
// bytes of the text to it, while the reader has it open.
static void change_text_file(const std::string& path, FileChange change, uint16_t bytes,
                             const std::vector<uint8_t>& text)
{
    if (change == CHANGE_SHRINK) {
        text_size = static_cast<StreamPos>(bytes % (text.size() + 1));
        FUZZ_CHECK(truncate(path.c_str(), static_cast<off_t>(text_size)) == 0);
    } else {
        const size_t added = text.empty() ? 0 : bytes % (text.size() + 1);
        FILE* file = fopen(path.c_str(), "ab");
        FUZZ_CHECK(file != nullptr);
        FUZZ_CHECK(added == 0 || fwrite(text.data(), 1, added, file) == added);
        FUZZ_CHECK(fclose(file) == 0);
        text_size += static_cast<StreamPos>(added);
        largest_size = text_size;
    }
    file_changed = true;
    // The witness decodes the file as it is now, as the reader's next load will.
    FUZZ_CHECK(stream_file_end(witness) == text_size);
}

// What may lie where an older version put its temporary file.
enum Planted { PLANT_NOTHING, PLANT_LINK, PLANT_FIFO, PLANT_FILE, PLANT_DIRECTORY };

static const uint8_t TARGET_BYTES[] = {'k', 'e', 'e', 'p'};

// A file of someone else's that links point at; saving must leave it alone.
static std::string planted_target()
{
    const std::string target = scratch_folder() + "/target";
    write_scratch_file("target", TARGET_BYTES, sizeof TARGET_BYTES);
    return target;
}

static void unplant(const std::string& at)
{
    if (unlink(at.c_str()) != 0)
        rmdir(at.c_str());
}

static void plant(const std::string& at, Planted what)
{
    unplant(at);
    switch (what) {
    case PLANT_NOTHING:
        break;
    case PLANT_LINK:
        FUZZ_CHECK(symlink(planted_target().c_str(), at.c_str()) == 0);
        break;
    case PLANT_FIFO:
        FUZZ_CHECK(mkfifo(at.c_str(), 0644) == 0);
        break;
    case PLANT_FILE:
        write_scratch_file("text.txt.bm.tmp", TARGET_BYTES, sizeof TARGET_BYTES);
        break;
    case PLANT_DIRECTORY:
        FUZZ_CHECK(mkdir(at.c_str(), 0755) == 0);
        break;
    }
}

// The planted things are as they were, the reading-position file is no link
// once saved, and no temporary file is left in the folder.
static void check_after_save(const std::string& position_path, Planted temporary)
{
    const std::string target = scratch_folder() + "/target";
    FILE* file = fopen(target.c_str(), "rb");
    if (file != nullptr) {
        uint8_t bytes[sizeof TARGET_BYTES + 1];
        const size_t got = fread(bytes, 1, sizeof bytes, file);
        fclose(file);
        FUZZ_CHECK(got == sizeof TARGET_BYTES && memcmp(bytes, TARGET_BYTES, got) == 0);
    }
    struct stat status;
    const std::string at = position_path + ".tmp";
    const bool exists = lstat(at.c_str(), &status) == 0;
    switch (temporary) {
    case PLANT_NOTHING: FUZZ_CHECK(!exists); break;
    case PLANT_LINK: FUZZ_CHECK(exists && S_ISLNK(status.st_mode)); break;
    case PLANT_FIFO: FUZZ_CHECK(exists && S_ISFIFO(status.st_mode)); break;
    case PLANT_FILE: FUZZ_CHECK(exists && S_ISREG(status.st_mode) && status.st_size == 4); break;
    case PLANT_DIRECTORY: FUZZ_CHECK(exists && S_ISDIR(status.st_mode)); break;
    }
    // A saved position replaces a planted link; with nothing to save it stays.
    if (lstat(position_path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode))
        FUZZ_CHECK(S_ISREG(status.st_mode));
    DIR* folder = opendir(scratch_folder().c_str());
    FUZZ_CHECK(folder != nullptr);
    while (const dirent* entry = readdir(folder))
        FUZZ_CHECK(strncmp(entry->d_name, ".position-", 10) != 0);
    closedir(folder);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_standard_output();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0)
        abort();
    ScreenSurface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 0, SDL_SWSURFACE | SDL_ANYFORMAT);
    font = font_open(READER_FONT_FILE, FONT_POINT_SIZE);
    if (ScreenSurface == nullptr || font == nullptr)
        abort();
    ScreenRect = SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    block_built_hook = check_shown_text;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider control(data, size);
    const bool has_position_file = control.ConsumeBool();
    const std::vector<uint8_t> position =
        control.ConsumeBytes<uint8_t>(control.ConsumeIntegralInRange<size_t>(0, 13));
    const std::vector<int8_t> line_steps =
        control.ConsumeBytes<int8_t>(control.ConsumeIntegralInRange<size_t>(0, 16));
    // Pages and runs of line steps either way, once the text has been paged.
    const std::vector<int8_t> random_steps =
        control.ConsumeBytes<int8_t>(control.ConsumeIntegralInRange<size_t>(0, 24));
    const FileChange change = static_cast<FileChange>(
        control.ConsumeIntegralInRange<int>(CHANGE_NONE, CHANGE_GROW));
    const uint16_t change_bytes = control.ConsumeIntegral<uint16_t>();
    const Planted planted_temporary =
        static_cast<Planted>(control.ConsumeIntegralInRange<int>(PLANT_NOTHING, PLANT_DIRECTORY));
    const bool planted_link_as_position = control.ConsumeBool();
    // 0: as opening tells it; else forced.
    const int32_t forced_wrap = control.ConsumeIntegralInRange<int32_t>(0, 2);
    const std::vector<uint8_t> text = control.ConsumeRemainingBytes<uint8_t>();
    text_size = static_cast<StreamPos>(text.size());
    largest_size = text_size;
    file_changed = false;

    const std::string path = write_scratch_file("text.txt", text.data(), text.size());
    // Never write through a link an earlier input planted there.
    remove_scratch_file("text.txt.bm");
    if (has_position_file)
        write_scratch_file("text.txt.bm", position.data(), position.size());
    else
        remove_scratch_file("text.txt.bm");

    // The witness decodes as the reader's document does: the same detection
    // on the same bytes. It must exist before the reader builds its first block.
    witness = document_open(path.c_str(), ENCODING_DETECT);
    FUZZ_CHECK(witness != nullptr);
    Reading* reading = reading_open_text(path.c_str());
    FUZZ_CHECK(reading != nullptr);
    BlockView* view = reading->view;
    Document* document = reading->document;
    FUZZ_CHECK(document->encoding_kind == witness->encoding_kind &&
               document->file_big_endian == witness->file_big_endian);
    const int32_t detected_wrap = document->wrap_kind;
    FUZZ_CHECK(detected_wrap == WRAP_HARD || detected_wrap == WRAP_PARAGRAPH_LINES);
    if (forced_wrap != 0)
        document->wrap_kind = forced_wrap == 1 ? WRAP_HARD : WRAP_PARAGRAPH_LINES;
    folding_makes_spaces = document->wrap_kind == WRAP_HARD;
    built_blocks.clear();
    // A reading that begins elsewhere (an old position file may point inside
    // a run) is laid out from there down to the next paragraph mark, and the
    // block above it is cut where it begins.
    restore_reading_position(document, path.c_str());
    one_layout = stream_tell(document) == 0;
    stream_seek(document, 0);  // the first screen restores it again
    reading_show_first_screen(reading);
    check_view(view, text_size);
    // The first block, built from the restored position, lies at strip row 0,
    // and whatever rows the position file holds, the screen's top lies in it.
    if (!view->blocks.empty()) {
        const TextBlock* first = view_block_at(view, 0);
        FUZZ_CHECK(first != nullptr && view_block_at(view, view->scroll) == first);
    }

    for (int8_t rows : line_steps)
        step(reading, rows, text_size);
    page_to_end(reading, PAGE_STEP, text_size);
    if (!view->blocks.empty())
        FUZZ_CHECK(view->blocks.back()->end_pos == text_size);
    page_to_end(reading, -PAGE_STEP, text_size);
    if (!view->blocks.empty())
        FUZZ_CHECK(view->blocks.front()->start_pos == 0 && view->scroll == view->top);
    // Odd values page, even ones step a few lines, either way.
    for (int8_t move : random_steps) {
        const int64_t sign = move < 0 ? -1 : 1;
        step(reading, sign * (move % 2 != 0 ? PAGE_STEP : 2 * (1 + std::abs(move) % 40)), text_size);
    }

    if (change != CHANGE_NONE && !view->blocks.empty()) {
        // From the end of the text, where an edge past a new end is likeliest.
        page_to_end(reading, PAGE_STEP, text_size);
        change_text_file(path, change, change_bytes, text);
        page_to_end(reading, PAGE_STEP, text_size);
        if (change == CHANGE_GROW)
            FUZZ_CHECK(view->blocks.back()->end_pos == text_size);
        page_to_end(reading, -PAGE_STEP, text_size);
        if (text_size > 0)
            FUZZ_CHECK(view->blocks.front()->start_pos == 0 && view->scroll == view->top);
    }

    const std::string position_path = path + ".bm";
    plant(position_path + ".tmp", planted_temporary);
    if (planted_link_as_position) {
        unlink(position_path.c_str());
        FUZZ_CHECK(symlink(planted_target().c_str(), position_path.c_str()) == 0);
    }
    reading_save(reading);
    check_after_save(position_path, planted_temporary);
    reading_close(reading);
    FUZZ_CHECK(document_close(witness) == 0);
    witness = nullptr;

    // What was saved restores to a place inside the file.
    Document* reopened = document_open(path.c_str(), ENCODING_DETECT);
    FUZZ_CHECK(reopened != nullptr);
    // The same bytes always get the same wrap kind; a text cut short or
    // grown since may well get another.
    FUZZ_CHECK(file_changed || reopened->wrap_kind == detected_wrap);
    // Offset -1: nothing was saved (an empty view, a save that failed).
    const StreamPos again = restore_reading_position(reopened, path.c_str()).offset;
    FUZZ_CHECK(again >= -1 && again <= text_size);
    document_close(reopened);
    unplant(position_path + ".tmp");
    return 0;
}
