// wrap.cpp - whether a text is hard-wrapped or holds one paragraph per line,
// decided once at opening from the first WRAP_SAMPLE_BYTES of the file. The
// paragraph reader folds single newlines by the answer; decoding proper is
// decode.cpp's, and only line lengths are needed here, so characters are
// counted where they start instead of being decoded.
// Entry point: detect_wrap_kind.
//
// The rule: a text holds one paragraph per line when the sample has at least
// two lines longer than 100 characters and such lines hold at least a quarter
// of its characters; else, and when it is too short to show two, it is
// hard-wrapped.
//
// Why these numbers: hard-wrapping tools break lines at 60 to 80 columns, so
// hard-wrapped prose, indented or not, and verse have no line past 100. A
// book with a paragraph per line has narration of several hundred characters
// a line between dialogue, headings and verse of 20 to 80, and its long lines
// hold most of its characters even where dialogue runs thick, since its short
// lines are short. In the texts of both kinds made for the tests
// (tests/support/prose.h), long lines hold 78 to 100 per cent of the
// characters of every text of a paragraph per line (after a title page and
// contents too), none of any hard-wrapped text, and 5 to 10 per cent of one
// with a long heading, a table row and two paragraphs left unwrapped; a
// quarter lies well between. One long line alone says nothing: a short note
// may be one.
// 16 KiB holds some eight thousand Russian characters in UTF-8, tens of
// paragraphs past a title page, and lies in the window the encoding sample
// already loaded.
#include "boundary.h"
#include "document.h"
#include "encodings.h"
#include "stream.h"

#include <cstring>

enum {
    LONG_LINE_CHARACTERS = 100,  // past what hard-wrapping tools use
    LONG_LINES_AT_LEAST = 2,
    LONG_SHARE_DIVISOR = 4       // long lines hold at least 1/4 of the characters
};

struct LineTally {
    int64_t characters;       // in every line, newlines left out
    int64_t long_characters;  // in the lines longer than LONG_LINE_CHARACTERS
    int32_t long_lines;
};

// How the sample's bytes make units and characters. Opening reads every
// byte of the sample here, so lines are found with memchr and characters
// counted a word at a time rather than decoded one by one: the whole look
// costs about as much as decoding a few hundred characters would.
struct SampleShape {
    size_t width;     // bytes per unit: 1, 2 (UTF-16) or 4 (UTF-32)
    bool big_endian;  // units store their high byte first
    bool utf8;        // a continuation byte (10xxxxxx) starts no character
    uint8_t line_end; // the newline unit that ends a line: LF, or CR in CR files
};

static void count_line(LineTally* tally, int64_t characters)
{
    tally->characters += characters;
    if (characters > LONG_LINE_CHARACTERS) {
        tally->long_characters += characters;
        tally->long_lines++;
    }
}

// The unit at at: only whether it is CR, LF or something else matters.
static uint32_t unit_at(const SampleShape& shape, const uint8_t* at)
{
    if (shape.width == 1)
        return *at;
    uint32_t unit = 0;
    for (size_t i = 0; i < shape.width; i++)
        unit = unit << 8 | at[shape.big_endian ? i : shape.width - 1 - i];
    return unit;
}

// The first unit of [from, end) that is the line end, or end. The newline's
// byte is searched for and taken where it is a whole unit's low byte.
static const uint8_t* find_line_end(const SampleShape& shape, const uint8_t* from,
                                    const uint8_t* end)
{
    const size_t low = shape.big_endian ? shape.width - 1 : 0;
    for (const uint8_t* at = from + low; at < end;) {
        const uint8_t* found = static_cast<const uint8_t*>(memchr(at, shape.line_end, end - at));
        if (found == nullptr)
            return end;
        const uint8_t* unit = found - low;
        if ((unit - from) % shape.width == 0 && unit_at(shape, unit) == shape.line_end)
            return unit;
        at = found + 1;
    }
    return end;
}

// Counts the bytes of [from, to) that start a UTF-8 character. A byte
// 10xxxxxx has bit 7 set and bit 6 clear, which one mask finds in all eight
// bytes of a word; the per-byte counts stay below 256 for 31 words.
static int64_t utf8_characters(const uint8_t* from, const uint8_t* to)
{
    const uint64_t ones = 0x0101010101010101ull;
    const int64_t bytes = to - from;
    int64_t continuation = 0;
    for (size_t words = static_cast<size_t>(bytes) / 8; words > 0;) {
        const size_t batch = words < 31 ? words : 31;
        uint64_t counts = 0;
        for (const uint8_t* stop = from + 8 * batch; from < stop; from += 8) {
            uint64_t word;
            memcpy(&word, from, 8);
            counts += ((word & ~(word << 1)) >> 7) & ones;
        }
        continuation += static_cast<int64_t>((counts * ones) >> 56);
        words -= batch;
    }
    for (; from < to; from++)
        continuation += is_utf8_continuation(*from);
    return bytes - continuation;
}

static bool is_newline(uint32_t unit)
{
    return unit == '\r' || unit == '\n';
}

// Characters of the line [from, to), its line end left out. The other unit
// of a CR LF or LF CR pair stands at the line's start or end and is no
// character either.
static int64_t line_characters(const SampleShape& shape, const uint8_t* from, const uint8_t* to)
{
    if (to - from >= static_cast<ptrdiff_t>(shape.width) && is_newline(unit_at(shape, from)))
        from += shape.width;
    if (to - from >= static_cast<ptrdiff_t>(shape.width) &&
        is_newline(unit_at(shape, to - shape.width)))
        to -= shape.width;
    if (shape.utf8)
        return utf8_characters(from, to);
    // A character above U+FFFF counts as two in UTF-16; it changes no answer.
    return (to - from) / static_cast<ptrdiff_t>(shape.width);
}

static void tally_lines(LineTally* tally, const SampleShape& shape, const uint8_t* bytes,
                        size_t length)
{
    const uint8_t* end = bytes + (length - length % shape.width);
    const uint8_t* from = bytes;
    while (from < end) {
        const uint8_t* stop = find_line_end(shape, from, end);
        count_line(tally, line_characters(shape, from, stop));
        from = stop == end ? end : stop + shape.width;
    }
}

int32_t detect_wrap_kind(Document* document)
{
    // Without newlines there is nothing to fold either way.
    if (document->newline_kind == NEWLINE_UNKNOWN)
        return WRAP_HARD;
    // Seen where the window holds it; only other streams copy it here.
    uint8_t scratch[WRAP_SAMPLE_BYTES];
    size_t length = 0;
    const uint8_t* sample = stream_span_at(document, 0, sizeof scratch, scratch, &length);
    // A file that cannot be read shows no lines: hard-wrapped, as ever.
    if (sample == nullptr)
        return WRAP_HARD;

    // CRLF lines end at their LF.
    // UTF-8 is looked at a byte at a time.
    const size_t unit_bytes = fixed_character_bytes(document->encoding_kind);
    SampleShape shape = {unit_bytes > 0 ? unit_bytes : 1, document->file_big_endian != 0,
                         document->encoding_kind == ENCODING_UTF8,
                         static_cast<uint8_t>(document->newline_kind == NEWLINE_CR ? '\r' : '\n')};
    LineTally tally = {0, 0, 0};
    tally_lines(&tally, shape, sample, length);
    // The last line may run on past the sample; as far as it goes it counts.
    const bool paragraph_lines = tally.long_lines >= LONG_LINES_AT_LEAST &&
                                 tally.long_characters * LONG_SHARE_DIVISOR >= tally.characters;
    return paragraph_lines ? WRAP_PARAGRAPH_LINES : WRAP_HARD;
}
