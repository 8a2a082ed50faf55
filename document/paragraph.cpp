// paragraph.cpp - the paragraph reader: one run of text read forward or
// backward from a Document's stream into TextBuffer, with the file's newlines
// folded into spaces, line breaks and paragraph breaks on the way (spaces
// only in hard-wrapped files: see the Document's wrap_kind).
// Owns TextBuffer. Bytes become units in read_char; wrapping and rendering
// the text are the view's.
// Entry points: read_paragraph, read_first_unit.
#include "document.h"
#include "stream.h"

#include <cassert>

uint16_t TextBuffer[TEXT_BUFFER_UNITS];

static constexpr uint16_t UNIT_END = 0;
static constexpr uint16_t UNIT_TAB = 9;
static constexpr uint16_t UNIT_LINE_BREAK = 10;
static constexpr uint16_t UNIT_CARRIAGE_RETURN = 13;
static constexpr uint16_t UNIT_SPACE = 32;
static constexpr uint16_t UNIT_REPLACEMENT = 0xFFFD;

// Hard-wrapped prose has lines of far more than 20 characters, while headings,
// verse and lists of short items rarely reach it: a single newline after a
// line this long joins the lines with a space, after a shorter one it stays.
static constexpr int32_t JOIN_LINE_UNITS = 20;
// A blank line, or several, becomes this many line breaks.
static constexpr int32_t PARAGRAPH_BREAK_UNITS = 3;

// Forward runs store at indices 0..2045 and end the text with a 0 at most at
// 2046. Backward runs keep 2047 for the 0 and store from 2046 down to 1, and
// into 0 only the file's first character (see backward_full). Both hold 2046
// units, so the runs read upward from a block's start divide the text above
// exactly as the runs read downward from the file's start did: paging back to
// the top builds the same blocks, and shows the same screen, as a fresh start.
static constexpr int32_t FORWARD_LAST_INDEX = TEXT_BUFFER_UNITS - 3;
static constexpr int32_t BACKWARD_FIRST_INDEX = TEXT_BUFFER_UNITS - 2;
static constexpr int32_t BACKWARD_LAST_INDEX = 1;

// What the look-ahead found after a newline: how many newlines the group
// holds, and the unit it stopped at.
struct NewlineGroup {
    int32_t size;
    uint16_t next;
};

// Whether a backward run has no room left at index. A run read upward that
// stops one character short of the file's start would leave that character
// to come alone, as a block and a screen line of its own. So when it is all
// that is left, index 0 takes it too (but no break still pending, which
// would need more room).
static bool backward_full(Document* document, int32_t index, int32_t pending_breaks)
{
    if (index >= BACKWARD_LAST_INDEX)
        return false;
    return index < 0 || pending_breaks > 0 || !at_file_start(document->stream);
}

// The unit that starts a newline in the reading direction. For CRLF files it
// is the one met first: the CR going forward, the LF going backward.
static uint16_t newline_unit(int32_t newline_kind, bool forward)
{
    if (forward)
        return newline_kind == NEWLINE_LF ? UNIT_LINE_BREAK : UNIT_CARRIAGE_RETURN;
    return newline_kind == NEWLINE_CR ? UNIT_CARRIAGE_RETURN : UNIT_LINE_BREAK;
}

// Reads past the second unit of a CR LF pair without looking at it, so a lone
// CR inside a CRLF file takes the character after it along. Returns the code
// of that read.
static int32_t skip_partner(Document* document, int32_t direction)
{
    uint16_t partner = 0;
    return read_char(document, &partner, direction);
}

// Counts the newlines that follow the one just read and leaves the stream at
// the first unit after them, to be read again by the run. When the group runs
// into the end or start of the file, the stream is left at its last newline
// instead, which the run then reads again as a single newline.
static NewlineGroup measure_newline_group(Document* document, int32_t direction,
                                          uint16_t newline, bool paired)
{
    NewlineGroup group = {1, UNIT_END};
    StreamPos before_step = 0;
    int32_t code = READ_OK;
    do {
        before_step = stream_tell(document->stream);
        group.next = UNIT_END;  // not a newline, should the read deliver nothing
        code = read_char(document, &group.next, direction);
        if (group.next == newline) {
            ++group.size;
            if (paired)
                code = skip_partner(document, direction);
        }
    } while (group.next == newline && code == READ_OK);
    stream_seek(document->stream, before_step);
    return group;
}

int32_t read_paragraph(Document* document, int32_t direction, uint16_t* buffer,
                       uint16_t** text)
{
    assert(direction == DIRECTION_FORWARD || direction == DIRECTION_BACKWARD);
    const bool forward = direction == DIRECTION_FORWARD;
    const bool paired = document->newline_kind == NEWLINE_CRLF;
    const uint16_t newline = newline_unit(document->newline_kind, forward);
    // A file of one paragraph per line keeps every line break; the length
    // rule below is for hard-wrapped prose only. Without it both directions
    // fold alike, as the line counter is all that differs between them.
    const bool joins_lines = document->wrap_kind != WRAP_PARAGRAPH_LINES;

    int32_t index = 0;
    int32_t step = 1;
    if (forward) {
        // The test read_char makes after each unit, so a run meets the end
        // here exactly when the run before it got the file's last unit with
        // READ_AT_END (a unit cut short by the end is still delivered, so "no
        // byte left" and "no unit left" are the same). A failed look is left
        // for read_char to report as READ_ERROR.
        if (stream_at_end(document->stream)) {
            *text = nullptr;
            return READ_AT_END;
        }
    } else {
        if (at_file_start(document->stream)) {
            *text = nullptr;
            return READ_AT_START;
        }
        buffer[TEXT_BUFFER_UNITS - 1] = UNIT_END;
        index = BACKWARD_FIRST_INDEX;
        step = -1;
    }

    // The end index is one slot past the text in the reading direction.
    int32_t end = index;
    int32_t line_units = 0;   // units stored since the last newline group
    int32_t pending_breaks = 0;
    int32_t code = READ_OK;
    for (;;) {
        end = index;
        // Every store, pending line breaks included, comes after this test;
        // breaks still pending when the buffer fills are dropped.
        if (forward ? index > FORWARD_LAST_INDEX
                    : backward_full(document, index, pending_breaks)) {
            code = READ_OK;
            break;
        }
        if (pending_breaks > 0) {
            buffer[index] = UNIT_LINE_BREAK;
            --pending_breaks;
            index += step;
            continue;
        }

        code = read_char(document, &buffer[index], direction);
        if (code == READ_ERROR)
            break;
        if (buffer[index] != newline) {
            // A 0 unit ends the text for everyone downstream, so a NUL in the
            // file would hide the rest of the run from the screen while the
            // block still claims to cover it.
            if (buffer[index] == UNIT_END)
                buffer[index] = UNIT_REPLACEMENT;
            ++line_units;
            index += step;
            end = index;
            if (code != READ_OK)
                break;
            continue;
        }

        if (paired)
            code = skip_partner(document, direction);
        // Without a look-ahead (the newline ends the file, or the stream
        // failed) the newline stands in for the follower: it is no space.
        NewlineGroup group = {1, newline};
        if (code == READ_OK)
            group = measure_newline_group(document, direction, newline, paired);

        if (group.size == 1) {
            // The follower is the character after the newline in file order;
            // going backward it is already stored (the 0 at the top of the
            // buffer when the newline is the run's first unit).
            const uint16_t follower = forward ? group.next : buffer[index + 1];
            // Paragraphs are indented with spaces or with tabs.
            if (follower == UNIT_SPACE || follower == UNIT_TAB)
                break;  // an indented line begins: the newline stays out of the text
            // A newline that starts the file has no line before it to join,
            // as a forward run from offset 0 finds: read backward, it stays a
            // break too, so the top of the file looks the same either way.
            const bool starts_file = !forward && code == READ_AT_START;
            buffer[index] = joins_lines && line_units >= JOIN_LINE_UNITS && !starts_file
                                ? UNIT_SPACE
                                : UNIT_LINE_BREAK;
        } else {
            buffer[index] = UNIT_LINE_BREAK;
            pending_breaks = PARAGRAPH_BREAK_UNITS - 1;
        }
        line_units = 1;  // the folded newline's slot opens the next line
        index += step;
        end = index;
        if (code != READ_OK)
            break;
    }

    if (forward) {
        if (end == 0) {
            *text = nullptr;
        } else {
            buffer[end] = UNIT_END;
            *text = buffer;
        }
    } else {
        *text = end == BACKWARD_FIRST_INDEX ? nullptr : buffer + end + 1;
    }
    return code;
}

int32_t read_first_unit(Document* document, uint16_t* unit)
{
    if (stream_seek(document->stream, 0) != 0 ||
        read_char(document, unit, DIRECTION_FORWARD) == READ_ERROR)
        return READ_ERROR;
    if (*unit == UNIT_LINE_BREAK || *unit == UNIT_CARRIAGE_RETURN)
        *unit = UNIT_LINE_BREAK;
    else if (*unit == UNIT_END)
        *unit = UNIT_REPLACEMENT;
    return READ_OK;
}
