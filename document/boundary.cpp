// boundary.cpp - where characters begin and end, and how many bytes they take
// in each encoding. Forward decoding of broken UTF-8 lets a lead byte take
// along bytes that backward reading counts as characters of their own; byte
// ranges built from both directions must agree on the backward division, or
// they overlap, so character_end follows backward reading. character_start
// finds the first byte of a character around an offset that did not come from
// reading (a saved reading position in a file edited since).
// Entry points: character_start, character_end.
#include "boundary.h"
#include "document.h"
#include "encodings.h"
#include "stream.h"

StreamPos character_start(Document* document, StreamPos pos)
{
    if (pos <= 0)
        return pos;
    if (document->encoding_kind != ENCODING_UTF8) {
        const StreamPos width = static_cast<StreamPos>(fixed_character_bytes(document->encoding_kind));
        return width > 1 ? pos - pos % width : pos;
    }
    // The lead byte of the character that holds pos lies at most
    // UTF8_LONGEST - 1 continuation bytes before it. Without one within reach
    // the bytes are no UTF-8 anyway, and pos stays as it is.
    const StreamPos first = pos >= UTF8_LONGEST - 1 ? pos - (UTF8_LONGEST - 1) : 0;
    const size_t count = static_cast<size_t>(pos - first + 1);
    size_t got = 0;
    const uint8_t* bytes = stream_bytes_at(document, first, count, &got);
    if (bytes == nullptr || got < count)
        return pos;
    for (StreamPos at = pos; at >= first; --at) {
        if (!is_utf8_continuation(bytes[at - first]))
            return at;
    }
    return pos;
}

StreamPos character_end(Document* document, StreamPos pos)
{
    size_t width = fixed_character_bytes(document->encoding_kind);
    if (document->encoding_kind == ENCODING_UTF8)
        width = UTF8_LOOK_BACK;
    else if (width == 0)
        width = 1;
    size_t got = 0;
    const uint8_t* bytes = stream_bytes_at(document, pos, width, &got);
    if (bytes == nullptr || stream_seek(document, pos) != 0)
        return -1;
    if (got == 0)
        return pos;
    size_t length = got;
    // A UTF-8 character runs up to the next byte that is not a continuation
    // byte, but no further than backward reading looks for its start.
    if (document->encoding_kind == ENCODING_UTF8) {
        length = 1;
        while (length < got && is_utf8_continuation(bytes[length]))
            length++;
    }
    return pos + static_cast<StreamPos>(length);
}
