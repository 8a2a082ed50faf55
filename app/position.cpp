// position.cpp - the reading-position file "<path>.bm" beside the text file.
// Owns its format (a little-endian byte offset: 4 bytes, or 8 bytes for offsets
// of 2 GiB and more), checking a saved offset against the text file, and
// replacing the file atomically. Which block lies at the top of the screen is
// the view's business; where characters begin and decoding from the restored
// offset are the document's.
// Entry points: restore_reading_position, save_reading_position.
#include "position.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

// Writes bytes to a temporary file beside name and renames it over name, so
// that a crash or power loss while saving leaves the old position, never a
// torn file. On any failure the temporary file is removed and name is
// untouched.
static void replace_file(const std::string& name, const uint8_t* bytes, size_t length)
{
    std::string temporary = name + ".tmp";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return;
    bool written = fwrite(bytes, 1, length, file) == length && fflush(file) == 0 &&
                   fsync(fileno(file)) == 0;
    if (fclose(file) != 0)
        written = false;
    if (!written || rename(temporary.c_str(), name.c_str()) != 0)
        remove(temporary.c_str());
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
    if (offset < 0 || offset >= stream_size(document->stream))
        return;
    // An offset inside a character (the text was edited since it was saved)
    // moves back to that character's first byte.
    stream_seek(document->stream, character_start(document, offset));
}

void save_reading_position(BlockView* view, const char* path)
{
    if (view == nullptr || path == nullptr)
        return;
    const TextBlock* top_block = view_block_at(view, view->scroll);
    if (top_block == nullptr || top_block->start_pos < 0)
        return;

    // start_pos is the block's first character in either reading direction, so
    // the next start shows the block's first line at the top of the screen.
    uint8_t bytes[POSITION_BYTES_MAX];
    size_t length = encode_offset(top_block->start_pos, bytes);
    replace_file(position_file_name(path), bytes, length);
}
