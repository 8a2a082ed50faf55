// stream.cpp - the Document's stream and its positions. Owns FileWindow, the
// window of file bytes a Document's stdio stream reads through, and the
// position functions every layer uses. Decoding is decode.cpp's, opening the
// Document document.cpp's.
// Entry points: open_windowed_stream, stream_tell, stream_seek,
// stream_file_end, stream_bytes_at, stream_span_at, stream_has_byte_at,
// stream_at_end.
//
// Why a window of our own: the reader walks a file backward one character at
// a time, and every character then means taking the position, looking at a
// few bytes before it and moving there. Through stdio that is an ftello, an
// fread and one or two fseeko per character (glibc even ends every seek with
// an lseek), several hundred instructions for a few bytes. So the stdio
// stream is unbuffered and made with fopencookie over a FileWindow that reads
// the file with pread, 64 KiB at a time: the window's offset is the stream's
// position. stdio then holds no bytes of its own, so the document layer reads
// the window directly (the Document holds it beside the stream) and moves
// the offset, and stdio calls made by anyone else (fread, fseeko, ftello)
// still see the same position through the cookie functions. A Document
// without a window (tests hand in plain streams) goes through stdio.
// Positions are plain 64-bit offsets (ftello/fseeko, never fpos_t), which
// keeps files past 2 and 4 GiB readable.
#include "stream.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

enum {
    WINDOW_BYTES = 64 * 1024,
    // A window loaded while walking backward keeps this much after the offset
    // asked for, so that the bytes a backward step looks at past a
    // character's start are in it too.
    WINDOW_TAIL_BYTES = 4 * 1024
};

struct FileWindow {
    int fd;
    StreamPos offset;    // the stream's position
    StreamPos base;      // file offset of bytes[0]
    size_t length;       // valid bytes in bytes
    StreamPos file_end;  // the file's size as last seen (a load reaching it, or
                         // stream_file_end), else -1
    uint8_t bytes[WINDOW_BYTES];
};

// Loads the window so that it starts at pos, or, when pos lies below the
// window (a backward walk), so that it ends a little after pos. Returns -1
// when the file cannot be read.
static int window_load(FileWindow* w, StreamPos pos)
{
    StreamPos base = pos;
    if (pos < w->base)
        base = pos > WINDOW_BYTES - WINDOW_TAIL_BYTES ? pos - (WINDOW_BYTES - WINDOW_TAIL_BYTES)
                                                      : 0;
    size_t length = 0;
    while (length < WINDOW_BYTES) {
        ssize_t got = pread(w->fd, w->bytes + length, WINDOW_BYTES - length,
                            static_cast<off_t>(base + static_cast<StreamPos>(length)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The bytes are partly overwritten: keep nothing of them.
            w->length = 0;
            return -1;
        }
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

// Makes as much of [pos, pos + count) as the file holds available in the
// window, loading it only when the range leaves the window and the file goes
// on. Returns the number of bytes available from pos, or -1 on a read error.
static ssize_t window_reach(FileWindow* w, StreamPos pos, size_t count)
{
    StreamPos want_end = pos + static_cast<StreamPos>(count);
    StreamPos end = w->base + static_cast<StreamPos>(w->length);
    bool inside = pos >= w->base && want_end <= end;
    // Asking again at the end of the file, as every forward read's look for
    // more text does, must not cost a pread each time.
    bool known_past = w->file_end >= 0 && pos >= w->base && end >= w->file_end;
    if (!inside && !known_past && window_load(w, pos) < 0)
        return -1;
    end = w->base + static_cast<StreamPos>(w->length);
    if (pos < w->base || pos >= end)
        return 0;
    StreamPos available = end - pos;
    return static_cast<ssize_t>(available < static_cast<StreamPos>(count) ? available
                                                                          : count);
}

static ssize_t window_read(void* cookie, char* destination, size_t size)
{
    FileWindow* w = static_cast<FileWindow*>(cookie);
    ssize_t count = window_reach(w, w->offset, size);
    if (count <= 0)
        return count;
    memcpy(destination, w->bytes + (w->offset - w->base), static_cast<size_t>(count));
    w->offset += count;
    return count;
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

FILE* open_windowed_stream(int fd, FileWindow** window)
{
    *window = nullptr;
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
    // Unbuffered, so that stdio never holds bytes the window's offset has
    // already passed: the offset is then the stream's position for everyone.
    setvbuf(stream, nullptr, _IONBF, 0);
    // Only the main thread ever touches a Document.
    __fsetlocking(stream, FSETLOCKING_BYCALLER);
    *window = w;
    return stream;
}

StreamPos stream_tell(const Document* document)
{
    FileWindow* w = document->window;
    if (w != nullptr)
        return w->offset;
    return static_cast<StreamPos>(ftello(document->stream));
}

int32_t stream_seek(Document* document, StreamPos pos)
{
    FileWindow* w = document->window;
    FILE* stream = document->stream;
    // A stream that has seen its end keeps saying so until a real seek
    // clears the flag; such seeks are rare (the end of a forward walk).
    if (w != nullptr && pos >= 0 && !feof_unlocked(stream)) {
        w->offset = pos;
        return 0;
    }
    return fseeko(stream, static_cast<off_t>(pos), SEEK_SET) == 0 ? 0 : -1;
}

StreamPos stream_file_end(Document* document)
{
    FileWindow* w = document->window;
    if (w == nullptr) {
        FILE* stream = document->stream;
        StreamPos here = static_cast<StreamPos>(ftello(stream));
        if (here < 0 || fseeko(stream, 0, SEEK_END) != 0)
            return -1;
        StreamPos size = static_cast<StreamPos>(ftello(stream));
        return fseeko(stream, static_cast<off_t>(here), SEEK_SET) == 0 ? size : -1;
    }
    struct stat status;
    if (fstat(w->fd, &status) != 0)
        return -1;
    const StreamPos size = status.st_size;
    w->file_end = size;
    // Bytes of a file that has shrunk must not be read from the window after
    // the file lost them; a file that grew is read further once the window
    // is left, as file_end no longer says it ends there.
    const StreamPos window_end = w->base + static_cast<StreamPos>(w->length);
    if (window_end > size)
        w->length = size > w->base ? static_cast<size_t>(size - w->base) : 0;
    return size;
}

const uint8_t* stream_bytes_at(Document* document, StreamPos pos, size_t count, size_t* got)
{
    assert(count <= STREAM_PEEK_MAX);
    FileWindow* w = document->window;
    if (w != nullptr) {
        // Nearly every look falls inside the window already.
        StreamPos at = pos - w->base;
        if (at >= 0 && at + static_cast<StreamPos>(count) <= static_cast<StreamPos>(w->length)) {
            *got = count;
            return w->bytes + at;
        }
    }
    // Past the window, or a plain stream: the general look.
    static uint8_t bytes[STREAM_PEEK_MAX];
    return stream_span_at(document, pos, count, bytes, got);
}

const uint8_t* stream_span_at(Document* document, StreamPos pos, size_t count,
                              uint8_t* scratch, size_t* got)
{
    assert(count <= STREAM_SPAN_MAX && STREAM_SPAN_MAX <= WINDOW_BYTES);
    FileWindow* w = document->window;
    if (w != nullptr) {
        ssize_t available = window_reach(w, pos, count);
        if (available < 0)
            return nullptr;
        *got = static_cast<size_t>(available);
        return available > 0 ? w->bytes + (pos - w->base) : w->bytes;
    }

    // A plain stream: read through stdio and put the position back.
    FILE* stream = document->stream;
    StreamPos here = static_cast<StreamPos>(ftello(stream));
    if (here < 0 || fseeko(stream, static_cast<off_t>(pos), SEEK_SET) != 0)
        return nullptr;
    *got = fread(scratch, 1, count, stream);
    bool failed = ferror(stream) != 0;
    if (fseeko(stream, static_cast<off_t>(here), SEEK_SET) != 0 || failed)
        return nullptr;
    return scratch;
}

bool stream_has_byte_at(Document* document, StreamPos pos)
{
    size_t got = 0;
    return stream_bytes_at(document, pos, 1, &got) == nullptr || got > 0;
}

bool stream_at_end(Document* document)
{
    return !stream_has_byte_at(document, stream_tell(document));
}
