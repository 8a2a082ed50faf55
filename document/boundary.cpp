// boundary.cpp - where the character at a position ends, as backward reading
// divides a file into characters. Forward decoding of broken UTF-8 lets a lead
// byte take along bytes that backward reading counts as characters of their
// own; byte ranges built from both directions must agree on the backward
// division, or they overlap. Entry point: character_end.
#include "document.h"
#include "stream.h"

enum { UTF8_MAX_LOOK_BACK = 5 };  // backward reading looks back at most this far

static bool is_continuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

StreamPos character_end(Document* document, StreamPos pos)
{
    FILE* stream = document->stream;
    size_t width;
    switch (document->encoding_kind) {
    case ENCODING_UTF16:
        width = 2;
        break;
    case ENCODING_UTF32:
        width = 4;
        break;
    case ENCODING_UTF8:
        width = UTF8_MAX_LOOK_BACK;
        break;
    default:
        width = 1;
        break;
    }
    size_t got = 0;
    const uint8_t* bytes = stream_bytes_at(stream, pos, width, &got);
    if (bytes == nullptr || stream_seek(stream, pos) != 0)
        return -1;
    if (got == 0)
        return pos;
    size_t length = got;
    // A UTF-8 character runs up to the next byte that is not a continuation
    // byte, but no further than backward reading looks for its start.
    if (document->encoding_kind == ENCODING_UTF8) {
        length = 1;
        while (length < got && is_continuation(bytes[length]))
            length++;
    }
    return pos + static_cast<StreamPos>(length);
}
