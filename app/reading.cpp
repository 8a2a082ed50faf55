// reading.cpp - reading one text: opening it, resuming where the reader
// stopped, the first screen, a scroll key press (scroll, draw, refill), the
// rendering ahead the event loop does between events, saving and closing.
// Lines near the screen are rendered one per event that the loop queues for
// itself, so a key never waits for more than one line's rendering and the
// loop still sleeps in SDL_WaitEvent once nothing is left. Decoding is
// document/'s; blocks, lines and drawing are view/'s; the file format of the
// reading position is position.cpp's; waiting and presenting are main.cpp's.
// Entry points: reading_open (or its two steps, reading_open_text and
// reading_show_first_screen), reading_press, reading_queue_ahead,
// reading_render_ahead, reading_save, reading_close.
#include "reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "position.h"

// One line per event: drawn from the glyph cache it costs some tens of
// thousands of instructions, a tenth of a millisecond on the handheld, against
// a few thousand for taking the event from the queue; a larger step would save
// little and make a key that arrives meanwhile wait longer.
enum { LINES_PER_EVENT = 1 };

static void report_unopened(const char* path, const char* reason)
{
    std::string upper(reason);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    printf("CANNOT OPEN \"%s\": %s.\n", path, upper.c_str());
}

// Only a regular file is handed to document_open_descriptor: reading a
// device such as /dev/zero never comes to an end, and a FIFO waits for a
// writer. The file is opened once and what it is asked of the descriptor, so
// nothing can be put in its place between the look and the reading;
// O_NONBLOCK keeps the open itself from waiting on a FIFO.
// Prints why and returns null when the file is refused or cannot be opened.
static Document* open_text_file(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        report_unopened(path, strerror(errno));
        return nullptr;
    }
    struct stat info;
    const char* refused = nullptr;
    if (fstat(fd, &info) != 0)
        refused = strerror(errno);
    else if (S_ISDIR(info.st_mode))
        refused = strerror(EISDIR);
    else if (!S_ISREG(info.st_mode))
        refused = "not a regular file";
    // A regular file's reads never wait; the flag was for the open alone.
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refused = strerror(errno);
    if (refused != nullptr) {
        report_unopened(path, refused);
        close(fd);
        return nullptr;
    }
    errno = 0;
    Document* document = document_open_descriptor(fd, ENCODING_DETECT);
    if (!document)
        report_unopened(path, errno != 0 ? strerror(errno) : "open failed");
    return document;
}

Reading* reading_open_text(const char* path)
{
    Document* document = open_text_file(path);
    if (document == nullptr)
        return nullptr;
    Reading* reading = new (std::nothrow) Reading{path, document, view_create(), false};
    if (reading == nullptr || reading->view == nullptr) {
        report_unopened(path, strerror(ENOMEM));
        if (reading != nullptr)
            view_free(reading->view);
        delete reading;
        document_close(document);
        return nullptr;
    }
    return reading;
}

// Whether any loaded line shows a glyph.
static bool view_shows_ink(const BlockView* view)
{
    int64_t row;
    return view_last_ink_row(view, &row);
}

// When nothing loaded shows a glyph (a saved place among the blank lines at
// the end of a text, say), loads the text above block by block until a line
// does, keeping only the newest block: none below it has anything to show.
// Puts scroll on that block's last line with a glyph. Gives up at the top of
// the text, or after MAX_BLANK_BLOCKS blocks, so that a text of nothing but
// blank lines costs a bounded start.
static void find_ink_above(BlockView* view, Document* document)
{
    enum { MAX_BLANK_BLOCKS = 4096 };
    for (int blocks = 0; blocks < MAX_BLANK_BLOCKS && !view_shows_ink(view); blocks++) {
        TextBlock* above = view_block_loader(document, view->blocks.front(), DIRECTION_BACKWARD);
        if (above == nullptr || above->surface == nullptr) {
            block_free(above);
            return;
        }
        for (TextBlock* block : view->blocks)
            block_free(block);
        view->blocks.clear();
        view->top = 0;
        view_add_block(view, above, 0);
        view->scroll = above->last_ink_row >= 0 ? above->last_ink_row : 0;
    }
}

void reading_show_first_screen(Reading* reading)
{
    BlockView* view = reading->view;
    Document* document = reading->document;
    const ReadingPlace place = restore_reading_position(document, reading->path);
    if (place.offset >= 0)
        stream_seek(document, place.offset);

    // An empty file, or a saved position at its end, gives no first block: the
    // view stays empty, refilling and drawing leave it alone, and the screen
    // stays as it was until Escape.
    TextBlock* first = build_text_block(document, DIRECTION_FORWARD);
    if (!view_add_block(view, first, 0)) {
        block_free(first);
        view_draw(view, ScreenSurface);
        return;
    }
    // The block rebuilt from the saved offset has the lines it had when the
    // position was saved, so the screen's top goes back to the same row of
    // it, wherever in the block that is. Rows outside the block (the text
    // changed since, or the file is hostile) are brought into it. The blocks
    // around are loaded before the end of the text is looked for, so that a
    // row in the block's last line stays where it was.
    view->scroll = view->top + std::max<int64_t>(0, std::min<int64_t>(place.rows, first->height - 1));
    view_refill(view, document);
    find_ink_above(view, document);
    // Never below the text's last line with a glyph, as paging is kept.
    view_scroll_by(view, 0);
    view_refill(view, document);
    view_render_ahead(view, -1);  // before the first key, there is time for all
    view_draw(view, ScreenSurface);
}

Reading* reading_open(const char* path)
{
    Reading* reading = reading_open_text(path);
    if (reading != nullptr)
        reading_show_first_screen(reading);
    return reading;
}

void reading_press(Reading* reading, int64_t rows)
{
    // Drawing before refilling shows the press at once; the reading and the
    // building the refill does prepare the next press.
    view_scroll_by(reading->view, rows);
    view_draw(reading->view, ScreenSurface);
    view_refill(reading->view, reading->document);
}

// SDL's queue holds whatever we pushed until the loop takes it, so one flag
// is enough to keep a single event in it.
void reading_queue_ahead(Reading* reading)
{
    if (reading->ahead_queued || !view_ahead_pending(reading->view))
        return;
    SDL_Event ahead = {};
    ahead.type = RENDER_AHEAD_EVENT;
    reading->ahead_queued = SDL_PushEvent(&ahead) == 0;
}

int32_t reading_render_ahead(Reading* reading)
{
    reading->ahead_queued = false;
    const int32_t rendered = view_render_ahead(reading->view, LINES_PER_EVENT);
    if (rendered == LINES_PER_EVENT)
        reading_queue_ahead(reading);
    return rendered;
}

void reading_save(const Reading* reading)
{
    save_reading_position(reading->view, reading->path);
}

void reading_close(Reading* reading)
{
    if (reading == nullptr)
        return;
    view_free(reading->view);
    document_close(reading->document);
    delete reading;
}
