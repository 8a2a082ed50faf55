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
// hold three quarters or more of its characters even where dialogue runs
// thick (its short lines are short). A hard-wrapped text with a stray long
// line (a table row, an address, a paragraph left unwrapped) has a few per
// cent in them. One long line alone says nothing: a short note may be one.
// 16 KiB holds some eight thousand Russian characters in UTF-8, tens of
// paragraphs past a title page, and is read in one go from the window the
// encoding sample already loaded.
#include "document.h"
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

static void count_line(LineTally* tally, int64_t characters)
{
    tally->characters += characters;
    if (characters > LONG_LINE_CHARACTERS) {
        tally->long_characters += characters;
        tally->long_lines++;
    }
}

// Byte-wide units: the 8-bit code pages and UTF-8, where every line break is
// the byte 10 or 13 and a UTF-8 continuation byte (10xxxxxx) starts no
// character. Newline bytes are no characters; the break byte ends a line.
static void tally_bytes(LineTally* tally, const uint8_t* bytes, size_t length, uint8_t line_end,
                        bool utf8)
{
    const uint8_t* end = bytes + length;
    while (bytes < end) {
        const uint8_t* found = static_cast<const uint8_t*>(memchr(bytes, line_end, end - bytes));
        const uint8_t* line_stop = found != nullptr ? found : end;
        int64_t characters = 0;
        for (const uint8_t* at = bytes; at < line_stop; at++)
            characters += (!utf8 || (*at & 0xC0) != 0x80) && *at != '\r' && *at != '\n';
        count_line(tally, characters);
        bytes = found != nullptr ? found + 1 : end;
    }
}

// UTF-16 and UTF-32: one unit per width bytes, in the file's byte order. A
// character above U+FFFF counts as two in UTF-16; it changes no answer.
static void tally_units(LineTally* tally, const uint8_t* bytes, size_t length, size_t width,
                        bool big_endian, uint32_t line_end)
{
    int64_t characters = 0;
    for (size_t at = 0; at + width <= length; at += width) {
        uint32_t unit = 0;
        for (size_t i = 0; i < width; i++)
            unit = unit << 8 | bytes[at + (big_endian ? i : width - 1 - i)];
        if (unit == line_end) {
            count_line(tally, characters);
            characters = 0;
        } else if (unit != '\r' && unit != '\n') {
            characters++;
        }
    }
    count_line(tally, characters);
}

int32_t detect_wrap_kind(Document* document)
{
    // Without newlines there is nothing to fold either way.
    if (document->newline_kind == NEWLINE_UNKNOWN)
        return WRAP_HARD;
    FILE* stream = document->stream;
    const StreamPos saved = stream_tell(stream);
    uint8_t sample[WRAP_SAMPLE_BYTES];
    size_t length = 0;
    if (stream_seek(stream, 0) == 0)
        length = fread(sample, 1, sizeof sample, stream);
    stream_seek(stream, saved);

    // CRLF lines end at their LF; the CR before it counts as no character.
    const uint8_t line_end = document->newline_kind == NEWLINE_CR ? '\r' : '\n';
    LineTally tally = {0, 0, 0};
    switch (document->encoding_kind) {
    case ENCODING_UTF16:
        tally_units(&tally, sample, length, 2, document->file_big_endian != 0, line_end);
        break;
    case ENCODING_UTF32:
        tally_units(&tally, sample, length, 4, document->file_big_endian != 0, line_end);
        break;
    default:
        tally_bytes(&tally, sample, length, line_end, document->encoding_kind == ENCODING_UTF8);
        break;
    }
    // The last line may run on past the sample; as far as it goes it counts.
    const bool paragraph_lines = tally.long_lines >= LONG_LINES_AT_LEAST &&
                                 tally.long_characters * LONG_SHARE_DIVISOR >= tally.characters;
    return paragraph_lines ? WRAP_PARAGRAPH_LINES : WRAP_HARD;
}
