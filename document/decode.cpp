// decode.cpp - turning file bytes into UTF-16 units, one character per call,
// forward or backward from the Document's stream position.
// Owns ReadScratch and the decoders of every EncodingKind; the code-page tables
// are in codepages.cpp, positions go through stream.cpp, and at_file_start is
// document.cpp's. Entry points: read_char, read_utf8_char.
//
// Bad input never fails a read:
//   - a byte a code page leaves unassigned decodes to the table's U+FFFD;
//   - UTF-8 is not validated: a stray continuation byte 0x80..0xBF is its own
//     unit, 0xF8..0xFF lead four-byte sequences, continuation bytes are masked
//     unchecked, and a character above U+FFFF keeps its low 16 bits;
//   - a character cut short by the end of the file decodes to U+FFFD; read
//     forward it consumes the bytes that are there and comes with READ_AT_END;
//   - a backward read at the end of the file, where no character starts,
//     delivers U+FFFD and moves to the character before.
//
// Speed: the reader walks backward a lot, so a read must never cost a system
// call of its own. Moves are fseeko and the start-of-file test an ftello on the
// Document's stream, which document.cpp backs with a window of file bytes of
// its own, so neither reaches the kernel; the window is reloaded only when the
// walk leaves it.
#include "codepages.h"
#include "document.h"

#include <cstring>

static const uint16_t REPLACEMENT_UNIT = 0xFFFD;

// Raw bytes of every fixed-width read, before decoding. Shared by all reads:
// the reader is single-threaded and never re-entered.
static uint8_t ReadScratch[4];

// True when the stream stands at the end of the file. A peeked byte is put
// back; a failing peek answers false so that the next read reports the error.
static bool nothing_follows(FILE* stream)
{
    int c = getc(stream);
    if (c == EOF)
        return !ferror(stream);
    ungetc(c, stream);
    return false;
}

static uint16_t decode_utf16(const Document* document, const uint8_t* bytes)
{
    uint16_t value;
    memcpy(&value, bytes, 2);
    if (document->file_big_endian != document->machine_big_endian)
        value = static_cast<uint16_t>((value << 8) | (value >> 8));
    return value;
}

// The low 16 bits of the 32-bit value: its first two bytes in a little-endian
// file, its last two in a big-endian one, taken in the file's byte order. Which
// half is low depends on the file alone, not on the machine reading it.
static uint16_t decode_utf32(const Document* document, const uint8_t* bytes)
{
    return decode_utf16(document, document->file_big_endian ? bytes + 2 : bytes);
}

static uint16_t decode_fixed(const Document* document, const uint8_t* bytes)
{
    switch (document->encoding_kind) {
    case ENCODING_KOI8R:
        return koi8r_table[bytes[0]];
    case ENCODING_CP1251:
        return cp1251_table[bytes[0]];
    case ENCODING_CP866:
        return cp866_table[bytes[0]];
    case ENCODING_MAC_CYRILLIC:
        return mac_cyrillic_table[bytes[0]];
    case ENCODING_UTF16:
        return decode_utf16(document, bytes);
    default:
        return decode_utf32(document, bytes);
    }
}

// Reads one unit of width bytes. Backward, the position then moves back over
// this unit and the one before it (only over this one at offset 0).
static int32_t read_fixed(Document* document, uint16_t* unit, int32_t direction, size_t width)
{
    FILE* stream = document->stream;
    // The position taken once serves the start-of-file test too: every stdio
    // call counts when a backward walk makes three of them per character.
    StreamPos start = stream_tell(stream);
    int32_t code = direction == DIRECTION_BACKWARD && start == 0 ? READ_AT_START : READ_OK;
    size_t got = fread(ReadScratch, 1, width, stream);
    if (ferror(stream)) {
        // A failed read leaves everything as it was before the call.
        stream_seek(stream, start);
        return READ_ERROR;
    }
    uint16_t value = got == width ? decode_fixed(document, ReadScratch) : REPLACEMENT_UNIT;
    if (direction == DIRECTION_FORWARD) {
        if (got == 0)
            return READ_AT_END;
        if (got < width || nothing_follows(stream))
            code = READ_AT_END;
    } else {
        StreamPos before = start - static_cast<StreamPos>(width);
        stream_seek(stream, code == READ_AT_START || before < 0 ? 0 : before);
    }
    *unit = value;
    return code;
}

// How many bytes follow a UTF-8 lead byte; 0x80..0xBF stand alone.
static size_t utf8_trail_count(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    return 3;
}

static inline uint16_t utf8_unit(const uint8_t* bytes, size_t trail)
{
    switch (trail) {
    case 0:
        return bytes[0];
    case 1:
        return static_cast<uint16_t>(((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F));
    case 2:
        return static_cast<uint16_t>(((bytes[0] & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) |
                                     (bytes[2] & 0x3F));
    default:
        // Only the low 16 bits of the code point survive: the lead's bits are
        // above them.
        return static_cast<uint16_t>(((bytes[1] & 0x0F) << 12) | ((bytes[2] & 0x3F) << 6) |
                                     (bytes[3] & 0x3F));
    }
}

enum { UTF8_NO_CHARACTER = -1, UTF8_CUT_SHORT = -2, UTF8_FAILED = -3 };

// Decodes the UTF-8 character at the stream position, leaving the position
// past the bytes consumed. Returns the unit, UTF8_NO_CHARACTER at the end of
// the file, or UTF8_CUT_SHORT when the file ends inside the character.
static int32_t read_utf8_sequence(FILE* stream)
{
    uint8_t bytes[4];
    int lead = getc(stream);
    if (lead == EOF)
        return UTF8_NO_CHARACTER;
    bytes[0] = static_cast<uint8_t>(lead);
    size_t trail = utf8_trail_count(bytes[0]);
    if (trail > 0 && fread(bytes + 1, 1, trail, stream) != trail)
        return UTF8_CUT_SHORT;
    return utf8_unit(bytes, trail);
}

// Decodes the UTF-8 character at start and finds where the character before
// it begins, from one read of the bytes around start, and leaves the stream
// there. The character before begins at the nearest of the five bytes before
// start that is not a continuation byte; at offset 0 when the file starts
// first; at the fifth byte when all five are continuation bytes (a later read
// takes it as a stray byte). Bytes missing because start lay past the end of
// the file count as character starts, so that the walk comes back into the
// text. Returns the unit, UTF8_NO_CHARACTER or UTF8_CUT_SHORT as
// read_utf8_sequence does, or UTF8_FAILED with the position back at start
// when the stream fails.
static int32_t read_utf8_backward(FILE* stream, StreamPos start)
{
    enum { LOOK_BACK = 5 };
    const StreamPos lowest = start > LOOK_BACK ? start - LOOK_BACK : 0;
    const size_t before = static_cast<size_t>(start - lowest);
    uint8_t bytes[LOOK_BACK + 4];
    if (stream_seek(stream, lowest) != 0)
        return UTF8_FAILED;
    size_t got = fread(bytes, 1, before + 4, stream);
    if (ferror(stream)) {
        stream_seek(stream, start);
        return UTF8_FAILED;
    }

    int32_t value = UTF8_NO_CHARACTER;
    if (got > before) {
        size_t trail = utf8_trail_count(bytes[before]);
        value = got > before + trail ? utf8_unit(bytes + before, trail) : int32_t{UTF8_CUT_SHORT};
    }

    StreamPos previous = lowest;
    for (size_t i = before; i-- > 0;) {
        if (i >= got || (bytes[i] & 0xC0) != 0x80) {
            previous = lowest + static_cast<StreamPos>(i);
            break;
        }
    }
    stream_seek(stream, start == 0 ? 0 : previous);
    return value;
}

int32_t read_utf8_char(Document* document, uint16_t* unit, int32_t direction)
{
    FILE* stream = document->stream;
    if (ferror(stream))
        return READ_ERROR;
    StreamPos start = stream_tell(stream);
    int32_t code = READ_OK;
    int32_t value;
    if (direction == DIRECTION_FORWARD) {
        value = read_utf8_sequence(stream);
        if (ferror(stream)) {
            stream_seek(stream, start);
            return READ_ERROR;
        }
        if (value == UTF8_NO_CHARACTER)
            return READ_AT_END;
        if (value == UTF8_CUT_SHORT || nothing_follows(stream))
            code = READ_AT_END;
    } else {
        value = read_utf8_backward(stream, start);
        if (value == UTF8_FAILED)
            return READ_ERROR;
        if (start == 0)
            code = READ_AT_START;
    }
    *unit = value < 0 ? REPLACEMENT_UNIT : static_cast<uint16_t>(value);
    return code;
}

// Bytes per character of the fixed-width kinds; 0 for UTF-8 and unknown kinds.
static size_t fixed_unit_width(int32_t kind)
{
    switch (kind) {
    case ENCODING_KOI8R:
    case ENCODING_CP1251:
    case ENCODING_CP866:
    case ENCODING_MAC_CYRILLIC:
        return 1;
    case ENCODING_UTF16:
        return 2;
    case ENCODING_UTF32:
        return 4;
    default:
        return 0;
    }
}

int32_t read_char(Document* document, uint16_t* unit, int32_t direction)
{
    if (document->encoding_kind == ENCODING_UTF8)
        return read_utf8_char(document, unit, direction);
    FILE* stream = document->stream;
    if (ferror(stream))
        return READ_ERROR;
    size_t width = fixed_unit_width(document->encoding_kind);
    if (width == 0) {
        // A kind with no decoder: nothing is read, only the position answers.
        if (direction == DIRECTION_FORWARD)
            return nothing_follows(stream) ? READ_AT_END : READ_OK;
        return at_file_start(stream) ? READ_AT_START : READ_OK;
    }
    return read_fixed(document, unit, direction, width);
}
