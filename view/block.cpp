// block.cpp - text blocks: one paragraph run broken into lines at the wrap
// width, a picture in the screen's pixel format that the lines are rendered
// into when first needed, and the half-open byte range [start_pos, end_pos)
// of the file it came from. Reading and folding the text is the document's
// job; placing blocks and choosing which rows to render is the window's.
// Entry points: build_text_block, load_adjacent_block, render_line,
// block_render_rows, block_rows_pending, block_free.
#include "view.h"

#include <cstring>
#include <new>

uint16_t* TextCursor = nullptr;
std::vector<SDL_Surface*> LineSurfaceTable;
int64_t block_lines_rendered = 0;
int64_t blocks_built = 0;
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

// Finds where the line that starts at text ends. Returns how many units it
// shows (0 for an empty line) and stores in *consumed how many it takes.
// text holds at least one unit before its 0, and a font is loaded.
static int32_t break_line(const uint16_t* text, int32_t* consumed)
{
    if (text[0] == LINE_BREAK) {
        // A paragraph break arrives as three line breaks after a line whose own
        // break is consumed with it; the remaining pair makes one empty line.
        // The unit after a lone break is text, and must not be swallowed.
        *consumed = text[1] == LINE_BREAK ? 2 : 1;
        return 0;
    }
    int32_t k = 0;
    int64_t width = 0;
    for (;;) {
        width += glyph_advance(text[k]);
        k++;
        if (text[k] == 0) {
            *consumed = k;
            return k;
        }
        if (width >= WRAP_WIDTH) {
            *consumed = text[k] == LINE_BREAK && text[k + 1] != 0 ? k + 1 : k;
            return k;
        }
        if (text[k] == LINE_BREAK) {
            // A break that ends the text stays, to be drawn as an empty line.
            *consumed = text[k + 1] != 0 ? k + 1 : k;
            return k;
        }
    }
}

// The picture of a line of length units from text; an empty line is one space.
static SDL_Surface* render_span(uint16_t* text, int32_t length)
{
    if (length == 0)
        return TTF_RenderUNICODE_Blended(font, ONE_SPACE, TEXT_COLOUR);
    return render_units(text, length);
}

SDL_Surface* render_line(uint16_t* text, int32_t* consumed)
{
    if (text == nullptr || text[0] == 0 || font == nullptr)
        return nullptr;
    int32_t taken = 0;
    SDL_Surface* line = render_span(text, break_line(text, &taken));
    if (line != nullptr)
        *consumed = taken;
    return line;
}

// What SDL's alpha blit makes of a text pixel (the text colour with alpha a)
// on the black of a new block picture: the block pixel's bytes, by alpha.
// Blitting the lines costs SDL some 13 instructions per pixel onto a 16-bit
// block and about 70 onto an 8-bit one, the transparent background included:
// on an 8-bit screen that was half of a block build. SDL answers for all 256
// alphas once per build, through the very blit it would use for the lines,
// so composing through the table gives the same pixels.
struct ShadeTable {
    int bytes_per_pixel;
    Uint8 bytes[256][4];
};

// Fills shades for lines in line's format onto block, asking SDL. Returns
// false when the lines are not 32-bit with an 8-bit alpha channel, or when
// SDL cannot make the sample pictures; the lines are then blitted as they are.
static bool ask_shades(const SDL_Surface* line, SDL_Surface* block, ShadeTable* shades)
{
    const SDL_PixelFormat* in = line->format;
    const SDL_PixelFormat* out = block->format;
    if (in->BytesPerPixel != 4 || in->Amask == 0 || in->Aloss != 0 || out->BytesPerPixel > 4)
        return false;
    SDL_Surface* alphas = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 1, 32, in->Rmask, in->Gmask,
                                               in->Bmask, in->Amask);
    SDL_Surface* shaded = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 1, out->BitsPerPixel,
                                               out->Rmask, out->Gmask, out->Bmask, out->Amask);
    const Uint32 blend_flags = SDL_SRCALPHA | SDL_SRCCOLORKEY | SDL_RLEACCEL;
    bool made = alphas != nullptr && shaded != nullptr &&
                (alphas->flags & blend_flags) == (line->flags & blend_flags) &&
                alphas->format->alpha == in->alpha;
    if (made) {
        if (out->palette != nullptr)
            SDL_SetColors(shaded, out->palette->colors, 0, out->palette->ncolors);
        Uint32* pixels = static_cast<Uint32*>(alphas->pixels);
        for (int a = 0; a < 256; a++)
            pixels[a] = SDL_MapRGBA(alphas->format, TEXT_COLOUR.r, TEXT_COLOUR.g, TEXT_COLOUR.b,
                                    static_cast<Uint8>(a));
        SDL_Rect at = {0, 0, 0, 0};
        made = SDL_UpperBlit(alphas, nullptr, shaded, &at) == 0;
    }
    if (made) {
        shades->bytes_per_pixel = out->BytesPerPixel;
        const Uint8* row = static_cast<const Uint8*>(shaded->pixels);
        for (int a = 0; a < 256; a++)
            memcpy(shades->bytes[a], row + a * out->BytesPerPixel, out->BytesPerPixel);
        // Transparent text pixels are skipped, which is right only while SDL
        // leaves the black under them as it was.
        const Uint8 untouched[4] = {0, 0, 0, 0};
        made = memcmp(shades->bytes[0], untouched, out->BytesPerPixel) == 0;
    }
    SDL_FreeSurface(alphas);
    SDL_FreeSurface(shaded);
    return made;
}

// Copies rows [0, rows) of one line picture onto the block at row top through
// the table. SDL_ttf fills the whole line with the text colour and varies only
// alpha; alpha 0 leaves the block's black alone (ask_shades made sure), and a
// pixel of any other colour is blitted by SDL on its own onto the same black.
template <int BYTES>
static void shade_line(SDL_Surface* line, int rows, SDL_Surface* block, int top,
                       const ShadeTable& shades)
{
    const Uint32 alpha_mask = line->format->Amask;
    const Uint8 alpha_shift = line->format->Ashift;
    const Uint32 colour = SDL_MapRGBA(line->format, TEXT_COLOUR.r, TEXT_COLOUR.g, TEXT_COLOUR.b, 0);
    const int width = line->w < block->w ? line->w : block->w;
    for (int row = 0; row < rows; row++) {
        const Uint32* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(line->pixels) +
                                                             row * line->pitch);
        Uint8* to = static_cast<Uint8*>(block->pixels) + (top + row) * block->pitch;
        for (int x = 0; x < width; x++) {
            const Uint32 pixel = from[x];
            if (pixel == colour)
                continue;  // transparent: most of a line
            const Uint32 alpha = pixel & alpha_mask;
            if ((pixel ^ alpha) == colour) {
                memcpy(to + x * BYTES, shades.bytes[alpha >> alpha_shift], BYTES);
            } else {
                SDL_Rect one = {static_cast<Sint16>(x), static_cast<Sint16>(row), 1, 1};
                SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(top + row), 0, 0};
                SDL_UpperBlit(line, &one, block, &at);
            }
        }
    }
}

// One line of a block: where its units lie in the block's text copy, and
// whether its picture is in the block's picture yet.
struct LineSpan {
    uint16_t first;
    uint16_t length;  // 0 for an empty line, shown as one space
    bool rendered;
};

// The lines of a block not rendered yet. Rendering a block's fifty-odd lines
// at once made the key press that built it last several frames; the picture
// is made black at its full height instead, and each line is rendered into it
// when drawing or rendering ahead first reaches its rows. Every line picture
// SDL_ttf renders is the font's height, so line i starts at row i times that.
// The record has one size whatever the chunk, so a freed one leaves a hole
// among the block pictures that the next block's record fits exactly.
struct PendingLines {
    uint16_t text[TEXT_BUFFER_UNITS];   // the block's units, 0-terminated
    LineSpan lines[TEXT_BUFFER_UNITS];  // every line takes at least one unit
    size_t count;
    int32_t line_height;
    size_t left;                 // lines not rendered yet
    // Asked of SDL with the first line rendered; the table holds for lines in
    // that line's format only.
    bool shades_asked;
    bool shading;
    ShadeTable shades;
    Uint32 masks[4];
    Uint32 flags;
};

static void ask_block_shades(PendingLines* pending, const SDL_Surface* line, SDL_Surface* block)
{
    const SDL_PixelFormat* format = line->format;
    pending->shading = ask_shades(line, block, &pending->shades);
    pending->masks[0] = format->Rmask;
    pending->masks[1] = format->Gmask;
    pending->masks[2] = format->Bmask;
    pending->masks[3] = format->Amask;
    pending->flags = line->flags;
    pending->shades_asked = true;
}

// Copies line onto block at row top, exactly as SDL's blit would.
static void compose_line(PendingLines* pending, SDL_Surface* line, SDL_Surface* block, int top)
{
    if (!pending->shades_asked)
        ask_block_shades(pending, line, block);
    const SDL_PixelFormat* format = line->format;
    const bool same_kind = format->Rmask == pending->masks[0] &&
                           format->Gmask == pending->masks[1] &&
                           format->Bmask == pending->masks[2] &&
                           format->Amask == pending->masks[3] && line->flags == pending->flags;
    // Rows past the line's own stay black, as the rows of a shorter picture would.
    const int rows = line->h < pending->line_height ? line->h : pending->line_height;
    const ShadeTable& shades = pending->shades;
    if (!pending->shading || !same_kind) {
        SDL_Rect part = {0, 0, static_cast<Uint16>(line->w), static_cast<Uint16>(rows)};
        SDL_Rect at = {0, static_cast<Sint16>(top), 0, 0};
        SDL_UpperBlit(line, &part, block, &at);
    } else if (shades.bytes_per_pixel == 1) {
        shade_line<1>(line, rows, block, top, shades);
    } else if (shades.bytes_per_pixel == 2) {
        shade_line<2>(line, rows, block, top, shades);
    } else if (shades.bytes_per_pixel == 3) {
        shade_line<3>(line, rows, block, top, shades);
    } else {
        shade_line<4>(line, rows, block, top, shades);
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
    if (font == nullptr)
        return true;
    SDL_Surface* line = render_span(&pending->text[span.first], span.length);
    if (line != nullptr) {
        compose_line(pending, line, block->surface,
                     static_cast<int>(index) * pending->line_height);
        SDL_FreeSurface(line);
    }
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

// Breaks the text at TextCursor into lines and makes the black picture they
// will be rendered into. Returns null when there is no text or the picture
// cannot be made.
static TextBlock* render_block(StreamPos start_pos, StreamPos end_pos)
{
    if (ScreenSurface == nullptr || font == nullptr || *TextCursor == 0)
        return nullptr;
    const int32_t line_height = TTF_FontHeight(font);
    if (line_height <= 0)
        return nullptr;
    PendingLines* pending = new (std::nothrow) PendingLines{};
    if (pending == nullptr)
        return nullptr;
    pending->line_height = line_height;
    uint16_t* text = TextCursor;
    begin_cached_advances();
    while (*TextCursor != 0 &&
           static_cast<int64_t>(pending->count + 1) * line_height <= MAX_BLOCK_ROWS) {
        int32_t consumed = 0;
        const int32_t length = break_line(TextCursor, &consumed);
        pending->lines[pending->count++] = {static_cast<uint16_t>(TextCursor - text),
                                            static_cast<uint16_t>(length), false};
        TextCursor += consumed;
    }
    advances_cached = false;
    pending->left = pending->count;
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
    const SDL_PixelFormat* format = ScreenSurface->format;
    const int rows = static_cast<int>(pending->count) * line_height;
    block->surface = SDL_CreateRGBSurface(SDL_SWSURFACE, BLOCK_WIDTH, rows, format->BitsPerPixel,
                                          format->Rmask, format->Gmask, format->Bmask,
                                          format->Amask);
    if (block->surface == nullptr) {
        block_free(block);
        return nullptr;
    }
    // A new 8-bit picture has an all-black palette; the screen's palette makes
    // the blended text map to the colours the screen will show.
    if (format->palette != nullptr)
        SDL_SetColors(block->surface, format->palette->colors, 0, format->palette->ncolors);

    block->start_pos = start_pos;
    block->end_pos = end_pos;
    blocks_built++;
    if (block_built_hook != nullptr)
        block_built_hook(block, text);
    return block;
}

// Reads runs from the stream position in direction until one shows text.
// A forward run stores nothing short of the file's end when a newline followed
// by a space begins it; reading goes on from where it left the stream, so
// loading never sticks there. Returns the last run's code, or READ_ERROR when
// no text came.
static int32_t read_text(Document* document, int32_t direction)
{
    for (;;) {
        StreamPos before = stream_tell(document->stream);
        int32_t code = read_paragraph(document, direction, TextBuffer, &TextCursor);
        bool has_text = TextCursor != nullptr && *TextCursor != 0;
        if (has_text)
            return code;
        if (code != READ_OK || stream_tell(document->stream) == before)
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
    StreamPos from = stream_tell(document->stream);
    int32_t code = read_text(document, DIRECTION_BACKWARD);
    if (code == READ_ERROR)
        return nullptr;
    StreamPos near_end = 0;
    if (code != READ_AT_START) {
        near_end = character_end(document, stream_tell(document->stream));
        if (near_end < 0)
            return nullptr;
        if (near_end > from)
            near_end = from;
    }
    return render_block(near_end, far_end);
}

TextBlock* build_text_block(Document* document, int32_t direction)
{
    if (document == nullptr)
        return nullptr;
    StreamPos from = stream_tell(document->stream);
    if (direction != DIRECTION_FORWARD) {
        // The run ends with the character at the stream position, so the
        // block's range reaches just past that character.
        StreamPos far_end = character_end(document, from);
        return far_end < 0 ? nullptr : build_backward(document, far_end);
    }
    if (read_text(document, DIRECTION_FORWARD) == READ_ERROR)
        return nullptr;
    return render_block(from, stream_tell(document->stream));
}

// A backward run cannot start at offset 0, so the file's first character,
// when it is all that lies above, gets a block of its own, covering the bytes
// up to the block below.
static TextBlock* build_first_char_block(Document* document, StreamPos far_end)
{
    uint16_t unit;
    if (stream_seek(document->stream, 0) != 0
        || read_char(document, &unit, DIRECTION_FORWARD) == READ_ERROR)
        return nullptr;
    // Shown as the paragraph reader shows it: a newline as a line break, a NUL
    // (which would end the text) as the replacement character.
    if (unit == 10 || unit == 13)
        unit = LINE_BREAK;
    else if (unit == 0)
        unit = 0xFFFD;
    TextBuffer[0] = unit;
    TextBuffer[1] = 0;
    TextCursor = TextBuffer;
    return render_block(0, far_end);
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
    // character before it instead of repeating it; the new block ends exactly
    // where edge begins.
    uint16_t unit;
    if (stream_seek(document->stream, edge->start_pos) != 0
        || read_char(document, &unit, DIRECTION_BACKWARD) == READ_ERROR)
        return nullptr;
    if (stream_tell(document->stream) == 0)
        return build_first_char_block(document, edge->start_pos);
    return build_backward(document, edge->start_pos);
}

void block_free(TextBlock* block)
{
    if (block == nullptr)
        return;
    free_pending(block);
    SDL_FreeSurface(block->surface);
    delete block;
}
