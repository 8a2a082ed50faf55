// paragraph.cpp - the paragraph reader: one run of text read forward or
// backward from a Document's stream into TextBuffer, with the file's newlines
// folded into spaces, line breaks and paragraph breaks on the way (spaces
// only in hard-wrapped files: see the Document's wrap_kind).
// Also where reading downward begins runs, found from below, so that text
// above a place is laid out as reading from the top lays it out.
// Owns TextBuffer. Bytes become units in read_char (and, for stretches of
// ordinary characters, read_plain_chars and read_plain_chars_backward);
// wrapping and rendering the text are the view's.
// Entry points: read_paragraph, read_paragraph_until, find_run_start_above,
// read_first_unit.
#include "document.h"
#include "stream.h"

#include <algorithm>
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
// holds, the unit it stopped at, and whether it ran into the file's start
// (backward) with a newline, which then belongs to the group.
struct NewlineGroup {
    int32_t size;
    uint16_t next;
    bool reached_start;
    bool cut;  // a newline at the limit ended the look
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
    return index < 0 || pending_breaks > 0 || !at_file_start(document);
}

// The unit that starts a newline in the reading direction. For CRLF files it
// is the one met first: the CR going forward, the LF going backward.
static uint16_t newline_unit(int32_t newline_kind, bool forward)
{
    if (forward)
        return newline_kind == NEWLINE_LF ? UNIT_LINE_BREAK : UNIT_CARRIAGE_RETURN;
    return newline_kind == NEWLINE_CR ? UNIT_CARRIAGE_RETURN : UNIT_LINE_BREAK;
}

static bool is_indent(uint16_t unit)
{
    return unit == UNIT_SPACE || unit == UNIT_TAB;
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
// the first unit after them, to be read again by the run. Going forward, a
// group that runs into the end of the file leaves the stream at its last
// newline instead, which the run then reads again as a single newline; going
// backward, a group that runs into the file's start takes its first newline
// in (reached_start), as the group a run read downward from there would be.
// No newline at or past limit joins the group: the unit there is only looked
// at, as the follower.
static NewlineGroup measure_newline_group(Document* document, int32_t direction,
                                          uint16_t newline, bool paired, StreamPos limit)
{
    NewlineGroup group = {1, UNIT_END, false, false};
    StreamPos before_step = 0;
    int32_t code = READ_OK;
    do {
        before_step = stream_tell(document);
        group.next = UNIT_END;  // not a newline, should the read deliver nothing
        code = read_char(document, &group.next, direction);
        if (group.next == newline) {
            if (before_step >= limit) {
                group.next = UNIT_END;  // past the limit: the group ends here
                group.cut = true;
                break;
            }
            ++group.size;
            if (paired)
                code = skip_partner(document, direction);
        }
    } while (group.next == newline && code == READ_OK);
    if (direction == DIRECTION_BACKWARD && group.next == newline && code == READ_AT_START) {
        group.reached_start = true;
        return group;
    }
    stream_seek(document, before_step);
    return group;
}

// ---- Newlines read backward in the sense of reading downward ---------------
// Reading downward decides where runs end and how a single newline folds;
// these walks find out from a little text before a position what reading
// downward would have made of it. A newline here is what a forward run takes
// for one: the CR (CR files, and files whose convention is unknown), the LF
// (LF files), a CR and the unit after it (CRLF files; only a CR that follows
// another CR can be told from its partner by reading downward alone).

struct Token {
    uint16_t unit;
    bool newline;
    StreamPos pos;  // first byte
};

struct BackwardTokens {
    Document* document;
    uint16_t newline;  // forward newline unit
    bool paired;
    bool done;         // the file's first character has been handed out
    bool failed;
};

static BackwardTokens backward_tokens(Document* document)
{
    const bool paired = document->newline_kind == NEWLINE_CRLF;
    return {document, newline_unit(document->newline_kind, true), paired, false, false};
}

// The character or newline that ends at the stream position (the stream
// stands on its last character), and the stream moved to the one before it.
static bool next_token_back(BackwardTokens* tokens, Token* out)
{
    if (tokens->done)
        return false;
    out->pos = stream_tell(tokens->document);
    out->unit = UNIT_END;
    int32_t code = read_char(tokens->document, &out->unit, DIRECTION_BACKWARD);
    if (code == READ_ERROR) {
        tokens->done = tokens->failed = true;
        return false;
    }
    if (code == READ_AT_START)
        tokens->done = true;
    out->newline = !tokens->paired && out->unit == tokens->newline;
    // Reading downward, a CR takes the unit after it along as its partner,
    // whatever that unit is.
    if (tokens->paired && !tokens->done) {
        const StreamPos before = stream_tell(tokens->document);
        uint16_t unit = UNIT_END;
        code = read_char(tokens->document, &unit, DIRECTION_BACKWARD);
        if (code != READ_ERROR && unit == UNIT_CARRIAGE_RETURN) {
            out->newline = true;
            out->pos = before;
            tokens->done = code == READ_AT_START;
        } else {
            stream_seek(tokens->document, before);
        }
    }
    return true;
}

// Moves the stream onto the character before pos (pos > 0) and returns the
// character at pos, or UNIT_END at the end of the file.
static uint16_t step_before(Document* document, StreamPos pos)
{
    const bool has_char = stream_has_byte_at(document, pos);
    stream_seek(document, pos);
    uint16_t unit = UNIT_END;
    read_char(document, &unit, DIRECTION_BACKWARD);
    return has_char ? unit : UNIT_END;
}

// The line counter a forward run has at pos when reading downward reaches
// pos inside a run: the units since the last newline group, the folded
// newline's own slot included, or since the start of the line when a
// newline was dropped before it (an indented line starts a run) or the line
// is the file's first. Only the JOIN_LINE_UNITS units the fold looks at are
// read; more count as that many. The stream is left where it was.
static int32_t line_units_before(Document* document, StreamPos pos)
{
    if (pos <= 0)
        return 0;
    const StreamPos saved = stream_tell(document);
    uint16_t first_of_line = step_before(document, pos);
    BackwardTokens tokens = backward_tokens(document);
    int32_t units = 0;
    Token token;
    int32_t result = -1;
    while (units < JOIN_LINE_UNITS && next_token_back(&tokens, &token)) {
        if (!token.newline) {
            first_of_line = token.unit;
            ++units;
            continue;
        }
        // A single newline before an indented line is dropped, not folded.
        Token before;
        const bool single = !next_token_back(&tokens, &before) || !before.newline;
        result = single && is_indent(first_of_line) ? units : units + 1;
        break;
    }
    if (result < 0)
        result = units;
    stream_seek(document, saved);
    return result;
}

// Whether reading forward from `from`, a character start, meets a newline
// that ends just at `boundary` and ends a run there: one after another
// newline (a paragraph break), or one before an indented line. Text whose
// characters divide otherwise read backward than read forward (broken UTF-8,
// a lone CR taking the unit after it along) may show a newline going
// backward that reading downward does not see.
static bool run_ends_at(Document* document, StreamPos from, StreamPos boundary)
{
    const bool paired = document->newline_kind == NEWLINE_CRLF;
    const uint16_t newline = newline_unit(document->newline_kind, true);
    if (stream_seek(document, from) != 0)
        return false;
    bool before_last = false, last = false;
    StreamPos at = from;
    while (at < boundary) {
        uint16_t unit = UNIT_END;
        int32_t code = read_char(document, &unit, DIRECTION_FORWARD);
        if (code == READ_ERROR)
            return false;
        const bool is_newline = unit == newline;
        if (is_newline && paired && code == READ_OK)
            code = skip_partner(document, DIRECTION_FORWARD);
        before_last = last;
        last = is_newline;
        at = stream_tell(document);
        if (code != READ_OK && at < boundary)
            return false;
    }
    if (at != boundary || !last)
        return false;
    if (before_last)
        return true;
    uint16_t follower = UNIT_END;
    return read_char(document, &follower, DIRECTION_FORWARD) != READ_ERROR && is_indent(follower);
}

// Whether seen[later] (an index into a list of tokens in reverse file order)
// looks like the start of a run read backward: the token before it in the
// file a newline that ends a run, a newline group of two or more (a
// paragraph break) or a single newline before an indented line.
static bool looks_like_run_start(const Token* seen, int32_t held, int32_t later)
{
    if (later < 1 || later >= held || seen[later].newline || !seen[later - 1].newline)
        return false;
    const bool group = later >= 2 && seen[later - 2].newline;
    return group || (is_indent(seen[later].unit) && seen[later - 1].pos > 0);
}

StreamPos find_run_start_above(Document* document, StreamPos pos, int32_t reach)
{
    if (document == nullptr || pos <= 0)
        return -1;
    step_before(document, pos);
    BackwardTokens tokens = backward_tokens(document);
    // The last tokens read, the latest in the file first. A candidate is
    // confirmed by reading forward from three tokens before its newline,
    // where the two readings divide the text alike again.
    enum { KEPT = 6, CANDIDATE = KEPT - 1 };
    Token seen[KEPT] = {};
    int32_t held = 0;
    for (int32_t read = 0;; ++read) {
        Token earlier;
        if (!next_token_back(&tokens, &earlier))
            break;
        for (int i = KEPT - 1; i > 0; --i)
            seen[i] = seen[i - 1];
        seen[0] = earlier;
        held = held < KEPT ? held + 1 : KEPT;
        if (held == KEPT && looks_like_run_start(seen, held, CANDIDATE)) {
            const StreamPos resume = stream_tell(document);
            const bool confirmed = run_ends_at(document, seen[0].pos, seen[CANDIDATE].pos);
            stream_seek(document, resume);
            if (confirmed)
                return seen[CANDIDATE].pos;
        }
        if (read >= reach)
            return -1;
    }
    if (tokens.failed)
        return -1;
    // At the file's start: the candidates not looked at yet, confirmed from
    // the start. A newline and an indent that begin the file make its first
    // run store nothing, and the run after it begins a block that starts at
    // 0 all the same.
    for (int32_t later = std::min<int32_t>(held - 1, CANDIDATE - 1); later >= 1; --later)
        if (looks_like_run_start(seen, held, later) && run_ends_at(document, 0, seen[later].pos))
            return seen[later].pos;
    return 0;
}

// At the end of a forward run that filled the buffer: a single newline next,
// before an indented line, would be dropped by the run after; it is taken
// here instead, so that the next run begins at the indent, where a run
// always begins when reading comes to an indented line.
static void take_dropped_newline(Document* document, uint16_t newline, bool paired,
                                 StreamPos limit)
{
    const StreamPos at = stream_tell(document);
    if (at >= limit)
        return;
    uint16_t unit = UNIT_END;
    int32_t code = read_char(document, &unit, DIRECTION_FORWARD);
    if (unit == newline && paired && code == READ_OK)
        code = skip_partner(document, DIRECTION_FORWARD);
    if (unit == newline && code == READ_OK) {
        NewlineGroup group = measure_newline_group(document, DIRECTION_FORWARD, newline, paired, limit);
        if (group.size == 1 && is_indent(group.next))
            return;
    }
    stream_seek(document, at);
}

// The character just after the newline that ends at the stream position,
// read ahead without moving the stream; UNIT_END at the end of the file.
static uint16_t follower_of_newline_at(Document* document, StreamPos newline_pos)
{
    const StreamPos saved = stream_tell(document);
    const StreamPos after = character_end(document, newline_pos);
    uint16_t unit = UNIT_END;
    if (after >= 0 && stream_has_byte_at(document, after)) {
        stream_seek(document, after);
        read_char(document, &unit, DIRECTION_FORWARD);
    }
    stream_seek(document, saved);
    return unit;
}

// ---- One run ----------------------------------------------------------------
// read_run drives these: begin_run sets a run up, then each turn of its loop
// either ends the run, stores a pending line break, or reads one unit, which
// store_char or take_newline handles; run_text hands the text out.

// One run being read, in either direction.
struct Run {
    Document* document;
    uint16_t* buffer;
    StreamPos limit;     // forward only: no character at or past it is read
    bool forward;
    bool paired;         // CRLF: a newline unit brings its partner along
    bool joins_lines;    // a single newline after a long line becomes a space
    uint16_t newline;    // the newline unit met first in the reading direction
    int32_t step;
    int32_t first_index;
    // The next slot to store into; at the end, one slot past the text in the
    // reading direction.
    int32_t index;
    // Forward: units since the last newline group, as reading downward
    // counts them wherever the run began. Backward: units read since the
    // newline whose fold waits for the length of the line before it.
    int32_t line_units;
    int32_t fold_slot;       // backward: the single newline waiting to fold
    StreamPos line_start;    // backward: the first character read of that line
    int32_t pending_breaks;
    bool end_after_breaks;   // a paragraph break ends the run
    int32_t code;            // what the run returns
    int32_t final_code;      // the code once the pending breaks are stored
};

enum class Step { GO_ON, STOP };

// Sets a run up at the stream's position. False, with run->code set, when
// there is nothing to read that way.
static bool begin_run(Run* run, Document* document, int32_t direction, uint16_t* buffer,
                      StreamPos limit)
{
    assert(direction == DIRECTION_FORWARD || direction == DIRECTION_BACKWARD);
    const bool forward = direction == DIRECTION_FORWARD;
    run->document = document;
    run->buffer = buffer;
    run->limit = limit;
    run->forward = forward;
    run->paired = document->newline_kind == NEWLINE_CRLF;
    // A file of one paragraph per line keeps every line break; the length
    // rule is for hard-wrapped prose only.
    run->joins_lines = document->wrap_kind != WRAP_PARAGRAPH_LINES;
    run->newline = newline_unit(document->newline_kind, forward);
    run->fold_slot = -1;
    run->line_start = 0;
    run->pending_breaks = 0;
    run->end_after_breaks = false;
    run->code = READ_OK;
    run->final_code = READ_OK;
    if (forward) {
        // The test read_char makes after each unit, so a run meets the end
        // here exactly when the run before it got the file's last unit with
        // READ_AT_END (a unit cut short by the end is still delivered, so "no
        // byte left" and "no unit left" are the same). A failed look is left
        // for read_char to report as READ_ERROR.
        if (stream_at_end(document)) {
            run->code = READ_AT_END;
            return false;
        }
        run->index = 0;
        run->step = 1;
        run->line_units = line_units_before(document, stream_tell(document));
    } else {
        if (at_file_start(document)) {
            run->code = READ_AT_START;
            return false;
        }
        buffer[TEXT_BUFFER_UNITS - 1] = UNIT_END;
        run->index = BACKWARD_FIRST_INDEX;
        run->step = -1;
        run->line_units = 0;
    }
    run->first_index = run->index;
    return true;
}

// Backward: folds the waiting newline by units, the length of the line
// before it as reading downward counts it.
static void fold_waiting_newline(Run* run, int32_t units)
{
    if (run->fold_slot >= 0)
        run->buffer[run->fold_slot] =
            run->joins_lines && units >= JOIN_LINE_UNITS ? UNIT_SPACE : UNIT_LINE_BREAK;
    run->fold_slot = -1;
}

// Every store, pending line breaks included, comes after this test; breaks
// still pending when the buffer fills are dropped.
static bool run_is_full(const Run* run)
{
    return run->forward ? run->index > FORWARD_LAST_INDEX
                        : backward_full(run->document, run->index, run->pending_breaks);
}

static void end_full_run(Run* run)
{
    if (run->forward && run->pending_breaks == 0)
        take_dropped_newline(run->document, run->newline, run->paired, run->limit);
    run->code = READ_OK;
    if (!run->forward)
        fold_waiting_newline(run, run->line_units + line_units_before(run->document, run->line_start));
}

static void store_pending_break(Run* run)
{
    run->buffer[run->index] = UNIT_LINE_BREAK;
    --run->pending_breaks;
    run->index += run->step;
}

// A character other than a newline, just read into the run's slot.
static Step store_char(Run* run, StreamPos unit_pos)
{
    // A 0 unit ends the text for everyone downstream, so a NUL in the file
    // would hide the rest of the run from the screen while the block still
    // claims to cover it.
    if (run->buffer[run->index] == UNIT_END)
        run->buffer[run->index] = UNIT_REPLACEMENT;
    ++run->line_units;
    run->line_start = unit_pos;
    run->index += run->step;
    if (run->code != READ_OK) {
        fold_waiting_newline(run, run->line_units);  // backward: the line is the file's first
        return Step::STOP;
    }
    return Step::GO_ON;
}

// What a single newline (no other newline beside it) became.
enum class SingleNewline { STORED, SKIPPED, ENDS_RUN };

static SingleNewline take_single_newline(Run* run, const NewlineGroup& group, StreamPos unit_pos)
{
    // The follower is the character after the newline in file order; going
    // backward it is already stored, or is looked up when the newline is the
    // run's first unit.
    uint16_t follower = group.next;
    if (!run->forward)
        follower = run->index == run->first_index ? follower_of_newline_at(run->document, unit_pos)
                                                  : run->buffer[run->index + 1];
    if (is_indent(follower)) {
        // An indented line begins: the newline belongs to neither line.
        // Forward it ends the run; read backward it is left for the run
        // above, which starts by passing over it.
        if (run->forward)
            return SingleNewline::ENDS_RUN;
        if (run->index != run->first_index) {
            fold_waiting_newline(run, run->line_units);
            // At the file's start the newline stays in this run, as the
            // first run read downward takes it.
            if (run->code == READ_OK)
                stream_seek(run->document, unit_pos);
            return SingleNewline::ENDS_RUN;
        }
        return run->code == READ_OK ? SingleNewline::SKIPPED : SingleNewline::ENDS_RUN;
    }
    if (run->forward) {
        run->buffer[run->index] =
            run->joins_lines && run->line_units >= JOIN_LINE_UNITS ? UNIT_SPACE : UNIT_LINE_BREAK;
    } else {
        fold_waiting_newline(run, run->line_units + 1);
        run->buffer[run->index] = UNIT_LINE_BREAK;  // until the line before it is read
        run->fold_slot = run->index;
    }
    return SingleNewline::STORED;
}

// A paragraph break ends a run: going forward after its line breaks, when
// text follows it; going backward before it, once the run holds text,
// leaving the stream on its last newline for the run above, which it ends.
// False when the run ends here.
static bool take_paragraph_break(Run* run, const NewlineGroup& group, StreamPos unit_pos)
{
    if (!run->forward) {
        fold_waiting_newline(run, run->line_units + 1);
        if (run->index != run->first_index) {
            stream_seek(run->document, unit_pos);
            run->code = READ_OK;
            return false;
        }
    }
    run->buffer[run->index] = UNIT_LINE_BREAK;
    run->pending_breaks = PARAGRAPH_BREAK_UNITS - 1;
    if (run->forward && group.next != run->newline && !group.cut && run->code == READ_OK)
        run->end_after_breaks = true;
    if (group.reached_start) {
        run->end_after_breaks = true;
        run->final_code = READ_AT_START;
    }
    return true;
}

// A newline, just read into the run's slot, and the newlines beside it.
static Step take_newline(Run* run, StreamPos unit_pos)
{
    const int32_t direction = run->forward ? DIRECTION_FORWARD : DIRECTION_BACKWARD;
    if (run->paired)
        run->code = skip_partner(run->document, direction);
    // Without a look-ahead (the newline ends the file, or the stream failed)
    // the newline stands in for the follower: it is no space.
    NewlineGroup group = {1, run->newline, false, false};
    if (run->code == READ_OK)
        group = measure_newline_group(run->document, direction, run->newline, run->paired,
                                      run->forward ? run->limit : NO_READ_LIMIT);
    if (group.size == 1) {
        const SingleNewline taken = take_single_newline(run, group, unit_pos);
        if (taken == SingleNewline::ENDS_RUN)
            return Step::STOP;
        if (taken == SingleNewline::SKIPPED)
            return Step::GO_ON;
    } else if (!take_paragraph_break(run, group, unit_pos)) {
        return Step::STOP;
    }
    // Forward, the folded newline's slot opens the next line; backward the
    // count starts again for the line before it.
    run->line_units = run->forward ? 1 : 0;
    run->line_start = unit_pos;
    run->index += run->step;
    if (run->code != READ_OK) {
        fold_waiting_newline(run, 0);
        return Step::STOP;
    }
    return Step::GO_ON;
}

// Forward: stores the ordinary characters that come next in one go (the
// same units, counted as store_char counts them). False when the run filled.
static bool store_plain_stretch(Run* run)
{
    const int32_t room = FORWARD_LAST_INDEX + 1 - run->index;
    const int32_t stored = read_plain_chars(run->document, &run->buffer[run->index], room,
                                            run->newline, run->limit);
    run->index += stored;
    run->line_units += stored;
    return run->index <= FORWARD_LAST_INDEX;
}

// Backward: the same.
// Each unit is one store_char would make and go on from (the stretch stops
// before a newline, a 0 and the file's first character), so a newline
// waiting to fold waits on, counting them. False when the run filled.
static bool store_plain_stretch_backward(Run* run)
{
    // At index 0 only the file's first character is left, and read_char
    // reads that.
    if (run->index < BACKWARD_LAST_INDEX)
        return true;
    const int32_t room = run->index - BACKWARD_LAST_INDEX + 1;
    const int32_t stored = read_plain_chars_backward(run->document, &run->buffer[run->index], room,
                                                     run->newline, &run->line_start);
    run->index -= stored;
    run->line_units += stored;
    return run->index >= BACKWARD_LAST_INDEX;
}

// Reads the next unit into the run's slot and hands it on.
static Step read_next_unit(Run* run)
{
    if (run->forward ? !store_plain_stretch(run) : !store_plain_stretch_backward(run))
        return Step::GO_ON;  // full: the loop ends the run
    const StreamPos unit_pos =
        run->forward && run->limit == NO_READ_LIMIT ? 0 : stream_tell(run->document);
    if (run->forward && unit_pos >= run->limit) {
        run->code = READ_OK;
        return Step::STOP;
    }
    uint16_t* slot = &run->buffer[run->index];
    run->code = read_char(run->document, slot, run->forward ? DIRECTION_FORWARD : DIRECTION_BACKWARD);
    if (run->code == READ_ERROR) {
        fold_waiting_newline(run, run->line_units);
        return Step::STOP;
    }
    return *slot == run->newline ? take_newline(run, unit_pos) : store_char(run, unit_pos);
}

// The run's text, ended by a 0, or null when it holds none.
static uint16_t* run_text(Run* run)
{
    if (!run->forward)
        return run->index == BACKWARD_FIRST_INDEX ? nullptr : run->buffer + run->index + 1;
    if (run->index == 0)
        return nullptr;
    run->buffer[run->index] = UNIT_END;
    return run->buffer;
}

// One run either way. limit bounds forward runs only.
static int32_t read_run(Document* document, int32_t direction, uint16_t* buffer,
                        uint16_t** text, StreamPos limit)
{
    Run run;
    if (!begin_run(&run, document, direction, buffer, limit)) {
        *text = nullptr;
        return run.code;
    }
    for (;;) {
        if (run.end_after_breaks && run.pending_breaks == 0) {
            run.code = run.final_code;
            break;
        }
        if (run_is_full(&run)) {
            end_full_run(&run);
            break;
        }
        if (run.pending_breaks > 0) {
            store_pending_break(&run);
            continue;
        }
        if (read_next_unit(&run) == Step::STOP)
            break;
    }
    *text = run_text(&run);
    return run.code;
}

int32_t read_paragraph(Document* document, int32_t direction, uint16_t* buffer,
                       uint16_t** text)
{
    return read_run(document, direction, buffer, text, NO_READ_LIMIT);
}

int32_t read_paragraph_until(Document* document, uint16_t* buffer, uint16_t** text,
                             StreamPos limit)
{
    return read_run(document, DIRECTION_FORWARD, buffer, text, limit);
}

int32_t read_first_unit(Document* document, uint16_t* unit)
{
    if (stream_seek(document, 0) != 0 ||
        read_char(document, unit, DIRECTION_FORWARD) == READ_ERROR)
        return READ_ERROR;
    if (*unit == UNIT_LINE_BREAK || *unit == UNIT_CARRIAGE_RETURN)
        *unit = UNIT_LINE_BREAK;
    else if (*unit == UNIT_END)
        *unit = UNIT_REPLACEMENT;
    return READ_OK;
}
