// fuzz_paragraph.cpp - fuzzes the paragraph reader on arbitrary files.
// The last bytes of the input choose the encoding (or detection), the byte
// order, a start offset, up to 64 reading directions and whether the file is
// read as hard-wrapped or as one paragraph per line; the bytes before them
// are the file. Runs of alternating directions from that offset must each stay
// inside the file and inside TextBuffer, give the same text when repeated, and
// move the stream or report the end. Whole walks forward from the start and
// backward from the last character must deliver every character of the file
// that folding leaves alone, in order, as read_char sees them; read as one
// paragraph per line, folding makes no space, so the file's spaces are
// compared too.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "document.h"
#include "fuzz_support.h"

namespace {

struct Run {
    int32_t code;
    StreamPos after;
    std::vector<uint16_t> text;  // the delivered units up to the buffer's end
    bool has_text;
};

// Folding turns newlines into these (spaces only in hard-wrapped files);
// the walks compare everything else.
bool folded(uint16_t unit, bool makes_spaces)
{
    return unit == 10 || unit == 13 || (unit == 32 && makes_spaces);
}

// The reader may hand a NUL on as a 0 unit or as U+FFFD, so that it does not
// end the text early; the walks take the two as one.
const uint16_t REPLACEMENT = 0xFFFD;

}  // namespace

// One run from pos with TextBuffer filled with fill beforehand; checks where the
// text pointer may point and that index 0 survives backward runs.
static Run run_once(Document* document, StreamPos pos, int32_t direction, uint16_t fill)
{
    for (uint16_t& unit : TextBuffer)
        unit = fill;
    FUZZ_CHECK(stream_seek(document, pos) == 0);
    static uint16_t elsewhere[1];
    uint16_t* text = elsewhere;  // a run must set it to null or into the buffer
    Run run;
    run.code = read_paragraph(document, direction, TextBuffer, &text);
    run.after = stream_tell(document);
    run.has_text = text != nullptr;
    if (direction == DIRECTION_FORWARD) {
        FUZZ_CHECK(text == nullptr || text == TextBuffer);
    } else {
        // Index 0 holds only the file's first character, taken when nothing
        // else is left.
        FUZZ_CHECK(TextBuffer[0] == fill || (run.code == READ_AT_START && run.after == 0));
        FUZZ_CHECK(text == nullptr || (text >= TextBuffer && text <= TextBuffer + 2046));
        if (text != nullptr)
            FUZZ_CHECK(TextBuffer[2047] == 0);
    }
    if (text != nullptr)
        run.text.assign(text, TextBuffer + TEXT_BUFFER_UNITS);
    return run;
}

// The units of a forward text, up to its terminator. A NUL in the file ends it
// early here, which only makes the comparisons below weaker, never wrong.
static std::vector<uint16_t> forward_text(const Run& run)
{
    std::vector<uint16_t> units;
    for (uint16_t unit : run.text) {
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return units;
}

// A run read twice into buffers of different fill must deliver the same text:
// so the text is all written by the run, and a slot it skipped shows up.
static Run checked_run(Document* document, StreamPos pos, int32_t direction, StreamPos size)
{
    const Run first = run_once(document, pos, direction, 0xAAAA);
    const Run second = run_once(document, pos, direction, 0x5555);
    FUZZ_CHECK(first.code == second.code && first.after == second.after);
    FUZZ_CHECK(first.has_text == second.has_text);
    if (direction == DIRECTION_FORWARD) {
        FUZZ_CHECK(forward_text(first) == forward_text(second));
        // The terminator lies inside the buffer.
        FUZZ_CHECK(!first.has_text || forward_text(first).size() < first.text.size());
    } else {
        FUZZ_CHECK(first.text == second.text);
    }
    FUZZ_CHECK(first.after >= 0 && first.after <= size);
    if (direction == DIRECTION_FORWARD) {
        FUZZ_CHECK(first.code == READ_OK || first.code == READ_AT_END);
        if (first.code == READ_OK)
            FUZZ_CHECK(first.after > pos);
        else
            FUZZ_CHECK(first.after == size);
    } else {
        FUZZ_CHECK(first.code == READ_OK || first.code == READ_AT_START);
        if (first.code == READ_OK)
            FUZZ_CHECK(first.after < pos);
        else
            FUZZ_CHECK(first.after == 0);
    }
    return first;
}

// The characters of the file in reading order, as read_char gives them, and
// where the last one starts.
static std::vector<uint16_t> characters(Document* document, StreamPos* last_start)
{
    std::vector<uint16_t> units;
    *last_start = 0;
    FUZZ_CHECK(stream_seek(document, 0) == 0);
    for (;;) {
        const StreamPos before = stream_tell(document);
        uint16_t unit = 0;
        const int32_t code = read_char(document, &unit, DIRECTION_FORWARD);
        if (stream_tell(document) == before)
            break;
        *last_start = before;
        units.push_back(unit);
        if (code != READ_OK)
            break;
    }
    return units;
}

static std::vector<uint16_t> characters_backward(Document* document, StreamPos from)
{
    std::vector<uint16_t> units;
    FUZZ_CHECK(stream_seek(document, from) == 0);
    for (;;) {
        uint16_t unit = 0;
        const int32_t code = read_char(document, &unit, DIRECTION_BACKWARD);
        units.push_back(unit);
        if (code != READ_OK)
            break;
    }
    return units;
}

static std::vector<uint16_t> unfolded(const std::vector<uint16_t>& units, bool makes_spaces)
{
    std::vector<uint16_t> kept;
    for (uint16_t unit : units) {
        if (!folded(unit, makes_spaces))
            kept.push_back(unit == 0 ? REPLACEMENT : unit);
    }
    return kept;
}

static bool is_subsequence(const std::vector<uint16_t>& part, const std::vector<uint16_t>& whole)
{
    size_t i = 0;
    for (size_t j = 0; i < part.size() && j < whole.size(); ++j)
        i += part[i] == whole[j];
    return i == part.size();
}

// Every character that folding leaves alone arrives once and in order. In a
// CRLF file the unit after each CR is dropped unseen, and forward texts are cut
// at a NUL here, so there the text need only be a part of the file's
// characters, in order.
static void check_walks(Document* document, StreamPos size)
{
    StreamPos last_start = 0;
    const std::vector<uint16_t> file = characters(document, &last_start);
    if (file.empty())
        return;
    const bool paired = document->newline_kind == NEWLINE_CRLF;
    const bool spaces = document->wrap_kind == WRAP_HARD;
    bool has_nul = false;
    for (uint16_t unit : file)
        has_nul = has_nul || unit == 0;

    std::vector<uint16_t> delivered;
    StreamPos pos = 0;
    for (int32_t runs = 0;; ++runs) {
        FUZZ_CHECK(runs <= size);
        const Run run = checked_run(document, pos, DIRECTION_FORWARD, size);
        const std::vector<uint16_t> units = forward_text(run);
        delivered.insert(delivered.end(), units.begin(), units.end());
        pos = run.after;
        if (run.code != READ_OK)
            break;
    }
    const std::vector<uint16_t> expected = unfolded(file, spaces);
    if (paired || has_nul)
        FUZZ_CHECK(is_subsequence(unfolded(delivered, spaces), expected));
    else
        FUZZ_CHECK(unfolded(delivered, spaces) == expected);

    // Backward runs deliver file order inside each run, last run first. A
    // backward run cannot start at offset 0: when one stops there (a file of
    // one character, or a second line that is indented), the file's first
    // character is left to the caller.
    std::vector<uint16_t> backward = characters_backward(document, last_start);
    std::vector<uint16_t> reversed;
    pos = last_start;
    for (int32_t runs = 0;; ++runs) {
        FUZZ_CHECK(runs <= size);
        if (pos == 0 && !backward.empty())
            backward.pop_back();
        const Run run = checked_run(document, pos, DIRECTION_BACKWARD, size);
        std::vector<uint16_t> units = run.text;
        if (!units.empty())
            units.pop_back();  // the terminator at index 2047
        reversed.insert(reversed.end(), units.rbegin(), units.rend());
        pos = run.after;
        if (run.code != READ_OK)
            break;
    }
    if (paired)
        FUZZ_CHECK(is_subsequence(unfolded(reversed, spaces), unfolded(backward, spaces)));
    else
        FUZZ_CHECK(unfolded(reversed, spaces) == unfolded(backward, spaces));
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider control(data, size);
    const int32_t kind = control.ConsumeIntegralInRange<int32_t>(ENCODING_KOI8R, ENCODING_DETECT);
    const bool big_endian = control.ConsumeBool();
    const uint32_t start = control.ConsumeIntegral<uint32_t>();
    const uint64_t directions = control.ConsumeIntegral<uint64_t>();
    const int32_t run_count = control.ConsumeIntegralInRange<int32_t>(0, 64);
    const int32_t wrap_kind = control.ConsumeBool() ? WRAP_PARAGRAPH_LINES : WRAP_HARD;
    const std::vector<uint8_t> bytes = control.ConsumeRemainingBytes<uint8_t>();
    const StreamPos file_size = static_cast<StreamPos>(bytes.size());

    const std::string path = write_scratch_file("text.txt", bytes.data(), bytes.size());
    Document* document = document_open(path.c_str(), kind);
    FUZZ_CHECK(document != nullptr);
    FUZZ_CHECK(document->wrap_kind == WRAP_HARD || document->wrap_kind == WRAP_PARAGRAPH_LINES);
    FUZZ_CHECK(stream_tell(document) == 0);
    if (kind != ENCODING_DETECT)
        document->file_big_endian = big_endian ? 1 : 0;
    document->wrap_kind = wrap_kind;

    StreamPos pos = static_cast<StreamPos>(start % (bytes.size() + 1));
    for (int32_t i = 0; i < run_count; ++i) {
        const int32_t direction = (directions >> i) & 1 ? DIRECTION_FORWARD : DIRECTION_BACKWARD;
        pos = checked_run(document, pos, direction, file_size).after;
    }
    check_walks(document, file_size);
    FUZZ_CHECK(document_close(document) == 0);
    return 0;
}
