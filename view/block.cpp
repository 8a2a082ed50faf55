// block.cpp - text blocks: one paragraph run broken into lines at the wrap
// width and rendered into a picture in the screen's pixel format, with the
// half-open byte range [start_pos, end_pos) of the file it came from.
// Reading and folding the text is the document's job; placing blocks is the
// window's. Entry points: build_text_block, load_adjacent_block, render_line,
// block_free.
#include "view.h"

#include <new>

uint16_t* TextCursor = nullptr;
std::vector<SDL_Surface*> LineSurfaceTable;
void (*block_built_hook)(const TextBlock* block, const uint16_t* text) = nullptr;

enum {
    WRAP_WIDTH = 310,  // a line ends with the glyph that brings it this wide
    BLOCK_WIDTH = 320,
    LINE_BREAK = 10,
    // Source rectangles have 16-bit signed rows, so every row of a block must
    // stay addressable. 2047 units make at most about 1030 lines, so only an
    // unusually tall font could reach this.
    MAX_BLOCK_ROWS = 32767
};

static const SDL_Color TEXT_COLOUR = {255, 255, 255, 0};
static const uint16_t ONE_SPACE[] = {32, 0};

// A glyph the font cannot measure still takes room, so that a line of such
// glyphs breaks like any other; half the line height is about an average letter.
static int measure_advance(uint16_t unit)
{
    int minx, maxx, miny, maxy, advance;
    if (TTF_GlyphMetrics(font, unit, &minx, &maxx, &miny, &maxy, &advance) == 0)
        return advance;
    int fallback = TTF_FontHeight(font) / 2;
    return fallback > 0 ? fallback : 1;
}

// Advances already asked of the font during the block build under way. A
// chunk of 2047 units holds only a hundred or so distinct characters, while
// each metrics query can cost SDL_ttf a glyph load (its own cache keeps one
// glyph per slot, and Latin and Cyrillic letters share slots). The cache
// lives for one build, during which the font cannot change; render_line
// called on its own always asks the font.
enum { ADVANCE_SLOTS = 512 };
struct AdvanceSlot {
    uint32_t build;  // the build that filled the slot
    uint16_t unit;
    int32_t advance;
};
static AdvanceSlot advance_cache[ADVANCE_SLOTS];
static uint32_t advance_build = 0;
static bool advances_cached = false;  // only while a block's lines are broken

static int glyph_advance(uint16_t unit)
{
    if (!advances_cached)
        return measure_advance(unit);
    // Fibonacci hashing spreads the Latin and Cyrillic blocks over the slots.
    AdvanceSlot& slot = advance_cache[static_cast<uint16_t>(unit * 40503u) >> 7];
    if (slot.build != advance_build || slot.unit != unit) {
        slot.build = advance_build;
        slot.unit = unit;
        slot.advance = measure_advance(unit);
    }
    return slot.advance;
}

static void begin_cached_advances()
{
    // Slots of builds long past must not pass for current ones after a wrap.
    if (++advance_build == 0) {
        for (AdvanceSlot& slot : advance_cache)
            slot = AdvanceSlot{};
        advance_build = 1;
    }
    advances_cached = true;
}

static SDL_Surface* render_units(uint16_t* text, int32_t length)
{
    uint16_t saved = text[length];
    text[length] = 0;
    SDL_Surface* line = TTF_RenderUNICODE_Blended(font, text, TEXT_COLOUR);
    text[length] = saved;
    // A line of glyphs without width (a lone byte-order mark, say) cannot be
    // rendered; showing it as an empty line keeps the rest of the chunk.
    if (line == nullptr)
        line = TTF_RenderUNICODE_Blended(font, ONE_SPACE, TEXT_COLOUR);
    return line;
}

SDL_Surface* render_line(uint16_t* text, int32_t* consumed)
{
    if (text == nullptr || text[0] == 0 || font == nullptr)
        return nullptr;

    if (text[0] == LINE_BREAK) {
        SDL_Surface* empty = TTF_RenderUNICODE_Blended(font, ONE_SPACE, TEXT_COLOUR);
        // A paragraph break arrives as three line breaks after a line whose own
        // break is consumed with it; the remaining pair makes one empty line.
        // The unit after a lone break is text, and must not be swallowed.
        if (empty != nullptr)
            *consumed = text[1] == LINE_BREAK ? 2 : 1;
        return empty;
    }

    int32_t k = 0;
    int64_t width = 0;
    int32_t taken;
    for (;;) {
        width += glyph_advance(text[k]);
        k++;
        if (text[k] == 0) {
            taken = k;
            break;
        }
        if (width >= WRAP_WIDTH) {
            taken = text[k] == LINE_BREAK && text[k + 1] != 0 ? k + 1 : k;
            break;
        }
        if (text[k] == LINE_BREAK) {
            // A break that ends the text stays, to be drawn as an empty line.
            taken = text[k + 1] != 0 ? k + 1 : k;
            break;
        }
    }
    SDL_Surface* line = render_units(text, k);
    if (line != nullptr)
        *consumed = taken;
    return line;
}

static void free_line_surfaces()
{
    for (SDL_Surface* line : LineSurfaceTable)
        SDL_FreeSurface(line);
    LineSurfaceTable.clear();
}

// Breaks the text at TextCursor into lines and stacks them into one picture.
// Returns null when no line renders or the picture cannot be made; the line
// pictures are freed on every path.
static TextBlock* render_block(StreamPos start_pos, StreamPos end_pos)
{
    if (ScreenSurface == nullptr || font == nullptr)
        return nullptr;
    const uint16_t* text = TextCursor;
    LineSurfaceTable.clear();
    int64_t total = 0;
    begin_cached_advances();
    while (*TextCursor != 0) {
        int32_t consumed = 0;
        SDL_Surface* line = render_line(TextCursor, &consumed);
        if (line == nullptr)
            break;  // this line and the rest of the run are not shown
        if (total + line->h > MAX_BLOCK_ROWS) {
            SDL_FreeSurface(line);
            break;
        }
        LineSurfaceTable.push_back(line);
        total += line->h;
        TextCursor += consumed;
    }
    advances_cached = false;
    if (LineSurfaceTable.empty())
        return nullptr;

    TextBlock* block = new (std::nothrow) TextBlock{};
    if (block == nullptr) {
        free_line_surfaces();
        return nullptr;
    }
    // Made in the screen's own format once, so that drawing is a plain copy.
    const SDL_PixelFormat* format = ScreenSurface->format;
    block->surface = SDL_CreateRGBSurface(SDL_SWSURFACE, BLOCK_WIDTH, static_cast<int>(total),
                                          format->BitsPerPixel, format->Rmask, format->Gmask,
                                          format->Bmask, format->Amask);
    if (block->surface == nullptr) {
        free_line_surfaces();
        delete block;
        return nullptr;
    }
    // A new 8-bit picture has an all-black palette; the screen's palette makes
    // the blended text map to the colours the screen will show.
    if (format->palette != nullptr)
        SDL_SetColors(block->surface, format->palette->colors, 0, format->palette->ncolors);

    int64_t y = 0;
    for (SDL_Surface* line : LineSurfaceTable) {
        SDL_Rect at = {0, static_cast<Sint16>(y), 0, 0};
        SDL_UpperBlit(line, nullptr, block->surface, &at);
        y += line->h;
    }
    free_line_surfaces();
    block->start_pos = start_pos;
    block->end_pos = end_pos;
    if (block_built_hook != nullptr)
        block_built_hook(block, text);
    return block;
}

// Offset just past the character at pos; the stream is put back at pos.
// Returns -1 when the stream fails.
static StreamPos end_of_char_at(Document* document, StreamPos pos)
{
    uint16_t unit;
    if (read_char(document, &unit, DIRECTION_FORWARD) == READ_ERROR)
        return -1;
    StreamPos after = stream_tell(document->stream);
    if (stream_seek(document->stream, pos) != 0)
        return -1;
    return after;
}

TextBlock* build_text_block(Document* document, int32_t direction)
{
    if (document == nullptr)
        return nullptr;
    const bool forward = direction == DIRECTION_FORWARD;
    StreamPos from = stream_tell(document->stream);
    // Backward, the run ends with the character at the stream position, so the
    // block's range reaches just past that character.
    StreamPos far_end = from;
    if (!forward) {
        far_end = end_of_char_at(document, from);
        if (far_end < 0)
            return nullptr;
    }

    int32_t code;
    for (;;) {
        StreamPos before = stream_tell(document->stream);
        code = read_paragraph(document, direction, TextBuffer, &TextCursor);
        bool has_text = TextCursor != nullptr && *TextCursor != 0;
        if (has_text || code != READ_OK)
            break;
        // The run stored nothing (or only a NUL) short of the file's end:
        // go on from where it left the stream, unless it made no progress.
        if (stream_tell(document->stream) == before)
            return nullptr;
    }
    if (code == READ_ERROR || TextCursor == nullptr || *TextCursor == 0)
        return nullptr;

    StreamPos stopped = stream_tell(document->stream);
    if (forward)
        return render_block(from, stopped);

    // The backward run leaves the stream on the character before the text,
    // unless it reached the file's first character.
    StreamPos near_end = 0;
    if (code != READ_AT_START) {
        near_end = end_of_char_at(document, stopped);
        if (near_end < 0)
            return nullptr;
    }
    return render_block(near_end, far_end);
}

// A backward run cannot start at offset 0, so the file's first character,
// when it is all that lies above, gets a block of its own.
static TextBlock* build_first_char_block(Document* document)
{
    uint16_t unit;
    if (stream_seek(document->stream, 0) != 0
        || read_char(document, &unit, DIRECTION_FORWARD) == READ_ERROR)
        return nullptr;
    bool newline = unit == 10 || unit == 13;
    TextBuffer[0] = newline ? static_cast<uint16_t>(LINE_BREAK) : unit;
    TextBuffer[1] = 0;
    TextCursor = TextBuffer;
    return render_block(0, stream_tell(document->stream));
}

TextBlock* load_adjacent_block(Document* document, const TextBlock* edge, int32_t direction)
{
    if (document == nullptr || edge == nullptr)
        return nullptr;
    if (direction == DIRECTION_FORWARD) {
        if (stream_seek(document->stream, edge->end_pos) != 0)
            return nullptr;
        return build_text_block(document, DIRECTION_FORWARD);
    }
    if (edge->start_pos <= 0)
        return nullptr;
    // Step over edge's first character, so the backward run ends with the
    // character before it instead of repeating it.
    uint16_t unit;
    if (stream_seek(document->stream, edge->start_pos) != 0
        || read_char(document, &unit, DIRECTION_BACKWARD) == READ_ERROR)
        return nullptr;
    if (stream_tell(document->stream) == 0)
        return build_first_char_block(document);
    return build_text_block(document, DIRECTION_BACKWARD);
}

void block_free(TextBlock* block)
{
    if (block == nullptr)
        return;
    SDL_FreeSurface(block->surface);
    delete block;
}
