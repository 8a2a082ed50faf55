// decode.cpp - turning file bytes into UTF-16 units, one character per call,
// forward or backward from the Document's stream position.
// Owns the decoders of every EncodingKind; what each kind is (its width, its
// code page) is encodings.cpp's table, positions go through stream.cpp, and
// at_file_start is document.cpp's. Entry points: read_char, read_plain_chars,
// read_plain_chars_backward.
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
// Speed: the reader walks backward a lot, so a step either way costs the same:
// the bytes around the position are looked at where they lie in the stream's
// window (stream.cpp), and the position is moved once.
#include "boundary.h"
#include "document.h"
#include "encodings.h"
#include "stream.h"

#include <algorithm>
#include <cstring>

static const uint16_t REPLACEMENT_UNIT = 0xFFFD;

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

static uint16_t decode_fixed(const Document* document, const EncodingInfo* encoding,
                             const uint8_t* bytes)
{
    if (encoding->code_page != nullptr)
        return encoding->code_page[bytes[0]];
    if (encoding->unit_bytes == 2)
        return decode_utf16(document, bytes);
    return decode_utf32(document, bytes);
}

// Reads one unit of width bytes. Backward, the position then moves back over
// this unit and the one before it (only over this one at offset 0).
static int32_t read_fixed(Document* document, uint16_t* unit, int32_t direction,
                          const EncodingInfo* encoding)
{
    const size_t width = encoding->unit_bytes;
    StreamPos start = stream_tell(document);
    size_t got = 0;
    const uint8_t* bytes = stream_bytes_at(document, start, width, &got);
    if (bytes == nullptr)
        return READ_ERROR;
    uint16_t value = REPLACEMENT_UNIT;
    // The bytes lie in the stream's window or its look buffer, where they
    // stay put until the next look: decoded where they are.
    if (got >= width)
        value = decode_fixed(document, encoding, bytes);
    int32_t code = READ_OK;
    if (direction == DIRECTION_FORWARD) {
        if (got == 0)
            return READ_AT_END;
        StreamPos after = start + static_cast<StreamPos>(got);
        if (got < width || !stream_has_byte_at(document, after))
            code = READ_AT_END;
        stream_seek(document, after);
    } else {
        StreamPos before = start - static_cast<StreamPos>(width);
        if (start == 0)
            code = READ_AT_START;
        stream_seek(document, start == 0 || before < 0 ? 0 : before);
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

// Reads the UTF-8 character at start forward. Returns its code and leaves the
// position past the bytes it takes; a character cut short by the end of the
// file takes the bytes that are there and decodes to U+FFFD.
static int32_t read_utf8_forward(Document* document, StreamPos start, uint16_t* unit)
{
    size_t got = 0;
    const uint8_t* bytes = stream_bytes_at(document, start, UTF8_LONGEST, &got);
    if (bytes == nullptr)
        return READ_ERROR;
    if (got == 0)
        return READ_AT_END;
    size_t length = 1 + utf8_trail_count(bytes[0]);
    if (got < length) {
        *unit = REPLACEMENT_UNIT;
        stream_seek(document, start + static_cast<StreamPos>(got));
        return READ_AT_END;
    }
    *unit = utf8_unit(bytes, length - 1);
    StreamPos after = start + static_cast<StreamPos>(length);
    stream_seek(document, after);
    // The bytes looked at already show that more follow, but for the last
    // few characters of the window or the file.
    if (got > length)
        return READ_OK;
    return stream_has_byte_at(document, after) ? READ_OK : READ_AT_END;
}

// Where the character below the one at bytes[at] starts, as
// read_utf8_backward finds it: the nearest of the UTF8_LOOK_BACK bytes below
// that is no continuation byte, or the lowest of them when all are. Needs
// at >= UTF8_LOOK_BACK.
static inline size_t utf8_start_below(const uint8_t* bytes, size_t at)
{
    // Written out, a test a byte: it runs for nearly every character read
    // backward.
    static_assert(UTF8_LOOK_BACK == 5, "the tests below look back five bytes");
    if (!is_utf8_continuation(bytes[at - 1]))
        return at - 1;
    if (!is_utf8_continuation(bytes[at - 2]))
        return at - 2;
    if (!is_utf8_continuation(bytes[at - 3]))
        return at - 3;
    if (!is_utf8_continuation(bytes[at - 4]))
        return at - 4;
    return at - 5;
}

// Decodes the UTF-8 character at start and moves to where the character
// before it begins: the nearest of the UTF8_LOOK_BACK bytes before start that
// is not a continuation byte; offset 0 when the file starts first; the
// farthest of them when all are continuation bytes (a later read takes it as
// a stray byte).
// Bytes missing because start lies past the end of the file count as
// character starts, so that the walk comes back into the text; there, and for
// a character cut short by the end, the unit is U+FFFD.
static int32_t read_utf8_backward(Document* document, StreamPos start, uint16_t* unit)
{
    const StreamPos lowest = start > UTF8_LOOK_BACK ? start - UTF8_LOOK_BACK : 0;
    const size_t before = static_cast<size_t>(start - lowest);
    size_t got = 0;
    const uint8_t* bytes = stream_bytes_at(document, lowest, before + UTF8_LONGEST, &got);
    if (bytes == nullptr)
        return READ_ERROR;

    uint16_t value = REPLACEMENT_UNIT;
    if (got > before) {
        size_t trail = utf8_trail_count(bytes[before]);
        if (got > before + trail)
            value = utf8_unit(bytes + before, trail);
    }

    StreamPos previous = lowest;
    if (before == UTF8_LOOK_BACK && got > before) {
        // All the bytes looked back at are there: nearly every step.
        previous += static_cast<StreamPos>(utf8_start_below(bytes, before));
    } else {
        for (size_t i = before; i-- > 0;) {
            if (i >= got || !is_utf8_continuation(bytes[i])) {
                previous = lowest + static_cast<StreamPos>(i);
                break;
            }
        }
    }
    *unit = value;
    stream_seek(document, start == 0 ? 0 : previous);
    return start == 0 ? READ_AT_START : READ_OK;
}

// The UTF-8 case of read_char, with the same contract.
static int32_t read_utf8_char(Document* document, uint16_t* unit, int32_t direction)
{
    // Asked for every character: the unlocked form skips the stream's lock
    // (a Document is only touched by the main thread).
    if (ferror_unlocked(document->stream))
        return READ_ERROR;
    StreamPos start = stream_tell(document);
    if (direction == DIRECTION_FORWARD)
        return read_utf8_forward(document, start, unit);
    return read_utf8_backward(document, start, unit);
}

int32_t read_char(Document* document, uint16_t* unit, int32_t direction)
{
    if (document->encoding_kind == ENCODING_UTF8)
        return read_utf8_char(document, unit, direction);
    if (ferror_unlocked(document->stream))
        return READ_ERROR;
    const EncodingInfo* encoding = encoding_info(document->encoding_kind);
    if (encoding == nullptr || encoding->unit_bytes == 0) {
        // A kind with no decoder: nothing is read, only the position answers.
        if (direction == DIRECTION_FORWARD)
            return stream_at_end(document) ? READ_AT_END : READ_OK;
        return at_file_start(document) ? READ_AT_START : READ_OK;
    }
    return read_fixed(document, unit, direction, encoding);
}

// ---- Stretches of ordinary characters, forward ------------------------------
// A forward run spends most of its time on characters that are neither a
// newline nor a 0 nor the file's last; read_plain_chars decodes those
// straight from the looked-at bytes, moving the position once per stretch,
// and gives the same units read_char gives one by one.

// Decodes the characters of bytes[0, got) that have a byte after them within
// the look (so read_char would return READ_OK for them), starting before
// starts_before, into out (room for room units), up to the first unit that is
// 0 or stop. Returns the bytes taken; *stored counts the units.
static size_t plain_code_page(const uint16_t* code_page, const uint8_t* bytes, size_t got,
                              size_t starts_before, uint16_t stop, uint16_t* out, size_t room,
                              size_t* stored)
{
    size_t end = got - 1;  // the last byte has no byte after it in the look
    end = std::min(end, std::min(starts_before, room));
    size_t i = 0;
    for (; i < end; ++i) {
        const uint16_t unit = code_page[bytes[i]];
        if (unit == stop || unit == 0)
            break;
        out[i] = unit;
    }
    *stored = i;
    return i;
}

static size_t plain_utf8(const uint8_t* bytes, size_t got, size_t starts_before, uint16_t stop,
                         uint16_t* out, size_t room, size_t* stored)
{
    size_t i = 0, n = 0;
    while (i < starts_before && n < room) {
        const size_t length = 1 + utf8_trail_count(bytes[i]);
        if (i + length >= got)
            break;
        const uint16_t unit = utf8_unit(bytes + i, length - 1);
        if (unit == stop || unit == 0)
            break;
        out[n++] = unit;
        i += length;
    }
    *stored = n;
    return i;
}

static size_t plain_fixed(const Document* document, const EncodingInfo* encoding,
                          const uint8_t* bytes, size_t got, size_t starts_before, uint16_t stop,
                          uint16_t* out, size_t room, size_t* stored)
{
    const size_t width = encoding->unit_bytes;
    size_t i = 0, n = 0;
    while (i < starts_before && n < room && i + width < got) {
        const uint16_t unit = decode_fixed(document, encoding, bytes + i);
        if (unit == stop || unit == 0)
            break;
        out[n++] = unit;
        i += width;
    }
    *stored = n;
    return i;
}

int32_t read_plain_chars(Document* document, uint16_t* out, int32_t room, uint16_t stop,
                         StreamPos limit)
{
    FILE* stream = document->stream;
    if (room <= 0 || ferror_unlocked(stream))
        return 0;
    const bool utf8 = document->encoding_kind == ENCODING_UTF8;
    const EncodingInfo* encoding = utf8 ? nullptr : encoding_info(document->encoding_kind);
    if (!utf8 && (encoding == nullptr || encoding->unit_bytes == 0))
        return 0;
    const StreamPos start = stream_tell(document);
    StreamPos pos = start;
    int32_t stored = 0;
    while (stored < room && pos < limit) {
        size_t got = 0;
        const uint8_t* bytes = stream_bytes_at(document, pos, STREAM_PEEK_MAX, &got);
        if (bytes == nullptr) {
            // This look reaches further than read_char's: its failure is for
            // read_char to meet, where it meets it, not before.
            clearerr_unlocked(stream);
            break;
        }
        if (got == 0)
            break;
        const StreamPos to_limit = limit - pos;
        const size_t starts_before =
            to_limit < static_cast<StreamPos>(got) ? static_cast<size_t>(to_limit) : got;
        const size_t left = static_cast<size_t>(room - stored);
        size_t units = 0, taken = 0;
        if (utf8)
            taken = plain_utf8(bytes, got, starts_before, stop, out + stored, left, &units);
        else if (encoding->code_page != nullptr)
            taken = plain_code_page(encoding->code_page, bytes, got, starts_before, stop,
                                    out + stored, left, &units);
        else
            taken = plain_fixed(document, encoding, bytes, got, starts_before, stop,
                                out + stored, left, &units);
        stored += static_cast<int32_t>(units);
        pos += static_cast<StreamPos>(taken);
        // Stopped short of the look's end: at a unit the caller reads itself.
        if (taken == 0 || got - taken > (utf8 ? size_t{UTF8_LONGEST} : encoding->unit_bytes))
            break;
    }
    if (pos != start)
        stream_seek(document, pos);
    return stored;
}

// ---- Stretches of ordinary characters, backward -----------------------------
// The same for backward runs: each look takes the characters just below the
// position in one piece and decodes them from the top down, moving the
// position once per look.

// Decodes the count characters of bytes, width bytes each, from the top one
// down into top[0], top[-1], ..., up to the first that is stop or 0. Returns
// how many it stored.
static StreamPos decode_fixed_down(const Document* document, const EncodingInfo* encoding,
                                   const uint8_t* bytes, StreamPos count, uint16_t stop,
                                   uint16_t* top)
{
    const uint16_t* code_page = encoding->code_page;
    if (code_page != nullptr) {
        // The 8-bit code pages, a table look a byte: most books are in one.
        for (StreamPos i = 0; i < count; ++i) {
            const uint16_t unit = code_page[bytes[count - 1 - i]];
            if (unit == stop || unit == 0)
                return i;
            top[-i] = unit;
        }
        return count;
    }
    const size_t width = encoding->unit_bytes;
    for (StreamPos i = 0; i < count; ++i) {
        const uint16_t unit =
            decode_fixed(document, encoding, bytes + static_cast<size_t>(count - 1 - i) * width);
        if (unit == stop || unit == 0)
            return i;
        top[-i] = unit;
    }
    return count;
}

// The fixed-width encodings: the characters at pos, pos - width, ...
static int32_t plain_fixed_backward(Document* document, const EncodingInfo* encoding,
                                    uint16_t* top, int32_t room, uint16_t stop,
                                    StreamPos* last_start)
{
    const StreamPos width = static_cast<StreamPos>(encoding->unit_bytes);
    const StreamPos start = stream_tell(document);
    // The start of the next character to read. Offset 0 is read_char's: there
    // it answers READ_AT_START.
    StreamPos pos = start;
    int32_t stored = 0;
    while (stored < room && pos > 0) {
        // The characters at pos, pos - width, ... that start above offset 0,
        // as many as one look holds and the room takes.
        StreamPos count = (pos + width - 1) / width;
        count = std::min(count, static_cast<StreamPos>(STREAM_PEEK_MAX) / width);
        count = std::min(count, static_cast<StreamPos>(room - stored));
        const StreamPos lowest = pos - (count - 1) * width;
        const size_t span = static_cast<size_t>(count * width);
        size_t got = 0;
        const uint8_t* bytes = stream_bytes_at(document, lowest, span, &got);
        if (bytes == nullptr) {
            // As forward: a failure is for read_char to meet where it meets it.
            clearerr_unlocked(document->stream);
            break;
        }
        // The top character is cut short by the end of the file, or lies past
        // it: read_char makes U+FFFD of it.
        if (got < span)
            break;
        const StreamPos taken = decode_fixed_down(document, encoding, bytes, count, stop,
                                                  top - stored);
        if (taken > 0) {
            stored += static_cast<int32_t>(taken);
            *last_start = pos - (taken - 1) * width;
            // read_char moves no lower than offset 0 either.
            pos = *last_start > width ? *last_start - width : 0;
        }
        if (taken < count)
            break;
    }
    if (pos != start)
        stream_seek(document, pos);
    return stored;
}

// UTF-8: each look holds the UTF8_LOOK_BACK bytes read_utf8_backward searches
// below every character it decodes, so the steps down are the ones it takes.
static int32_t plain_utf8_backward(Document* document, uint16_t* top, int32_t room,
                                   uint16_t stop, StreamPos* last_start)
{
    // Bytes below pos in a look; above it, room for the character at pos.
    const size_t below_most = STREAM_PEEK_MAX - UTF8_LONGEST;
    static_assert(STREAM_PEEK_MAX - UTF8_LONGEST > UTF8_LOOK_BACK,
                  "a look must hold a character and the bytes searched below it");
    const StreamPos start = stream_tell(document);
    StreamPos pos = start;
    int32_t stored = 0;
    bool stopped = false;
    while (!stopped && stored < room) {
        const StreamPos lowest = pos > static_cast<StreamPos>(below_most) ? pos - below_most : 0;
        size_t at = static_cast<size_t>(pos - lowest);
        size_t got = 0;
        const uint8_t* bytes = stream_bytes_at(document, lowest, at + UTF8_LONGEST, &got);
        if (bytes == nullptr) {
            clearerr_unlocked(document->stream);
            break;
        }
        // The file ends less than a longest character above pos: the few
        // characters there, some maybe cut short, are read_char's. Only the
        // first look can end so.
        if (got < at + UTF8_LONGEST)
            break;
        uint16_t* out = top - stored;
        uint16_t* const past_room = top - room;
        size_t last = SIZE_MAX;
        uint16_t unit = utf8_unit(bytes + at, utf8_trail_count(bytes[at]));
        // Below UTF8_LOOK_BACK the search for a character's start would leave
        // the look: a new look, lower down, goes on, or, at the file's start,
        // read_char (which also answers READ_AT_START at offset 0).
        while (out != past_room && at >= UTF8_LOOK_BACK) {
            if (unit == stop || unit == 0) {
                stopped = true;
                break;
            }
            *out-- = unit;
            last = at;
            // A step down, decoding the character below as it is found. Most
            // of a book is ASCII and two-byte characters (Cyrillic among
            // them); they are told by the one or two bytes the search for
            // their start looks at anyway.
            const uint8_t below = bytes[at - 1];
            if (below < 0x80) {
                unit = below;
                at -= 1;
            } else if (is_utf8_continuation(below) && (bytes[at - 2] & 0xE0) == 0xC0) {
                unit = utf8_unit(bytes + at - 2, 1);
                at -= 2;
            } else {
                at = utf8_start_below(bytes, at);
                unit = utf8_unit(bytes + at, utf8_trail_count(bytes[at]));
            }
        }
        stored = static_cast<int32_t>(top - out);
        if (last != SIZE_MAX)
            *last_start = lowest + static_cast<StreamPos>(last);
        pos = lowest + static_cast<StreamPos>(at);
        if (lowest == 0)
            break;
    }
    if (pos != start)
        stream_seek(document, pos);
    return stored;
}

int32_t read_plain_chars_backward(Document* document, uint16_t* top, int32_t room,
                                  uint16_t stop, StreamPos* last_start)
{
    if (room <= 0 || ferror_unlocked(document->stream))
        return 0;
    if (document->encoding_kind == ENCODING_UTF8)
        return plain_utf8_backward(document, top, room, stop, last_start);
    const EncodingInfo* encoding = encoding_info(document->encoding_kind);
    if (encoding == nullptr || encoding->unit_bytes == 0)
        return 0;
    return plain_fixed_backward(document, encoding, top, room, stop, last_start);
}
