// document.h - the document source: one open text file, read one character or
// one folded paragraph at a time, forward or backward, from any position.
//
// Limits:
//   - Files of any size: positions are 64-bit byte offsets (StreamPos).
//   - Encodings decoded: KOI8-R, Windows-1251, CP866, UTF-8, UTF-16 and UTF-32
//     in either byte order, Mac Cyrillic (only when named by the caller).
//     Detection never answers Mac Cyrillic, and UTF-32 only with a byte-order mark.
//   - Text is delivered as UTF-16 code units without surrogate pairs: characters
//     above U+FFFF keep their low 16 bits.
//
// Conventions of this layer: its records (Document, the stream's window) are
// allocated with malloc and freed by their close; a call that makes a record
// returns null on failure, and every other call that can fail returns a
// ReadResult or -1. Nothing here prints but the facts found at opening
// (document_open, detect_newline_kind).
//
// Nothing here knows about SDL; the view and the application build on it.
#ifndef READER_DOCUMENT_H
#define READER_DOCUMENT_H

#include <cstdint>
#include <cstdio>

// A position in a document's stream: the byte offset from the start of the file.
typedef int64_t StreamPos;

// What the bytes of a file are (Document::encoding_kind, and the kind argument
// of document_open).
enum EncodingKind : int32_t {
    ENCODING_KOI8R = 0,
    ENCODING_CP1251 = 1,
    ENCODING_CP866 = 2,
    ENCODING_UTF8 = 3,
    ENCODING_UTF16 = 4,       // byte order in Document::file_big_endian
    ENCODING_UTF32 = 5,       // byte order in Document::file_big_endian
    ENCODING_MAC_CYRILLIC = 6,
    ENCODING_DETECT = 7       // document_open only: find out from the first bytes
};

// How the file's lines end, as found at its first line break
// (detect_newline_kind): a CR followed by an LF is CRLF, and so is an LF
// followed by a CR.
enum NewlineKind : int32_t {
    NEWLINE_CR = 0,
    NEWLINE_LF = 1,
    NEWLINE_CRLF = 2,
    NEWLINE_UNKNOWN = 3
};

// How the file's lines stand to its paragraphs, decided once at opening from
// the start of the file (detect_wrap_kind).
enum WrapKind : int32_t {
    WRAP_HARD = 0,            // hard-wrapped: a single newline after a long line is a space
    WRAP_PARAGRAPH_LINES = 1  // one paragraph per line: every single newline is a line break
};

// Results of read_char and read_paragraph.
enum ReadResult : int32_t {
    READ_OK = 0,          // more text follows in the reading direction
    READ_AT_END = -1,     // forward: this was the file's last unit, or none was left
    READ_AT_START = -2,   // backward: this was the file's first unit
    READ_ERROR = -3       // the stream failed; nothing was read
};

// Reading directions.
enum : int32_t { DIRECTION_BACKWARD = 0, DIRECTION_FORWARD = 1 };

// The window of file bytes a document's stream reads through (stream.cpp).
struct FileWindow;

// The one open text file of a run. Only the stream's position changes after
// document_open returns; it is the system's single reading position.
struct Document {
    FILE* stream;                // owned, opened "rb"
    int32_t newline_kind;        // NewlineKind
    int32_t encoding_kind;       // EncodingKind 0..6
    int32_t file_big_endian;     // UTF-16/32 units store their high byte first
    int32_t machine_big_endian;  // this machine stores its high byte first
    int32_t wrap_kind;           // WrapKind
    // The window stream reads through (document_open's streams), freed by
    // closing stream; null for a plain stdio stream, read through stdio.
    FileWindow* window;
};

// Opens the file at path. kind is an EncodingKind 0..6, or ENCODING_DETECT;
// only detection finds a UTF-16 or UTF-32 file's byte order, a named kind 4
// or 5 is read little-endian.
// Prints the machine byte order, the code page (when detecting) and the newline
// kind, one line each; the wrap kind is settled silently. The stream stands
// at offset 0 afterwards.
// Returns a Document the caller frees with document_close, or null when the file
// cannot be opened (nothing printed, nothing allocated).
Document* document_open(const char* path, int32_t kind);

// The same for a file the caller has opened for reading already (to look at
// what it is first, on the very file that will be read): the Document owns fd
// from then on, and closes it on failure too. A negative fd gives null.
Document* document_open_descriptor(int fd, int32_t kind);

// Closes the stream and frees the record. Returns fclose's result, or -1 for null.
int32_t document_close(Document* document);

// 1 when the stream stands at offset 0, else 0. The position is unchanged.
int32_t at_file_start(const Document* document);

// How many characters from the start of the file the newline look examines.
// A text's first line is a title or a paragraph; kept one paragraph per line,
// prose has paragraphs of a few thousand characters at most, and 16384 is
// several printed pages. A file with no break there (a binary file, a text of
// one huge line) gets NEWLINE_UNKNOWN instead of a scan of the whole file
// before the window appears; at most this look stays within a few
// milliseconds of the handheld's start-up (bench/RESULTS.md, section 1, the
// files of one line).
enum { NEWLINE_LOOK_CHARACTERS = 16384 };

// Finds the file's NewlineKind from its first line break among the first
// NEWLINE_LOOK_CHARACTERS characters and prints it; without one there the
// kind is NEWLINE_UNKNOWN. The stream stands where it stood before the call.
int32_t detect_newline_kind(Document* document);

// Finds the file's WrapKind from the first WRAP_SAMPLE_BYTES bytes, read with
// the encoding and newline kind already settled. Prints nothing; the stream
// stands where it stood before the call.
enum { WRAP_SAMPLE_BYTES = 16 * 1024 };
int32_t detect_wrap_kind(Document* document);

// Position of the stream, and moving it. stream_seek returns 0 on success.
StreamPos stream_tell(const Document* document);
int32_t stream_seek(Document* document, StreamPos pos);

// The size of the stream's file now. The file may have grown or shrunk since
// it was opened (a log still written, a text cut short by an editor); reads
// after this call end at the size found, and bytes kept from before that lie
// past it are forgotten. One fstat for a document's stream, so it is meant
// for once per block load, never per character. The position is unchanged.
// Returns -1 when the size cannot be told.
StreamPos stream_file_end(Document* document);

// Reads the character at the stream position as one UTF-16 unit. Forward leaves
// the position just past it; backward leaves it at the first byte of the
// character before it (at offset 0 it stays 0). Returns a ReadResult; the unit
// is written for READ_OK, READ_AT_START, and READ_AT_END when a unit was left.
int32_t read_char(Document* document, uint16_t* unit, int32_t direction);

// First byte of the character that holds the byte at pos, for an offset that
// may fall inside a character (a saved position in a file edited since): pos
// rounded down to a whole character in UTF-16 and UTF-32; in UTF-8 the
// nearest byte at or up to 3 bytes before pos that is no continuation byte,
// or pos when there is none; pos in the 8-bit code pages. The stream does not
// move; a failed look answers pos.
StreamPos character_start(Document* document, StreamPos pos);

// Offset just past the character at pos, as backward reading divides the
// file (in broken UTF-8 a lead byte then ends before a byte that is no
// continuation byte); the end of the file at the most. The stream is left at
// pos. Returns -1 when the stream fails.
StreamPos character_end(Document* document, StreamPos pos);

// The text buffer that read_paragraph fills; one run's text is valid at a time.
enum { TEXT_BUFFER_UNITS = 2048 };
extern uint16_t TextBuffer[TEXT_BUFFER_UNITS];

// Reads one run of text forward or backward from the stream position into
// buffer (TextBuffer), folding newlines, and points *text at its first unit
// (null when the run stored nothing). The text ends with a 0 unit; the unit 10
// is a line break. A single newline becomes a space or a line break as the
// document's wrap_kind says, and in hard-wrapped text by the length of the
// line before it in the file, whichever way and wherever the run began. A
// run ends where reading downward ends one whatever the place it started
// from: before an indented line (a single newline followed by a space or a
// tab, which belongs to neither line) and after a paragraph break (two or
// more newlines in a row). Returns a ReadResult: 0 when the buffer filled or
// the run ended there, -1 at the end of the file, -2 at its start, -3 on a
// stream error. The stream is left at the first unit the run did not
// consume; backward, at a paragraph break or an indented line, on the
// newline that the run above takes.
int32_t read_paragraph(Document* document, int32_t direction, uint16_t* buffer,
                       uint16_t** text);

// read_paragraph forward, reading no character that starts at or past limit
// (a character after a newline just before limit is looked at, to see
// whether an indented line begins there). Runs that reading downward ends
// at limit end there all the same. With NO_READ_LIMIT it is read_paragraph
// forward.
constexpr StreamPos NO_READ_LIMIT = INT64_MAX;
int32_t read_paragraph_until(Document* document, uint16_t* buffer, uint16_t** text,
                             StreamPos limit);

// The nearest place before pos where reading downward always begins a run,
// wherever it started above: the file's start, an indented line after a
// single newline, the first character after a paragraph break. Looks at
// most reach characters back; -1 when none lies within them, when pos is 0
// or on a stream error. Moves the stream.
StreamPos find_run_start_above(Document* document, StreamPos pos, int32_t reach);

// Reads the file's first character as the text of a run that holds it alone:
// a newline as a line break, a NUL (which would end the text) as U+FFFD. A
// backward run never starts at offset 0, so a block of only that character is
// read this way. The stream is left just past it. Returns READ_OK, or
// READ_ERROR when the stream fails.
int32_t read_first_unit(Document* document, uint16_t* unit);

#endif
