// block.cpp - text blocks: one paragraph run broken into lines at the wrap
// width, a picture in the screen's pixel format that the lines are rendered
// into when first needed, and the half-open byte range [start_pos, end_pos)
// of the file it came from. Reading and folding the text is the document's
// job; placing blocks and choosing which rows to render is the window's;
// where a line breaks and what its picture is, line.cpp's; drawing a line's
// glyphs is glyphs.cpp's, and shading them shades.cpp's.
// Entry points: build_text_block, load_adjacent_block, block_render_rows,
// block_rows_pending, block_free.
#include "view.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "geometry.h"
#include "glyphs.h"
#include "line.h"
#include "shades.h"

uint16_t* TextCursor = nullptr;
int64_t block_lines_rendered = 0;
void (*block_built_hook)(const TextBlock* block, const uint16_t* text) = nullptr;

enum {
    // How far above a block the text is looked at to lay out the block above
    // it as reading downward does, in characters (see load_adjacent_block).
    // Looking back for where runs start and reading the runs forward from
    // there costs a few hundred instructions a character (bench/RESULTS.md,
    // "Paging back", measured by bench/paging-back), so this keeps the
    // largest key press that builds a block above within 3 M instructions,
    // some 9 ms on the handheld.
    // Paragraphs of books are far shorter; a longer stretch without a
    // paragraph mark is read backward.
    FOLLOW_CHARACTERS = 4096,
    // Source rectangles have 16-bit signed rows, so every row of a block must
    // stay addressable. 2047 units make at most about 1030 lines, so only an
    // unusually tall font could reach this.
    MAX_BLOCK_ROWS = 32767
};

// One line of a block: where its units lie in the block's text copy, and
// whether its picture is in the block's picture yet.
struct LineSpan {
    uint16_t first;
    uint16_t length;  // 0 for an empty line, shown as one space
    bool rendered;
};

// The lines of a block not rendered yet. Rendering a block's fifty-odd lines
// at once made the key press that built it last several frames; the picture
// is made at its full height instead, and each line is rendered into it
// (every pixel of its rows) when drawing or rendering ahead first reaches its
// rows. Every line picture SDL_ttf renders is the font's height (or taller,
// and then cut to it), so line i starts at row i times that.
// The record has one size whatever the chunk, so a freed one leaves a hole
// among the block pictures that the next block's record fits exactly.
struct PendingLines {
    uint16_t text[TEXT_BUFFER_UNITS];   // the block's units, 0-terminated
    LineSpan lines[TEXT_BUFFER_UNITS];  // every line takes at least one unit
    size_t count;
    int32_t line_height;
    size_t left;                 // lines not rendered yet
    // Asked of SDL with the first line rendered, for SDL_ttf's line pictures.
    bool shades_asked;
    bool shading;                // false: lines are blitted by SDL
    ShadeTable shades;
};

static void clear_rows(SDL_Surface* picture, int top, int rows)
{
    memset(static_cast<Uint8*>(picture->pixels) + static_cast<ptrdiff_t>(top) * picture->pitch, 0,
           static_cast<size_t>(rows) * picture->pitch);
}

// Puts one line into the block's picture at row top: from cached glyphs when
// the shade table is there, else (or when the line needs more glyphs than the
// cache holds) as SDL_ttf renders it, composed as SDL's blit would.
static void draw_line(PendingLines* pending, const LineSpan& span, SDL_Surface* picture, int top)
{
    const SDL_Surface* sample = glyph_line_sample();
    if (!pending->shades_asked) {
        pending->shading = sample != nullptr && ask_shades(sample, picture, &pending->shades);
        pending->shades_asked = true;
    }
    uint16_t* text = &pending->text[span.first];
    // The picture was not cleared: the glyph renderer writes every pixel of
    // the line's rows, and anything else draws onto rows made black first.
    if (pending->shading) {
        const GlyphLine drawn =
            draws_as_written(text, span.length)
                ? glyph_render_line(text, span.length, pending->shades, picture, top,
                                    pending->line_height)
                : glyph_render_runs(line_runs(text, span.length), pending->shades, picture, top,
                                    pending->line_height);
        if (drawn == GLYPH_LINE_DRAWN)
            return;
    }
    clear_rows(picture, top, pending->line_height);
    SDL_Surface* line = render_span(text, span.length);
    if (line != nullptr) {
        compose_line_picture(pending->shades, pending->shading, sample, line,
                             pending->line_height, picture, top);
        SDL_FreeSurface(line);
    }
}

// Renders line index of block into its picture unless it is there already.
// A line that cannot be rendered (no font any more, no memory) stays black.
static bool render_pending_line(TextBlock* block, size_t index)
{
    PendingLines* pending = block->pending;
    LineSpan& span = pending->lines[index];
    if (span.rendered)
        return false;
    span.rendered = true;
    pending->left--;
    block_lines_rendered++;
    if (font == nullptr) {
        clear_rows(block->surface, static_cast<int>(index) * pending->line_height,
                   pending->line_height);
        return true;
    }
    draw_line(pending, span, block->surface, static_cast<int>(index) * pending->line_height);
    return true;
}

static void free_pending(TextBlock* block)
{
    delete block->pending;
    block->pending = nullptr;
}

// The lines crossing picture rows [from, to): [*first, *end) by index.
static void lines_crossing(const PendingLines* pending, int64_t from, int64_t to,
                           int64_t* first, int64_t* end)
{
    const int64_t height = pending->line_height;
    const int64_t count = static_cast<int64_t>(pending->count);
    *first = from < 0 ? 0 : from / height;
    *end = to > count * height ? count : (to + height - 1) / height;
}

int32_t block_render_rows(TextBlock* block, int64_t from, int64_t to, int32_t budget)
{
    if (block == nullptr || block->pending == nullptr || budget == 0)
        return 0;
    PendingLines* pending = block->pending;
    int64_t first, end;
    lines_crossing(pending, from, to, &first, &end);
    int32_t rendered = 0;
    for (int64_t i = first; i < end && (budget < 0 || rendered < budget); i++)
        if (render_pending_line(block, static_cast<size_t>(i)))
            rendered++;
    if (pending->left == 0)
        free_pending(block);
    return rendered;
}

bool block_rows_pending(const TextBlock* block, int64_t from, int64_t to)
{
    if (block == nullptr || block->pending == nullptr)
        return false;
    int64_t first, end;
    lines_crossing(block->pending, from, to, &first, &end);
    for (int64_t i = first; i < end; i++)
        if (!block->pending->lines[i].rendered)
            return true;
    return false;
}

// A block picture of rows rows in the screen's format, its pixels left as
// the allocator gives them: every row is written when its line is rendered,
// and nothing shows a row before that (drawing renders the rows it copies
// first), so clearing them here, as SDL_CreateRGBSurface does, wrote each
// picture twice. Null when it cannot be made. Freed with free_picture.
static SDL_Surface* create_picture(int rows)
{
    const SDL_PixelFormat* format = ScreenSurface->format;
    // The pitch SDL gives a picture of this width: 320 pixels are whole words.
    const int pitch = BLOCK_WIDTH * format->BytesPerPixel;
    void* pixels = malloc(static_cast<size_t>(rows) * pitch);
    if (pixels == nullptr)
        return nullptr;
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceFrom(pixels, BLOCK_WIDTH, rows, format->BitsPerPixel, pitch,
                                 format->Rmask, format->Gmask, format->Bmask, format->Amask);
    if (picture == nullptr)
        free(pixels);
    return picture;
}

// Frees a picture from create_picture, its pixels too; null is ignored.
static void free_picture(SDL_Surface* picture)
{
    if (picture == nullptr)
        return;
    void* pixels = (picture->flags & SDL_PREALLOC) != 0 ? picture->pixels : nullptr;
    SDL_FreeSurface(picture);
    free(pixels);
}

// Whether a line of length units shows any glyph: anything but spaces, tabs,
// the controls (drawn as nothing) and the no-break space.
static bool shows_ink(const uint16_t* line, int32_t length)
{
    for (int32_t i = 0; i < length; i++) {
        const uint16_t unit = line[i];
        if (unit > 32 && (unit < 0x7F || unit > 0xA0) && unit != 0xFEFF)
            return true;
    }
    return false;
}

// Breaks the text at TextCursor into lines and makes the picture they will
// be rendered into, with every line pending. Returns null when there is
// no text or the picture cannot be made.
static TextBlock* make_pending_block(StreamPos start_pos, StreamPos end_pos)
{
    if (ScreenSurface == nullptr || font == nullptr || *TextCursor == 0)
        return nullptr;
    const int32_t line_height = TTF_FontHeight(font);
    if (line_height <= 0)
        return nullptr;
    // Not value-initialised: that would clear all 16 KB of text and line
    // table, of which a short paragraph's block uses a few hundred bytes.
    PendingLines* pending = new (std::nothrow) PendingLines;
    if (pending == nullptr)
        return nullptr;
    pending->count = 0;
    pending->shades_asked = false;
    pending->shading = false;
    pending->line_height = line_height;
    uint16_t* text = TextCursor;
    while (*TextCursor != 0 &&
           static_cast<int64_t>(pending->count + 1) * line_height <= MAX_BLOCK_ROWS) {
        int32_t consumed = 0;
        const int32_t length = break_line(TextCursor, &consumed);
        pending->lines[pending->count++] = {static_cast<uint16_t>(TextCursor - text),
                                            static_cast<uint16_t>(length), false};
        TextCursor += consumed;
    }
    pending->left = pending->count;
    int32_t last_ink_line = -1;
    for (size_t i = 0; i < pending->count; i++)
        if (shows_ink(text + pending->lines[i].first, pending->lines[i].length))
            last_ink_line = static_cast<int32_t>(i);
    const size_t units = static_cast<size_t>(TextCursor - text);
    memcpy(pending->text, text, units * sizeof *text);
    pending->text[units] = 0;

    TextBlock* block = new (std::nothrow) TextBlock{};
    if (block == nullptr) {
        delete pending;
        return nullptr;
    }
    block->pending = pending;
    // Made in the screen's own format once, so that drawing is a plain copy.
    block->surface = create_picture(static_cast<int>(pending->count) * line_height);
    if (block->surface == nullptr) {
        block_free(block);
        return nullptr;
    }
    // A new 8-bit picture has an all-black palette; the screen's palette makes
    // the blended text map to the colours the screen will show.
    const SDL_Palette* palette = ScreenSurface->format->palette;
    if (palette != nullptr)
        SDL_SetColors(block->surface, palette->colors, 0, palette->ncolors);

    block->start_pos = start_pos;
    block->end_pos = end_pos;
    block->last_ink_row = last_ink_line < 0 ? -1 : last_ink_line * line_height;
    if (block_built_hook != nullptr)
        block_built_hook(block, text);
    return block;
}

// Reads runs from the stream position in direction until one shows text;
// forward runs read nothing at or past limit. A forward run stores nothing
// short of the file's end when a newline followed by a space begins it;
// reading goes on from where it left the stream, so loading never sticks
// there. Returns the last run's code, or READ_ERROR when no text came.
static int32_t read_text(Document* document, int32_t direction,
                         StreamPos limit = NO_READ_LIMIT)
{
    for (;;) {
        StreamPos before = stream_tell(document);
        int32_t code = direction == DIRECTION_FORWARD
                           ? read_paragraph_until(document, TextBuffer, &TextCursor, limit)
                           : read_paragraph(document, direction, TextBuffer, &TextCursor);
        bool has_text = TextCursor != nullptr && *TextCursor != 0;
        if (has_text)
            return code;
        if (code != READ_OK || stream_tell(document) == before)
            return READ_ERROR;
    }
}

// Builds the block that ends with the character at the stream position and
// reaches up to far_end. The run leaves the stream on the character before its
// text, unless it reached the file's first character; the block begins where
// that character ends, and never later than where the run began, so it always
// covers what it read.
static TextBlock* build_backward(Document* document, StreamPos far_end)
{
    StreamPos from = stream_tell(document);
    int32_t code = read_text(document, DIRECTION_BACKWARD);
    if (code == READ_ERROR)
        return nullptr;
    StreamPos near_end = 0;
    if (code != READ_AT_START) {
        near_end = character_end(document, stream_tell(document));
        if (near_end < 0)
            return nullptr;
        if (near_end > from)
            near_end = from;
    }
    return make_pending_block(near_end, far_end);
}

TextBlock* build_text_block(Document* document, int32_t direction)
{
    if (document == nullptr)
        return nullptr;
    StreamPos from = stream_tell(document);
    if (direction != DIRECTION_FORWARD) {
        // The run ends with the character at the stream position, so the
        // block's range reaches just past that character.
        StreamPos far_end = character_end(document, from);
        return far_end < 0 ? nullptr : build_backward(document, far_end);
    }
    const int32_t code = read_text(document, DIRECTION_FORWARD);
    if (code == READ_ERROR)
        return nullptr;
    TextBlock* block = make_pending_block(from, stream_tell(document));
    if (block != nullptr)
        block->ends_text = code == READ_AT_END;
    return block;
}

// A backward run cannot start at offset 0, so the file's first character,
// when it is all that lies above, gets a block of its own, covering the bytes
// up to the block below.
static TextBlock* build_first_char_block(Document* document, StreamPos far_end)
{
    uint16_t unit;
    if (read_first_unit(document, &unit) != READ_OK)
        return nullptr;
    TextBuffer[0] = unit;
    TextBuffer[1] = 0;
    TextCursor = TextBuffer;
    return make_pending_block(0, far_end);
}

// Builds the block that reading downward makes just above below_start: the
// runs from run_start, the nearest place above where every reading begins
// a run, are read forward until the one that ends at below_start. When
// below_start is no place where a run ends (a saved position from anywhere
// in a run), the run that holds it is cut there, so that the block ends
// exactly where the one below begins.
static TextBlock* build_followed(Document* document, StreamPos run_start, StreamPos below_start)
{
    StreamPos from = run_start;
    while (from < below_start) {
        if (stream_seek(document, from) != 0)
            return nullptr;
        const int32_t code = read_text(document, DIRECTION_FORWARD, below_start);
        if (code == READ_ERROR)
            return nullptr;
        const StreamPos after = stream_tell(document);
        if (after >= below_start || code != READ_OK)
            return make_pending_block(from, below_start);
        if (after <= from)
            return nullptr;
        from = after;
    }
    return nullptr;
}

TextBlock* load_adjacent_block(Document* document, const TextBlock* edge, int32_t direction)
{
    if (document == nullptr || edge == nullptr)
        return nullptr;
    // The file may have grown or shrunk since the edge was read. Loading
    // goes to its end as it is now and no further: an edge past the end is
    // taken as the end, so nothing is read for bytes that are gone.
    const StreamPos file_end = stream_file_end(document);
    if (file_end < 0)
        return nullptr;
    if (direction == DIRECTION_FORWARD) {
        if (edge->end_pos >= file_end || stream_seek(document, edge->end_pos) != 0)
            return nullptr;
        return build_text_block(document, DIRECTION_FORWARD);
    }
    const StreamPos edge_start = edge->start_pos < file_end ? edge->start_pos : file_end;
    if (edge_start <= 0)
        return nullptr;
    // The text above is laid out as reading downward lays it out: from the
    // nearest place above where every reading begins a run.
    const StreamPos run_start = find_run_start_above(document, edge_start, FOLLOW_CHARACTERS);
    if (run_start >= 0) {
        TextBlock* followed = build_followed(document, run_start, edge_start);
        if (followed != nullptr) {
            followed->ends_text = edge_start == file_end;  // the file was cut short
            return followed;
        }
    }
    // None within reach (a line longer than that, or no paragraph mark in
    // as much text): the run read backward from edge is the block. Step
    // over edge's first character, so the backward run ends with the
    // character before it instead of repeating it; the new block ends
    // exactly where edge begins. From the end of the file the step lands
    // on its last character.
    uint16_t unit;
    if (stream_seek(document, edge_start) != 0
        || read_char(document, &unit, DIRECTION_BACKWARD) == READ_ERROR)
        return nullptr;
    if (stream_tell(document) == 0)
        return build_first_char_block(document, edge_start);
    return build_backward(document, edge_start);
}

void block_free(TextBlock* block)
{
    if (block == nullptr)
        return;
    free_pending(block);
    free_picture(block->surface);
    delete block;
}
