// boundary.h - how each encoding divides a file's bytes into characters, for
// the decoders and boundary.cpp inside document/. Other layers ask
// character_start and character_end (document.h) instead.
#ifndef READER_DOCUMENT_BOUNDARY_H
#define READER_DOCUMENT_BOUNDARY_H

#include <cstddef>
#include <cstdint>

enum {
    // The most bytes one UTF-8 character takes: a lead byte and three
    // continuation bytes.
    UTF8_LONGEST = 4,
    // How far backward reading looks before a position for the first byte of
    // the character before it. One more than a character's continuation bytes
    // would do for well-formed text; the fifth byte caps the look in broken
    // text, where it is taken as a character of its own.
    UTF8_LOOK_BACK = 5
};

// 10xxxxxx: a byte that continues a UTF-8 character and never starts one.
inline bool is_utf8_continuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

#endif
