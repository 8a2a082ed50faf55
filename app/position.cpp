// position.cpp - the reading-position file "<path>.bm" beside the text file.
// Owns its format, checking a saved offset against the text file, and
// replacing the file atomically. Which block lies at the top of the screen is
// the view's business; where characters begin and decoding from the restored
// offset are the document's.
// Entry points: restore_reading_position, save_reading_position; and the
// format on its own (read_position_file, write_position_file,
// write_old_position_file), which position-tool serves to the scripts.
//
// The format, all little-endian, told apart by the file's length:
//   12 bytes  the block's offset in 8 bytes, then the rows the screen's top
//             lies below the block's top in 4 (signed); written now
//    8 bytes  the offset alone, as earlier versions wrote it from 2 GiB on
//    4 bytes  the offset alone (signed), as earlier versions wrote it below
// The offset comes first so that a program that reads only the first 4 bytes
// still finds the block of a text under 2 GiB. Any other length is foreign.
#include "position.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

enum {
    OFFSET_BYTES_OLD = 4,
    OFFSET_BYTES = 8,
    ROWS_BYTES = 4,
    POSITION_BYTES = OFFSET_BYTES + ROWS_BYTES
};

static std::string position_file_name(const char* path)
{
    return std::string(path) + ".bm";
}

static uint64_t read_little_endian(const uint8_t* bytes, size_t length)
{
    uint64_t value = 0;
    for (size_t i = length; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

static void write_little_endian(uint64_t value, uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value & 0xFF);
}

// The place held in a whole file of length bytes; offset -1 for a length the
// format does not know (a truncated or foreign file). Rows are 0 in the
// layouts that have none, and may be anything in a hostile file.
static ReadingPlace decode_place(const uint8_t* bytes, size_t length)
{
    switch (length) {
    case OFFSET_BYTES_OLD:
        return {static_cast<int32_t>(read_little_endian(bytes, OFFSET_BYTES_OLD)), 0};
    case OFFSET_BYTES:
        return {static_cast<int64_t>(read_little_endian(bytes, OFFSET_BYTES)), 0};
    case POSITION_BYTES:
        return {static_cast<int64_t>(read_little_endian(bytes, OFFSET_BYTES)),
                static_cast<int32_t>(read_little_endian(bytes + OFFSET_BYTES, ROWS_BYTES))};
    default:
        return {-1, 0};
    }
}

// Writes bytes to a temporary file beside name and renames it over name, so
// that a crash or power loss while saving leaves the old position, never a
// torn file. The temporary is made by mkstemp: a new regular file of our own
// or nothing, so a link, FIFO or file already planted in a shared folder is
// never written through, truncated or waited on. Its short name beside name
// stays within NAME_MAX whenever name does, however long the text's name is.
// It gets the permissions an ordinary new file would, not mkstemp's 0600. On
// any failure the temporary file is removed and name is untouched; a name
// that is itself a link is replaced by the rename, not written through.
static bool replace_file(const std::string& name, const uint8_t* bytes, size_t length)
{
    // Without a '/' the folder is the working one: npos + 1 is 0.
    std::string temporary = name.substr(0, name.rfind('/') + 1) + ".position-XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0;
    for (size_t done = 0; written && done < length;) {
        ssize_t wrote = write(fd, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        written = wrote > 0;
        done += written ? static_cast<size_t>(wrote) : 0;
    }
    written = written && fsync(fd) == 0;
    if (close(fd) != 0)
        written = false;
    if (!written || rename(temporary.c_str(), name.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

ReadingPlace read_position_file(const char* name)
{
    // Only a regular file is read: opening a FIFO left in its place (in a
    // shared folder, say) would wait for a writer before the first screen,
    // and a device could hand out anything. O_NONBLOCK keeps the open itself
    // from waiting; the check then refuses what is not a file.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {-1, 0};
    struct stat status;
    // One byte more than the longest layout, so that a longer file is seen as
    // foreign rather than read as its first 12 bytes.
    uint8_t bytes[POSITION_BYTES + 1];
    size_t length = 0;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        for (;;) {
            ssize_t got = read(fd, bytes + length, sizeof bytes - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            length += static_cast<size_t>(got);
            if (length == sizeof bytes)
                break;
        }
    }
    close(fd);
    const ReadingPlace place = decode_place(bytes, length);
    return place.offset >= 0 ? place : ReadingPlace{-1, 0};
}

bool write_position_file(const char* name, ReadingPlace place)
{
    uint8_t bytes[POSITION_BYTES];
    write_little_endian(static_cast<uint64_t>(place.offset), bytes, OFFSET_BYTES);
    write_little_endian(static_cast<uint64_t>(place.rows), bytes + OFFSET_BYTES, ROWS_BYTES);
    return replace_file(name, bytes, POSITION_BYTES);
}

bool write_old_position_file(const char* name, int64_t offset)
{
    uint8_t bytes[OFFSET_BYTES];
    const size_t length = offset >= 0 && offset <= INT32_MAX ? OFFSET_BYTES_OLD : OFFSET_BYTES;
    write_little_endian(static_cast<uint64_t>(offset), bytes, length);
    return replace_file(name, bytes, length);
}

ReadingPlace restore_reading_position(Document* document, const char* path)
{
    if (document == nullptr || document->stream == nullptr || path == nullptr)
        return {-1, 0};
    ReadingPlace place = read_position_file(position_file_name(path).c_str());
    if (place.offset < 0 || place.offset >= stream_file_end(document))
        return {-1, 0};
    // An offset inside a character (the text was edited since it was saved)
    // moves back to that character's first byte.
    place.offset = character_start(document, place.offset);
    return place;
}

void save_reading_position(BlockView* view, const char* path)
{
    if (view == nullptr || path == nullptr)
        return;
    const TextBlock* top_block = view_block_at(view, view->scroll);
    if (top_block == nullptr || top_block->start_pos < 0)
        return;

    // start_pos is the block's first character in either reading direction;
    // a block read downward, rebuilt from there, has the same lines, and the
    // screen's top goes back to the same row of it. A scroll row on a seam is the lower
    // block's first row, so it saves that block and 0 rows.
    write_position_file(position_file_name(path).c_str(),
                        {top_block->start_pos, view->scroll - top_block->top});
}
