// view.h - layout and display: text blocks rendered from paragraph runs, the
// window of blocks kept around the scroll position, and composing the screen.
//
// Conventions of this layer: records are C++ objects made with
// new (std::nothrow) and freed by their _free (a block's picture pixels are
// malloc'd, see block.cpp); a call that makes something returns null on
// failure and leaves nothing behind; the rendering calls return how many
// lines they rendered, view_draw -1 for an empty view; a question answers
// bool.
// Nothing here prints. Failures inside the running reader are silent: a block
// that cannot be built is tried again at the next refill.
#ifndef READER_VIEW_H
#define READER_VIEW_H

#include <cstdint>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "document.h"

// Screen-wide state, set up by the application at start and used here.
extern SDL_Surface* ScreenSurface;  // the 320 x 240 page (the video surface, or shown scaled on it)
extern SDL_Rect ScreenRect;         // x 0, y 0, w 320, h 240
extern TTF_Font* font;              // "FONT.TTF" at 14 points

// Opens the font file at path at points size for SDL_ttf, reading it from a
// read-only mapping of the file, so that FreeType's glyph loads cost no system
// call. Returns a font the caller closes with font_close, or null (SDL's error
// says why) when the file cannot be mapped or SDL_ttf refuses it.
TTF_Font* font_open(const char* path, int points);

// Gives back the pages of the open fonts' files that FreeType has touched:
// they stay in the system's file cache, and come back without a read when
// FreeType needs them again. The glyph cache calls it after loading a glyph,
// since it then holds all it needs of the glyph; with it the font costs the
// reader's resident memory only while a glyph is being loaded.
void font_drop_pages();

// Closes a font from font_open and unmaps its file; forgets every cached
// glyph. Null is ignored.
void font_close(TTF_Font* closed);

// The text and line table of a block's lines not rendered yet (block.cpp's).
struct PendingLines;

// One chunk of the document rendered into a picture 320 pixels wide.
// [start_pos, end_pos) is the byte range of the file the chunk was read from,
// whichever direction it was read in: start_pos is its first character, end_pos
// lies just past its last one.
struct TextBlock {
    int64_t top;          // strip row of the first pixel row (set by the view)
    int64_t bottom;       // top + height
    int32_t width;        // of surface, always 320
    int32_t height;       // of surface
    SDL_Surface* surface; // owned
    StreamPos start_pos;
    StreamPos end_pos;
    // The lines not in the picture yet (see block_render_rows). Owned; null
    // once every line is in the picture.
    PendingLines* pending;
    // Picture row where the last line that shows any glyph begins; -1 when
    // every line is empty or blank (spaces, controls).
    int32_t last_ink_row;
    // Whether the chunk reached the end of the file when it was read.
    bool ends_text;
};

// The text cursor into TextBuffer that the block builder advances line by line.
extern uint16_t* TextCursor;


// Reads one run from the document's stream in direction, breaks it into lines
// and makes their picture in ScreenSurface's pixel format, with every line
// pending (see block_render_rows): a pending line's rows hold no picture yet,
// and are written whole when it is rendered. Forward, the run starts at the
// character at the stream position; backward, it ends with that character.
// A forward run that stores nothing in the middle of the file (a newline
// followed by a space) is followed by the next one, so loading never sticks.
// The stream is left where the last run left it.
// Returns a block the caller frees with block_free, or null when nothing was
// read (start or end of the file), the stream failed, ScreenSurface or font is
// unset, or the picture could not be made.
TextBlock* build_text_block(Document* document, int32_t direction);

// Builds the chunk that joins edge's byte range from above (direction 0) or
// from below (1), with no character repeated or lost at the seam. The file's
// end is looked at again first (one fstat), so text appended since is read,
// and when the file has shrunk an edge past its end is taken as its end: the
// chunk above then ends where the file does. Moves the document's stream.
// Returns a block the caller frees with block_free, or null at the start or
// end of the file or on failure.
TextBlock* load_adjacent_block(Document* document, const TextBlock* edge, int32_t direction);

// Renders the line that starts at text (inside a 0-terminated UTF-16 text) and
// stores in *consumed how many units it takes. The line ends with the glyph
// that brings its advances to 310 pixels, or before a line break, which it
// takes along unless the break is the text's last unit. A line break at text
// is an empty line; it takes the break after it too, when there is one, so a
// paragraph break (three breaks) after a line shows as one empty line. A tab
// advances to the next tab stop (every eight widths of a space); a form feed
// ends the line and is an empty line of its own, taking a line break right
// after it along; other control characters draw as nothing and take no room.
// A line with no visible glyph shows as empty. Returns the picture, or null when text
// is null or empty or no font is loaded (then *consumed is not written).
SDL_Surface* render_line(uint16_t* text, int32_t* consumed);

// Renders the pending lines of block that cross its picture rows [from, to),
// top to bottom, at most budget of them (all when budget is negative). Once no
// line is pending, the block's text and line table are freed. Returns how many
// lines were rendered; 0 for a null block or one with nothing pending.
int32_t block_render_rows(TextBlock* block, int64_t from, int64_t to, int32_t budget);

// Whether any line of block crossing its picture rows [from, to) is still
// pending; false for a null block.
bool block_rows_pending(const TextBlock* block, int64_t from, int64_t to);

// Frees the block's picture, its pending lines and the block; null is ignored.
void block_free(TextBlock* block);

// The window of blocks around the scroll position.
struct BlockView {
    int64_t scroll;                  // strip row on the screen's top row
    int64_t top;                     // top of the first block
    int64_t bottom;                  // bottom of the last block
    std::vector<TextBlock*> blocks;  // owned, top to bottom, contiguous
};

// Returns an empty view the caller frees with view_free, or null.
BlockView* view_create();

// Puts block above the first block (at_front 1) or below the last one and
// returns it; null (nothing changed) for a null view, block or picture.
TextBlock* view_add_block(BlockView* view, TextBlock* block, int32_t at_front);

// Loads and evicts blocks so that the rows from scroll - 480 to scroll + 720
// are covered as far as the text reaches. Moves the document's stream. Does
// nothing to an empty view, and never evicts the last block it holds.
void view_refill(BlockView* view, Document* document);

// Renders pending lines of the rows the next key press can show (its reach),
// those nearest the screen first: the screen's own rows, then outward line by
// line below and above it, up to 480 rows below scroll and 240 above. Renders
// at most budget lines (all of them when budget is negative) and returns how
// many it rendered; 0 for a null or empty view. Fewer than a positive budget
// means nothing within reach is pending any more; when the budget is used up
// exactly, view_ahead_pending tells whether more is.
int32_t view_render_ahead(BlockView* view, int32_t budget);

// Whether any line within reach of view_render_ahead is still pending, so
// that the caller knows whether to come back for more; false for a null or
// empty view.
bool view_ahead_pending(const BlockView* view);

// Moves scroll by delta, keeping it within the text: never above the view's
// top, and never so far down that the last line of text leaves the screen.
// Once the last block loaded ends the text, the lowest place is the top of
// the text's last line that shows a glyph (empty lines after it, as a final
// newline makes, never take the top of the screen alone), as far as the
// loaded blocks show one; otherwise, and in a text with no glyph at all, it
// is bottom minus one line of the font, or minus the last block's height
// when that is smaller or no font is loaded. An empty view is left alone.
void view_scroll_by(BlockView* view, int64_t delta);

// The strip row where the last line that shows a glyph begins in the loaded
// blocks; false when none shows one.
bool view_last_ink_row(const BlockView* view, int64_t* row);

// low <= y <= high.
bool range_contains(int64_t low, int64_t high, int64_t y);

// The block that holds strip row row, its rows being [top, bottom): a row on
// the seam between two blocks is the lower block's first row. Null for a null
// view or a row outside every block (the last block's bottom included).
TextBlock* view_block_at(const BlockView* view, int64_t row);

// Frees every block, then the view; null is ignored.
void view_free(BlockView* view);

// ---- Hooks and counts for the tests and benchmarks.
// Every new block of the view comes from view_block_loader
// (load_adjacent_block unless a test puts its own builder there).
// block_built_hook, when set, is called by every successful build with the
// block and the text it shows (0-terminated; valid during the call).
extern TextBlock* (*view_block_loader)(Document* document, const TextBlock* edge,
                                       int32_t direction);
extern void (*block_built_hook)(const TextBlock* block, const uint16_t* text);

// A count that only grows: lines rendered into block pictures, for measuring
// where the work of a key press or of rendering ahead goes.
extern int64_t block_lines_rendered;

// Bytes the glyph renderer's cache holds now: its tables, the coverage of the
// glyphs in it (a few hundred at most, least recently used out first) and its
// scratch for one line. Freed by font_close.
size_t glyph_cache_bytes();

// Composes the 240 rows from scroll onto screen, rendering first whatever
// lines of those rows are still pending. Returns -1 for an empty view (screen
// untouched), else 0.
int32_t view_draw(BlockView* view, SDL_Surface* screen);

#endif
