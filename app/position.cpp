// position.cpp - the reading-position file "<path>.bm" beside the text file.
// Owns its format (a little-endian byte offset: 4 bytes, or 8 bytes for offsets
// of 2 GiB and more), checking a saved offset against the text file, and
// replacing the file atomically. Which block lies at the top of the screen is
// the view's business; decoding from the restored offset is the document's.
// Entry points: restore_reading_position, save_reading_position.
#include "position.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The longest encoding of an offset; a 4-byte file keeps the layout older
// versions wrote, so their files restore unchanged.
enum { POSITION_BYTES_MAX = 8 };

static std::string position_file_name(const char* path)
{
    return std::string(path) + ".bm";
}

// Returns the offset held in a whole file of length bytes, or -1 when the
// length is neither 4 nor 8 (a truncated or foreign file).
static int64_t decode_offset(const uint8_t* bytes, size_t length)
{
    if (length != 4 && length != 8)
        return -1;
    uint64_t value = 0;
    for (size_t i = length; i-- > 0;)
        value = value << 8 | bytes[i];
    if (length == 4)
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    return static_cast<int64_t>(value);
}

// Fills bytes with offset (not negative) and returns how many it takes.
static size_t encode_offset(int64_t offset, uint8_t* bytes)
{
    size_t length = offset <= INT32_MAX ? 4 : 8;
    uint64_t value = static_cast<uint64_t>(offset);
    for (size_t i = 0; i < length; ++i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value & 0xFF);
    return length;
}

// Returns the size of the file under stream, or -1 when it cannot be told.
// The document's stream need not have a descriptor of its own, so the size is
// found by seeking to the end; the position is put back.
static int64_t stream_file_size(FILE* stream)
{
    StreamPos here = stream_tell(stream);
    if (here < 0 || fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    StreamPos size = stream_tell(stream);
    if (stream_seek(stream, here) != 0)
        return -1;
    return size;
}

// A UTF-8 character takes at most 4 bytes, so its lead byte lies at most 3
// continuation bytes before any offset inside it. Without a lead byte within
// reach the bytes are no UTF-8 anyway, and the offset stays as it is.
static int64_t utf8_character_start(FILE* stream, int64_t offset)
{
    int64_t first = offset >= 3 ? offset - 3 : 0;
    size_t count = static_cast<size_t>(offset - first + 1);
    uint8_t bytes[4];
    if (stream_seek(stream, first) != 0 || fread(bytes, 1, count, stream) != count)
        return offset;
    for (int64_t at = offset; at >= first; --at) {
        if ((bytes[at - first] & 0xC0) != 0x80)
            return at;
    }
    return offset;
}

// An offset that falls inside a character (the text file was edited since the
// offset was saved) moves back to that character's first byte.
static int64_t character_start(Document* document, int64_t offset)
{
    switch (document->encoding_kind) {
    case ENCODING_UTF16:
        return offset & ~int64_t{1};
    case ENCODING_UTF32:
        return offset & ~int64_t{3};
    case ENCODING_UTF8:
        return utf8_character_start(document->stream, offset);
    default:
        return offset;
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
static void replace_file(const std::string& name, const uint8_t* bytes, size_t length)
{
    // Without a '/' the folder is the working one: npos + 1 is 0.
    std::string temporary = name.substr(0, name.rfind('/') + 1) + ".position-XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return;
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
    if (!written || rename(temporary.c_str(), name.c_str()) != 0)
        unlink(temporary.c_str());
}

void restore_reading_position(Document* document, const char* path)
{
    if (document == nullptr || document->stream == nullptr || path == nullptr)
        return;
    FILE* file = fopen(position_file_name(path).c_str(), "rb");
    if (file == nullptr)
        return;
    // One byte more than the longest format, so that a longer file is seen as
    // foreign rather than read as its first 8 bytes.
    uint8_t bytes[POSITION_BYTES_MAX + 1];
    size_t length = fread(bytes, 1, sizeof bytes, file);
    fclose(file);

    int64_t offset = decode_offset(bytes, length);
    if (offset < 0 || offset >= stream_file_size(document->stream))
        return;
    stream_seek(document->stream, character_start(document, offset));
}

void save_reading_position(BlockView* view, const char* path)
{
    if (view == nullptr || path == nullptr)
        return;
    // A scroll row on the seam between two blocks lies in both; the lower one
    // begins on the screen's top row, so the last block that holds it wins.
    const TextBlock* top_block = nullptr;
    for (const TextBlock* block : view->blocks) {
        if (block != nullptr && range_contains(block->top, block->bottom, view->scroll))
            top_block = block;
    }
    if (top_block == nullptr || top_block->start_pos < 0)
        return;

    // start_pos is the block's first character in either reading direction, so
    // the next start shows the block's first line at the top of the screen.
    uint8_t bytes[POSITION_BYTES_MAX];
    size_t length = encode_offset(top_block->start_pos, bytes);
    replace_file(position_file_name(path), bytes, length);
}
