// line.cpp - one line of a chunk: where it breaks at the wrap width, what
// room each of its units takes (glyph advances, tab stops, controls that take
// none), the runs of glyphs it is drawn in, and its picture as SDL_ttf
// renders it. Which lines a block holds and when they are drawn into its
// picture is block.cpp's; drawing a line from cached glyphs, glyphs.cpp's.
// Entry points: render_line, and for view/ only (line.h) break_line,
// draws_as_written, line_runs, render_span.
#include "line.h"

#include <algorithm>
#include <utility>

#include "geometry.h"
#include "glyphs.h"
#include "shades.h"
#include "view.h"

enum {
    TAB = 9,
    LINE_BREAK = 10,
    FORM_FEED = 12,
    // Tab stops lie every this many widths of a space from a line's start.
    // Eight is what tabbed text files were written for (terminals and
    // printers stop every eight columns); in the reader's proportional font a
    // space is about half a letter, so a stop comes to some four letters: a
    // plain paragraph indent that leaves two tabs most of the line.
    TAB_STOP_SPACES = 8
};

// A glyph the font cannot measure still takes room, so that a line of such
// glyphs breaks like any other; half the line height is about an average
// letter.
static int fallback_advance()
{
    int fallback = TTF_FontHeight(font) / 2;
    return fallback > 0 ? fallback : 1;
}

// The advance comes from the glyph renderer's cache, which loads the glyph
// whole when it is new: asking SDL_ttf each time could cost it a glyph load
// (its own cache keeps one glyph per slot, and Latin and Cyrillic letters
// share slots), and a glyph first met while a block is built is then ready
// when its line is drawn, so that no line rendered ahead has to wait for
// glyphs to be rasterised.
static int glyph_advance(uint16_t unit)
{
    int32_t advance;
    if (glyph_measure(unit, &advance))
        return advance;
    return fallback_advance();
}

// ---- What each unit takes on a line ----------------------------------------
// One rule, unit_advance, serves both breaking a chunk into lines and drawing
// the lines, so glyphs land where the breaks were decided. Fonts have no
// glyph for control characters and would draw the missing-glyph box for them.

// Controls drawn as nothing, taking no room and never ending a line: every C0
// control but the three that lay text out (tab, line break, form feed), DEL
// and the C1 controls. Among them are the leftovers of other systems: a CR of
// another newline convention, the Ctrl-Z that ends old DOS files, escape
// sequences. The 0 unit ends the text and is none of them.
static bool is_invisible_control(uint16_t unit)
{
    if (unit < 0x20)
        return unit != 0 && unit != TAB && unit != LINE_BREAK && unit != FORM_FEED;
    return unit >= 0x7F && unit <= 0x9F;
}

// Units that are drawn as their glyph and lay nothing out: neither a control
// (C0, DEL, C1) nor the 0 that ends the text.
static inline bool is_ordinary(uint16_t unit)
{
    return unit >= 0x20 && (unit < 0x7F || unit > 0x9F);
}

// Units with no glyph to draw: the invisible controls, and the form feed,
// which lays lines out but is never drawn.
static bool draws_nothing(uint16_t unit)
{
    return is_invisible_control(unit) || unit == FORM_FEED;
}

static int32_t tab_stop_width()
{
    const int space = glyph_advance(' ');
    return TAB_STOP_SPACES * (space > 0 ? space : fallback_advance());
}

// The room unit takes on a line whose units so far advance x pixels: a tab
// reaches the next tab stop (a whole stop on from one it stands on), an
// invisible control none, any other unit its glyph's advance.
static int32_t unit_advance(uint16_t unit, int64_t x)
{
    if (unit == TAB) {
        const int32_t stop = tab_stop_width();
        return stop - static_cast<int32_t>(x % stop);
    }
    if (draws_nothing(unit))
        return 0;
    return glyph_advance(unit);
}

// Whether a line's units draw as they stand, one glyph after another, with no
// tab to place and no control to leave out.
bool draws_as_written(const uint16_t* text, int32_t length)
{
    for (int32_t k = 0; k < length; k++)
        if (text[k] == TAB || draws_nothing(text[k]))
            return false;
    return true;
}

// Splits length units of a line into the runs that draw it, placing each one
// where unit_advance puts it. Runs with nothing to draw are left out.
std::vector<GlyphRun> line_runs(const uint16_t* text, int32_t length)
{
    std::vector<GlyphRun> runs;
    GlyphRun run = {0, {}};
    int64_t x = 0;
    for (int32_t k = 0; k < length; k++) {
        x += unit_advance(text[k], x);
        if (text[k] == TAB) {
            if (!run.units.empty())
                runs.push_back(std::move(run));
            run = {static_cast<int32_t>(x), {}};
        } else if (!draws_nothing(text[k])) {
            run.units.push_back(text[k]);
        }
    }
    if (!run.units.empty())
        runs.push_back(std::move(run));
    for (GlyphRun& each : runs)
        each.units.push_back(0);
    return runs;
}

// Renders each run with SDL_ttf and merges the pictures at their places
// (keep_more_opaque) into one picture of the format SDL_ttf renders in: the
// text colour throughout, the glyphs in its alpha. Returns null when no run
// renders.
static SDL_Surface* draw_runs(const std::vector<GlyphRun>& runs)
{
    std::vector<std::pair<int32_t, SDL_Surface*>> pictures;
    int32_t width = 0, height = 0;
    for (const GlyphRun& run : runs) {
        SDL_Surface* picture = TTF_RenderUNICODE_Blended(font, run.units.data(), TEXT_COLOUR);
        if (picture == nullptr)
            continue;  // glyphs without width
        // SDL_ttf renders blended text in 32-bit pixels of one layout; a
        // picture of any other could not be merged pixel by pixel.
        const SDL_PixelFormat* format = picture->format;
        if (format->BytesPerPixel != 4 || format->Amask == 0 ||
            (!pictures.empty() && format->Amask != pictures[0].second->format->Amask)) {
            SDL_FreeSurface(picture);
            continue;
        }
        pictures.push_back({run.x, picture});
        width = std::max(width, run.x + picture->w);
        height = std::max(height, picture->h);
    }
    SDL_Surface* line = nullptr;
    if (pictures.size() == 1 && pictures[0].first == 0)
        return pictures[0].second;
    if (!pictures.empty()) {
        const SDL_PixelFormat* format = pictures[0].second->format;
        line = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, format->Rmask,
                                    format->Gmask, format->Bmask, format->Amask);
    }
    if (line != nullptr) {
        const Uint32 alpha = line->format->Amask;
        SDL_FillRect(line, nullptr,
                     SDL_MapRGBA(line->format, TEXT_COLOUR.r, TEXT_COLOUR.g, TEXT_COLOUR.b, 0));
        for (const auto& [x, picture] : pictures) {
            for (int row = 0; row < picture->h; row++) {
                const Uint32* from = reinterpret_cast<const Uint32*>(
                    static_cast<const Uint8*>(picture->pixels) + row * picture->pitch);
                Uint32* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(line->pixels) +
                                                       row * line->pitch) + x;
                keep_more_opaque(to, from, picture->w,
                                 [alpha](Uint32 pixel) { return pixel & alpha; });
            }
        }
    }
    for (const auto& each : pictures)
        SDL_FreeSurface(each.second);
    return line;
}

static SDL_Surface* render_units(uint16_t* text, int32_t length)
{
    SDL_Surface* line = nullptr;
    if (draws_as_written(text, length)) {
        uint16_t saved = text[length];
        text[length] = 0;
        line = TTF_RenderUNICODE_Blended(font, text, TEXT_COLOUR);
        text[length] = saved;
    } else {
        line = draw_runs(line_runs(text, length));
    }
    // A line of glyphs without width (a lone byte-order mark, say) cannot be
    // rendered, and one of tabs and controls has nothing to render; showing it
    // as ONE_SPACE, an empty line, keeps the rest of the chunk.
    if (line == nullptr)
        line = TTF_RenderUNICODE_Blended(font, ONE_SPACE, TEXT_COLOUR);
    return line;
}

// Finds where the line that starts at text ends. Returns how many units it
// shows (0 for an empty line) and stores in *consumed how many it takes.
// text holds at least one unit before its 0, and a font is loaded.
int32_t break_line(const uint16_t* text, int32_t* consumed)
{
    if (text[0] == LINE_BREAK) {
        // A paragraph break arrives as three line breaks after a line whose own
        // break is consumed with it; the remaining pair makes one empty line.
        // The unit after a lone break is text, and must not be swallowed.
        *consumed = text[1] == LINE_BREAK ? 2 : 1;
        return 0;
    }
    if (text[0] == FORM_FEED) {
        // The page break of old texts shows as a paragraph break: the line
        // before it ends there, and it is an empty line of its own. Mostly it
        // stands on a line of its own, whose break it takes along (with any
        // control before that break), as a line takes its own break, unless
        // that break ends the text.
        int32_t k = 1;
        while (is_invisible_control(text[k]))
            k++;
        *consumed = text[k] == LINE_BREAK && text[k + 1] != 0 ? k + 1 : k;
        return 0;
    }
    int32_t k = 0;
    int64_t width = 0;
    for (;;) {
        width += is_ordinary(text[k]) ? glyph_advance(text[k]) : unit_advance(text[k], width);
        k++;
        // Nearly every unit is a letter, a digit, a space or a mark: for the
        // unit after one, only the wrap width can end the line.
        if (is_ordinary(text[k])) {
            if (width >= WRAP_WIDTH) {
                *consumed = k;
                return k;
            }
            continue;
        }
        // Controls that take no room go with the unit before them: they never
        // end up alone on a line after a full one.
        while (is_invisible_control(text[k]))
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
        if (text[k] == FORM_FEED) {
            *consumed = k;
            return k;
        }
    }
}

// The picture of a line of length units from text; an empty line is one space.
SDL_Surface* render_span(uint16_t* text, int32_t length)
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
