// fuzz_read_char.cpp - fuzzes opening and character decoding on arbitrary files.
// The input is the file. It is opened with detection and then in every kind
// (UTF-16 and UTF-32 in both byte orders), and read forward from the start to
// the end and backward from its last character to the start; the detected
// document is read again after the file shrinks and after it grows. Checks that
// positions stay inside the file and move every step, that the walks end with
// the right code, that a backward read returns the same unit as a forward read
// from the same position, and that the newline kind agrees with the text.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"
#include "fuzz_support.h"

namespace {

struct Step {
    StreamPos pos;  // where the character starts
    uint16_t unit;
};

const uint16_t UNWRITTEN = 0xDEAD;

}  // namespace

// Bytes per character of a fixed-width kind, or 0 for UTF-8.
static int32_t unit_width(int32_t kind)
{
    switch (kind) {
    case ENCODING_UTF8: return 0;
    case ENCODING_UTF16: return 2;
    case ENCODING_UTF32: return 4;
    default: return 1;
    }
}

// Bytes that the character at pos takes when the file is long enough: UTF-8
// goes by the lead byte alone, continuation bytes unchecked.
static StreamPos character_length(const uint8_t* data, StreamPos pos, int32_t kind)
{
    const int32_t width = unit_width(kind);
    if (width != 0)
        return width;
    const uint8_t lead = data[pos];
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Whether the character at pos was cut short by the end of the file; its unit
// is the decoder's own choice then and need not match across directions.
static bool cut_short(const uint8_t* data, StreamPos size, StreamPos pos, int32_t kind)
{
    return pos + character_length(data, pos, kind) > size;
}

static std::vector<Step> walk_forward(Document* document, const uint8_t* data, StreamPos size)
{
    std::vector<Step> steps;
    FUZZ_CHECK(stream_seek(document, 0) == 0);
    for (;;) {
        FUZZ_CHECK(static_cast<StreamPos>(steps.size()) <= size);
        const StreamPos before = stream_tell(document);
        uint16_t unit = UNWRITTEN;
        const int32_t code = read_char(document, &unit, DIRECTION_FORWARD);
        const StreamPos after = stream_tell(document);
        FUZZ_CHECK(code == READ_OK || code == READ_AT_END);
        if (code == READ_AT_END && before == size) {
            // Nothing was left: no unit, no move.
            FUZZ_CHECK(unit == UNWRITTEN && after == size);
            break;
        }
        FUZZ_CHECK(after > before && after <= size);
        // A character takes its whole length, or what is left of the file.
        const StreamPos length = character_length(data, before, document->encoding_kind);
        FUZZ_CHECK(after - before == length || (after == size && after - before < length));
        steps.push_back({before, unit});
        if (code == READ_AT_END) {
            FUZZ_CHECK(after == size);
            break;
        }
        FUZZ_CHECK(after < size);
    }
    // Past the end every read says so, writes nothing and stays put.
    uint16_t unit = UNWRITTEN;
    FUZZ_CHECK(read_char(document, &unit, DIRECTION_FORWARD) == READ_AT_END);
    FUZZ_CHECK(unit == UNWRITTEN && stream_tell(document) == size);
    return steps;
}

// Reads backward from the last character to the start of the file.
static void walk_backward(Document* document, StreamPos size, const std::vector<Step>& forward)
{
    const int32_t width = unit_width(document->encoding_kind);
    const bool aligned = width != 0 && size % width == 0;
    FUZZ_CHECK(stream_seek(document, forward.back().pos) == 0);
    size_t index = forward.size();
    for (StreamPos count = 0;; ++count) {
        FUZZ_CHECK(count <= size);
        const StreamPos before = stream_tell(document);
        FUZZ_CHECK(at_file_start(document) == (before == 0 ? 1 : 0));
        FUZZ_CHECK(stream_tell(document) == before);
        uint16_t unit = UNWRITTEN;
        const int32_t code = read_char(document, &unit, DIRECTION_BACKWARD);
        const StreamPos after = stream_tell(document);
        FUZZ_CHECK(code == READ_OK || code == READ_AT_START);
        if (aligned) {
            // Whole units only: the backward walk retraces the forward one.
            --index;
            FUZZ_CHECK(forward[index].pos == before && forward[index].unit == unit);
        }
        if (code == READ_AT_START) {
            FUZZ_CHECK(before == 0 && after == 0);
            break;
        }
        FUZZ_CHECK(after < before && after >= 0);
        if (width == 0)
            FUZZ_CHECK(before - after <= 5);
    }
    if (aligned)
        FUZZ_CHECK(index == 0);
}

// A backward read returns the character at the position, as a forward read does.
static void compare_directions(Document* document, const uint8_t* data, StreamPos size,
                               const std::vector<Step>& forward)
{
    for (const Step& step : forward) {
        if (cut_short(data, size, step.pos, document->encoding_kind))
            continue;
        FUZZ_CHECK(stream_seek(document, step.pos) == 0);
        uint16_t unit = UNWRITTEN;
        read_char(document, &unit, DIRECTION_BACKWARD);
        FUZZ_CHECK(unit == step.unit);
    }
}

// The newline kind follows from the first CR or LF among the decoded units.
static int32_t expected_newline_kind(const std::vector<Step>& forward)
{
    for (size_t i = 0; i < forward.size(); ++i) {
        const uint16_t unit = forward[i].unit;
        if (unit != 13 && unit != 10)
            continue;
        const uint16_t follower = i + 1 < forward.size() ? forward[i + 1].unit : 0;
        if (unit == 13)
            return follower == 10 ? NEWLINE_CRLF : NEWLINE_CR;
        return follower == 13 ? NEWLINE_CRLF : NEWLINE_LF;
    }
    return NEWLINE_UNKNOWN;
}

static void check_document(Document* document, const uint8_t* data, StreamPos size)
{
    FUZZ_CHECK(stream_tell(document) == 0);
    FUZZ_CHECK(document->encoding_kind >= ENCODING_KOI8R &&
               document->encoding_kind <= ENCODING_MAC_CYRILLIC);
    const std::vector<Step> forward = walk_forward(document, data, size);
    FUZZ_CHECK(forward.empty() == (size == 0));
    if (forward.empty())
        return;
    walk_backward(document, size, forward);
    compare_directions(document, data, size, forward);
}

// The file shrinks and then grows while the document is open, its window
// full of the bytes read so far. Reads before the document looks at the end
// again may still find the old bytes, but never more than there were; once
// stream_file_end has looked, the document reads the file exactly as it is.
static void check_size_changes(Document* document, const std::string& path, const uint8_t* data,
                               size_t size)
{
    const size_t shorter = size == 0 ? 0 : data[size - 1] % (size + 1);
    FUZZ_CHECK(truncate(path.c_str(), static_cast<off_t>(shorter)) == 0);
    FUZZ_CHECK(stream_seek(document, 0) == 0);
    for (StreamPos steps = 0;; ++steps) {
        FUZZ_CHECK(steps <= static_cast<StreamPos>(size));
        uint16_t unit = UNWRITTEN;
        const int32_t code = read_char(document, &unit, DIRECTION_FORWARD);
        FUZZ_CHECK(code == READ_OK || code == READ_AT_END);
        FUZZ_CHECK(stream_tell(document) <= static_cast<StreamPos>(size));
        if (code != READ_OK)
            break;
    }
    FUZZ_CHECK(stream_file_end(document) == static_cast<StreamPos>(shorter));
    FUZZ_CHECK(stream_seek(document, 0) == 0);
    check_document(document, data, static_cast<StreamPos>(shorter));

    // Grown past its first size: the shorter file, then the whole input again.
    std::vector<uint8_t> grown(data, data + shorter);
    grown.insert(grown.end(), data, data + size);
    FILE* file = fopen(path.c_str(), "ab");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(fclose(file) == 0);
    FUZZ_CHECK(stream_file_end(document) == static_cast<StreamPos>(grown.size()));
    FUZZ_CHECK(stream_seek(document, 0) == 0);
    check_document(document, grown.data(), static_cast<StreamPos>(grown.size()));
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = write_scratch_file("text.txt", data, size);
    const StreamPos file_size = static_cast<StreamPos>(size);

    Document* detected = document_open(path.c_str(), ENCODING_DETECT);
    FUZZ_CHECK(detected != nullptr);
    FUZZ_CHECK(detected->machine_big_endian == 0 || detected->machine_big_endian == 1);
    FUZZ_CHECK(stream_tell(detected) == 0);
    const int32_t newline_kind = detected->newline_kind;
    check_document(detected, data, file_size);
    FUZZ_CHECK(newline_kind == expected_newline_kind(walk_forward(detected, data, file_size)));
    check_size_changes(detected, path, data, size);
    FUZZ_CHECK(document_close(detected) == 0);
    // The file as it was, for the kinds below.
    write_scratch_file("text.txt", data, size);

    for (int32_t kind = ENCODING_KOI8R; kind <= ENCODING_MAC_CYRILLIC; ++kind) {
        const int32_t orders = kind == ENCODING_UTF16 || kind == ENCODING_UTF32 ? 2 : 1;
        for (int32_t big_endian = 0; big_endian < orders; ++big_endian) {
            Document* document = document_open(path.c_str(), kind);
            FUZZ_CHECK(document != nullptr && document->encoding_kind == kind);
            document->file_big_endian = big_endian;
            check_document(document, data, file_size);
            FUZZ_CHECK(document_close(document) == 0);
        }
    }
    return 0;
}
