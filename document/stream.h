// stream.h - the document layer's own access to a Document's stream: opening
// it over a window of file bytes, and looking at bytes and at the end of the
// file without moving the stream. For use inside document/ only; positions
// (stream_tell, stream_seek) are public in document.h. Also read_plain_chars
// and read_plain_chars_backward (decode.cpp's), which decode a stretch
// straight from those bytes.
#ifndef READER_DOCUMENT_STREAM_H
#define READER_DOCUMENT_STREAM_H

#include "document.h"

#include <cstddef>

// The most bytes stream_bytes_at hands out at once.
enum { STREAM_PEEK_MAX = 256 };

// Makes an unbuffered stdio stream over a window of file bytes of its own,
// reading the open descriptor fd, which it owns from then on (closing the
// stream closes it and frees the window), and stores the window in *window
// for the Document that keeps the stream. Null when it cannot be made, with
// *window null; fd is closed then too. Nothing may push bytes back into it
// (ungetc): its position lives in the window.
FILE* open_windowed_stream(int fd, FileWindow** window);

// Points at the bytes [pos, pos + count) of the stream's file, count at most
// STREAM_PEEK_MAX, and stores in *got how many are there: fewer than count
// only where the file ends. The stream's position does not move. The bytes
// are valid until the next call. Null when the file cannot be read.
const uint8_t* stream_bytes_at(Document* document, StreamPos pos, size_t count, size_t* got);

// Points at the bytes [pos, pos + count) of the stream's file, count at most
// STREAM_SPAN_MAX, and stores in *got how many are there: fewer than count
// only where the file ends. They lie in the document's window when it has one,
// else they are copied into scratch (room for count bytes). The stream's
// position does not move; the bytes are valid until the stream is next read.
// Null when the file cannot be read. For looks at more bytes than
// stream_bytes_at gives: stdio hands an unbuffered stream's bytes over one
// call at a time.
enum { STREAM_SPAN_MAX = 64 * 1024 };
const uint8_t* stream_span_at(Document* document, StreamPos pos, size_t count,
                              uint8_t* scratch, size_t* got);

// True when the file has a byte at pos. A failed look answers true, leaving
// the failure to the read that comes next.
bool stream_has_byte_at(Document* document, StreamPos pos);

// True when no byte follows the stream's position; false after a failed look.
bool stream_at_end(Document* document);

// Decodes forward from the stream's position, into out (room units at most),
// the characters read_char would give one by one with READ_OK, as long as they
// are ordinary: it stops before a unit that is stop or 0, before a character
// that starts at or past limit, and before the file's last character. Moves
// the stream past what it decoded and returns how many units it stored; 0
// when it stored none (or the encoding has no decoder). Defined in decode.cpp.
int32_t read_plain_chars(Document* document, uint16_t* out, int32_t room, uint16_t stop,
                         StreamPos limit);

// Decodes backward from the stream's position the characters read_char(...,
// DIRECTION_BACKWARD) would give one by one with READ_OK, as long as they are
// ordinary: it stops before a unit that is stop or 0, before the character at
// offset 0 (read_char's, for READ_AT_START) and before one cut short by the
// end of the file; in UTF-8 also before any that starts in the file's first
// UTF8_LOOK_BACK bytes or its last UTF8_LONGEST - 1. Stores them downward, the first at top[0], the next at
// top[-1], room units at most; moves the stream where read_char would leave
// it and stores in *last_start where the last stored character starts
// (untouched when none). Returns how many units it stored; 0 for an encoding
// without a decoder, which read_char reads alone.
int32_t read_plain_chars_backward(Document* document, uint16_t* top, int32_t room,
                                  uint16_t stop, StreamPos* last_start);

#endif
