// document.cpp - the Document record: opening a text file, settling its
// encoding and newline convention once, and closing it. Owns the Document's
// stream, a stdio stream over a read-ahead window of file bytes.
// Encoding guesses are m_def_code's (detect.cpp) and character decoding is
// read_char's (decode.cpp); this file only maps and reports their answers.
// Entry points: document_open, document_close, at_file_start,
// detect_newline_kind.
#include "detect.h"
#include "document.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The encoding sample handed to the detector; enough text for its letter-pair
// statistics while keeping the buffer on the stack.
enum { SAMPLE_BYTES = 150, DETECT_PAIR_LIMIT = 255 };

struct DetectedKind {
    int32_t encoding_kind;
    int32_t file_big_endian; // -1: the detector says nothing about byte order
    const char* message;
};

// Indexed by DetectedCodepage.
static const DetectedKind detected_kinds[] = {
    {ENCODING_CP866, -1, "CODEPAGE: CP866"},
    {ENCODING_CP1251, -1, "CODEPAGE: CP1251"},
    {ENCODING_KOI8R, -1, "CODEPAGE: KOI8R"},
    {ENCODING_UTF8, -1, "CODEPAGE: UTF8"},
    {ENCODING_UTF16, 1, "CODEPAGE: UTF16BE"},
    {ENCODING_UTF16, 0, "CODEPAGE: UTF16LE"},
    {ENCODING_UTF32, 0, "CODEPAGE: UTF32LE"},
    {ENCODING_UTF32, 1, "CODEPAGE: UTF32BE"},
};

// For an answer outside the table: the detector's own choice for text it
// cannot tell apart (an empty sample comes out as CP866).
static const DetectedKind unknown_detected_kind = {ENCODING_CP866, -1, "CODEPAGE: UNKNOWN"};

static const char* const newline_messages[] = {
    "NEW LINE TYPE: CR",
    "NEW LINE TYPE: LF",
    "NEW LINE TYPE: CRLF",
    "NEW LINE TYPE: UNKNOWN",
};

static int32_t machine_is_big_endian()
{
    uint16_t one = 1;
    uint8_t first_byte;
    memcpy(&first_byte, &one, 1);
    return first_byte == 0 ? 1 : 0;
}

// The stream under a Document reads through a window of file bytes of its
// own. glibc's fseeko ends even a seek inside the stdio buffer with an lseek
// to resynchronise the descriptor, which would make backward reading cost a
// system call per character. Under this stream a seek only moves an offset,
// and the file is read with pread one window at a time. The stdio buffer on
// top is kept small because every seek refills it from the window.
enum {
    WINDOW_BYTES = 64 * 1024,
    // A window loaded while walking backward keeps this much after the offset
    // asked for: decoding reads a few bytes past a character's start and the
    // stdio buffer reads a block from below it, and both must stay inside.
    WINDOW_TAIL_BYTES = 4 * 1024,
    STDIO_BUFFER_BYTES = 64  // a power of two: glibc aligns refills to it
};

struct FileWindow {
    int fd;
    StreamPos offset;  // where the stream reads next, as the stream sees it
    StreamPos base;    // file offset of bytes[0]
    size_t length;     // valid bytes in bytes
    StreamPos file_end;  // the file's size once a load has reached it, else -1
    char stdio_buffer[STDIO_BUFFER_BYTES];
    uint8_t bytes[WINDOW_BYTES];
};

// Loads the window around w->offset. Returns -1 when the file cannot be read.
static int window_fill(FileWindow* w)
{
    StreamPos base = w->offset;
    if (w->offset < w->base)
        base = w->offset > WINDOW_BYTES - WINDOW_TAIL_BYTES
                   ? w->offset - (WINDOW_BYTES - WINDOW_TAIL_BYTES)
                   : 0;
    size_t length = 0;
    while (length < WINDOW_BYTES) {
        ssize_t got = pread(w->fd, w->bytes + length, WINDOW_BYTES - length,
                            static_cast<off_t>(base + static_cast<StreamPos>(length)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    w->base = base;
    w->length = length;
    if (length < WINDOW_BYTES)
        w->file_end = base + static_cast<StreamPos>(length);
    return 0;
}

static ssize_t window_read(void* cookie, char* destination, size_t size)
{
    FileWindow* w = static_cast<FileWindow*>(cookie);
    StreamPos end = w->base + static_cast<StreamPos>(w->length);
    bool inside = w->offset >= w->base && w->offset < end;
    // Asking again at the end of the file, as every forward read's look for
    // more text does, must not cost a pread each time.
    bool past_end = w->file_end >= 0 && w->offset >= w->file_end;
    if (!inside && !past_end && window_fill(w) < 0)
        return -1;
    end = w->base + static_cast<StreamPos>(w->length);
    if (w->offset < w->base || w->offset >= end)
        return 0;
    size_t available = static_cast<size_t>(end - w->offset);
    size_t count = size < available ? size : available;
    memcpy(destination, w->bytes + (w->offset - w->base), count);
    w->offset += static_cast<StreamPos>(count);
    return static_cast<ssize_t>(count);
}

static int window_seek(void* cookie, off64_t* position, int whence)
{
    FileWindow* w = static_cast<FileWindow*>(cookie);
    StreamPos target = *position;
    if (whence == SEEK_CUR) {
        target += w->offset;
    } else if (whence == SEEK_END) {
        struct stat status;
        if (fstat(w->fd, &status) != 0)
            return -1;
        target += status.st_size;
    }
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    w->offset = target;
    *position = target;
    return 0;
}

static int window_close(void* cookie)
{
    FileWindow* w = static_cast<FileWindow*>(cookie);
    int result = close(w->fd);
    free(w);
    return result;
}

// Opens path for reading as a stdio stream over a FileWindow; null when the
// file cannot be opened.
static FILE* open_windowed_stream(const char* path)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    FileWindow* w = static_cast<FileWindow*>(malloc(sizeof(FileWindow)));
    if (!w) {
        close(fd);
        return nullptr;
    }
    w->fd = fd;
    w->offset = 0;
    w->base = 0;
    w->length = 0;
    w->file_end = -1;
    cookie_io_functions_t functions = {window_read, nullptr, window_seek, window_close};
    FILE* stream = fopencookie(w, "rb", functions);
    if (!stream) {
        free(w);
        close(fd);
        return nullptr;
    }
    setvbuf(stream, w->stdio_buffer, _IOFBF, STDIO_BUFFER_BYTES);
    // Only the main thread ever touches a Document, and the stream lock's
    // atomic operations would otherwise be most of the cost of a character.
    __fsetlocking(stream, FSETLOCKING_BYCALLER);
    return stream;
}

// Reads the sample from the start of the file, asks the detector and stores
// its answer. The stream is back at offset 0 afterwards.
static void detect_encoding(Document* document)
{
    uint8_t sample[SAMPLE_BYTES];
    size_t length = fread(sample, 1, SAMPLE_BYTES, document->stream);
    stream_seek(document->stream, 0);

    uint32_t detected = m_def_code(sample, static_cast<int32_t>(length), DETECT_PAIR_LIMIT);
    const DetectedKind& kind = detected < sizeof detected_kinds / sizeof detected_kinds[0]
                                   ? detected_kinds[detected]
                                   : unknown_detected_kind;
    document->encoding_kind = kind.encoding_kind;
    if (kind.file_big_endian >= 0)
        document->file_big_endian = kind.file_big_endian;
    puts(kind.message);
}

// A caller that names UTF-16 or UTF-32 gets little-endian units, the order
// such files most often have; only detection finds a file's own byte order.
Document* document_open(const char* path, int32_t kind)
{
    FILE* stream = open_windowed_stream(path);
    if (!stream)
        return nullptr;
    Document* document = static_cast<Document*>(malloc(sizeof(Document)));
    if (!document) {
        fclose(stream);
        return nullptr;
    }
    document->stream = stream;
    document->newline_kind = NEWLINE_UNKNOWN;
    document->encoding_kind = kind;
    document->file_big_endian = 0;

    document->machine_big_endian = machine_is_big_endian();
    puts(document->machine_big_endian ? "MACHINE ENDIAN: BIG ENDIAN"
                                      : "MACHINE ENDIAN: LITTLE ENDIAN");
    if (kind == ENCODING_DETECT)
        detect_encoding(document);
    document->newline_kind = detect_newline_kind(document);
    return document;
}

int32_t document_close(Document* document)
{
    if (!document)
        return -1;
    int32_t result = fclose(document->stream);
    free(document);
    return result;
}

int32_t at_file_start(FILE* stream)
{
    // An offset compare, not a seek to 0 and back: a seek would empty the
    // stdio buffer, and backward reading asks this before every character.
    return stream_tell(stream) == 0 ? 1 : 0;
}

int32_t detect_newline_kind(Document* document)
{
    FILE* stream = document->stream;
    StreamPos saved = stream_tell(stream);
    stream_seek(stream, 0);

    int32_t kind = NEWLINE_UNKNOWN;
    for (;;) {
        // A read that delivers nothing leaves 0 here, which is neither CR nor LF.
        uint16_t unit = 0;
        int32_t code = read_char(document, &unit, DIRECTION_FORWARD);
        if (unit == '\r' || unit == '\n') {
            uint16_t follower = 0;
            read_char(document, &follower, DIRECTION_FORWARD);
            if (unit == '\r')
                kind = follower == '\n' ? NEWLINE_CRLF : NEWLINE_CR;
            else
                kind = follower == '\r' ? NEWLINE_CRLF : NEWLINE_LF;
            break;
        }
        if (code != READ_OK)
            break;
    }

    stream_seek(stream, saved);
    puts(newline_messages[kind]);
    return kind;
}
