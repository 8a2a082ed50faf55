// line.h - one line of a chunk, inside view/ only: where it breaks, the runs
// of glyphs it is drawn in, and its picture as SDL_ttf renders it. Every one
// of these measures a unit by the same rule (glyph advance, tab stop, or no
// room for a control), so glyphs land where the breaks were decided.
#ifndef READER_VIEW_LINE_H
#define READER_VIEW_LINE_H

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "glyphs.h"

// Finds where the line that starts at text ends. Returns how many units it
// shows (0 for an empty line) and stores in *consumed how many it takes.
// text holds at least one unit before its 0, and a font is loaded.
int32_t break_line(const uint16_t* text, int32_t* consumed);

// Whether length units of a line draw as they stand, one glyph after another,
// with no tab to place and no control to leave out.
bool draws_as_written(const uint16_t* text, int32_t length);

// Splits length units of a line into the runs that draw it, each placed where
// the tabs before it put it, controls left out. Runs with nothing to draw are
// left out.
std::vector<GlyphRun> line_runs(const uint16_t* text, int32_t length);

// The picture of a line of length units from text, as SDL_ttf renders it; an
// empty line, or one with nothing to draw, is one space. Null when SDL_ttf
// renders nothing at all. The caller frees it.
SDL_Surface* render_span(uint16_t* text, int32_t length);

#endif
