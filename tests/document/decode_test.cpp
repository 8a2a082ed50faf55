// Reading single characters forward and backward in every encoding: worked
// examples with result codes and positions, a round trip over encoded text
// large enough to cross many window loads, and stream errors. Also
// read_plain_chars, the stretch decoder forward runs use, against read_char.
#include "boundary.h"
#include "document.h"
#include "support/text_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

const uint16_t UNTOUCHED = 0xDEAD;  // left in the unit when nothing may be written
const int32_t FORWARD = DIRECTION_FORWARD;
const int32_t BACKWARD = DIRECTION_BACKWARD;

struct Step {
    uint16_t unit;
    int32_t code;
    StreamPos position_after;
};

struct DecodeCase {
    const char* name;
    int32_t kind;
    int32_t file_big_endian;
    std::string bytes;
    StreamPos start;
    int32_t direction;
    std::vector<Step> steps;
};

const DecodeCase decode_cases[] = {
    // 8-bit code pages
    {"single byte forward", ENCODING_CP1251, 0, "A", 0, FORWARD,
     {{'A', READ_AT_END, 1}, {UNTOUCHED, READ_AT_END, 1}}},
    {"single byte backward stays at 0", ENCODING_KOI8R, 0, "A", 0, BACKWARD,
     {{'A', READ_AT_START, 0}, {'A', READ_AT_START, 0}}},
    {"KOI8-R letters", ENCODING_KOI8R, 0, "\xA3\xEB", 0, FORWARD,
     {{0x0451, READ_OK, 1}, {0x041A, READ_AT_END, 2}}},
    {"Windows-1251 unassigned byte", ENCODING_CP1251, 0, "\x98", 0, FORWARD,
     {{0xFFFD, READ_AT_END, 1}}},
    {"CP866 letters", ENCODING_CP866, 0, "\x8F\xE0", 0, FORWARD,
     {{0x041F, READ_OK, 1}, {0x0440, READ_AT_END, 2}}},
    {"Mac Cyrillic older currency sign", ENCODING_MAC_CYRILLIC, 0, "\xFF", 0, FORWARD,
     {{0x00A4, READ_AT_END, 1}}},
    {"8-bit backward from the end of the file", ENCODING_CP1251, 0, "ab", 2, BACKWARD,
     {{0xFFFD, READ_OK, 1}, {'b', READ_OK, 0}, {'a', READ_AT_START, 0}}},

    // UTF-16 and UTF-32
    {"UTF-16 big-endian", ENCODING_UTF16, 1, std::string("\x04\x1F", 2), 0, FORWARD,
     {{0x041F, READ_AT_END, 2}}},
    {"UTF-16 little-endian", ENCODING_UTF16, 0, std::string("\x04\x1F", 2), 0, FORWARD,
     {{0x1F04, READ_AT_END, 2}}},
    {"UTF-16 backward", ENCODING_UTF16, 0, std::string("A\0B\0", 4), 2, BACKWARD,
     {{'B', READ_OK, 0}, {'A', READ_AT_START, 0}}},
    {"UTF-16 odd byte at the end", ENCODING_UTF16, 0, std::string("A\0B", 3), 0, FORWARD,
     {{'A', READ_OK, 2}, {0xFFFD, READ_AT_END, 3}, {UNTOUCHED, READ_AT_END, 3}}},
    {"UTF-32 little-endian above U+FFFF", ENCODING_UTF32, 0, std::string("\x00\xF6\x01\x00", 4), 0,
     FORWARD, {{0xF600, READ_AT_END, 4}}},
    {"UTF-32 big-endian above U+FFFF", ENCODING_UTF32, 1, std::string("\x00\x01\xF6\x00", 4), 0,
     FORWARD, {{0xF600, READ_AT_END, 4}}},
    {"UTF-32 backward", ENCODING_UTF32, 1, std::string("\0\0\0A\0\0\0B", 8), 4, BACKWARD,
     {{'B', READ_OK, 0}, {'A', READ_AT_START, 0}}},
    {"UTF-32 cut short", ENCODING_UTF32, 0, std::string("A\0\0\0B\0", 6), 0, FORWARD,
     {{'A', READ_OK, 4}, {0xFFFD, READ_AT_END, 6}}},

    // UTF-8 forward
    {"UTF-8 one to four bytes and a stray continuation byte", ENCODING_UTF8, 0,
     "\xD0\xAF\xE2\x82\xAC\xF0\x9F\x98\x80\x80", 0, FORWARD,
     {{0x042F, READ_OK, 2},
      {0x20AC, READ_OK, 5},
      {0xF600, READ_OK, 9},
      {0x0080, READ_AT_END, 10},
      {UNTOUCHED, READ_AT_END, 10}}},
    {"UTF-8 lead 0xFF reads three more bytes", ENCODING_UTF8, 0, "\xFF\x80\x80\x41z", 0, FORWARD,
     {{0x0001, READ_OK, 4}, {'z', READ_AT_END, 5}}},
    {"UTF-8 cut short", ENCODING_UTF8, 0, "a\xE2\x82", 0, FORWARD,
     {{'a', READ_OK, 1}, {0xFFFD, READ_AT_END, 3}, {UNTOUCHED, READ_AT_END, 3}}},

    // UTF-8 backward
    {"UTF-8 backward over a two-byte letter", ENCODING_UTF8, 0, "x\xD0\xAFy", 3, BACKWARD,
     {{'y', READ_OK, 1}, {0x042F, READ_OK, 0}, {'x', READ_AT_START, 0}}},
    {"UTF-8 look-back stops after five continuation bytes", ENCODING_UTF8, 0,
     "A\x80\x80\x80\x80\x80\x80" "B", 7, BACKWARD,
     {{'B', READ_OK, 2}, {0x0080, READ_OK, 0}, {'A', READ_AT_START, 0}}},
    {"UTF-8 look-back reaching the file start", ENCODING_UTF8, 0, "\x80\x80" "A", 2, BACKWARD,
     {{'A', READ_OK, 0}, {0x0080, READ_AT_START, 0}}},
    {"UTF-8 backward from a character cut short", ENCODING_UTF8, 0, "a\xE2\x82", 1, BACKWARD,
     {{0xFFFD, READ_OK, 0}, {'a', READ_AT_START, 0}}},
    {"UTF-8 backward from the end of the file", ENCODING_UTF8, 0, "a\xD0\xAF", 3, BACKWARD,
     {{0xFFFD, READ_OK, 1}, {0x042F, READ_OK, 0}, {'a', READ_AT_START, 0}}},

    // A kind with no decoder reads nothing and answers only for the position.
    {"unknown kind forward", 9, 0, "ab", 0, FORWARD, {{UNTOUCHED, READ_OK, 0}}},
    {"unknown kind forward at the end", 9, 0, "ab", 2, FORWARD, {{UNTOUCHED, READ_AT_END, 2}}},
    {"unknown kind backward", 9, 0, "ab", 1, BACKWARD, {{UNTOUCHED, READ_OK, 1}}},
    {"unknown kind backward at the start", 9, 0, "ab", 0, BACKWARD,
     {{UNTOUCHED, READ_AT_START, 0}}},
};

// Every case on both kinds of stream: the windowed one reads the bytes in
// place, any other goes through stdio, and both must agree to the byte.
TEST(ReadChar, WorkedExamples)
{
    for (TestStream stream : EVERY_STREAM) {
        for (const DecodeCase& c : decode_cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + stream_name(stream));
            TestDocument test(c.bytes, c.kind, NEWLINE_UNKNOWN, c.file_big_endian, stream);
            ASSERT_NE(test.document.stream, nullptr);
            ASSERT_EQ(stream_seek(&test.document, c.start), 0);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                SCOPED_TRACE("read " + std::to_string(i + 1));
                uint16_t unit = UNTOUCHED;
                int32_t code = read_char(&test.document, &unit, c.direction);
                EXPECT_EQ(unit, c.steps[i].unit) << std::hex << "expected 0x" << c.steps[i].unit
                                                 << ", got 0x" << unit;
                EXPECT_EQ(code, c.steps[i].code);
                EXPECT_EQ(stream_tell(&test.document), c.steps[i].position_after);
            }
        }
    }
}

// --- Round trip over text encoded by iconv ---------------------------------

// What the reader must deliver for text: one unit per code point, keeping the
// low 16 bits; with utf16_units, the UTF-16 code units (surrogates included).
std::vector<uint16_t> expected_units(const std::string& text, bool utf16_units)
{
    std::vector<uint16_t> units;
    if (utf16_units) {
        std::string bytes = convert_charset(text, "UTF-16LE");
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                                  static_cast<uint8_t>(bytes[i + 1]) << 8));
    } else {
        std::string bytes = convert_charset(text, "UTF-32LE");
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            units.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                                  static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return units;
}

// Sample text: Cyrillic with ё, Latin, digits, punctuation, CR and LF.
const char* const SAMPLE_LINE =
    "Ёлка у дома, щи да каша: пища наша! Съел ещё кусок? Ведь жёлтый.\r\n"
    "Latin words 0123456789 (parens), [brackets]; \"quotes\" - end.\n";
const char* const ABOVE_BMP = "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E\n";  // U+1F600, U+1D11E

TEST(ReadChar, RoundTripForwardAndBackward)
{
    for (const CharsetCase& c : EVERY_CHARSET) {
        SCOPED_TRACE(c.charset);
        // Repeated well past the document's 64 KiB window, so that characters
        // straddle window loads in both directions.
        std::string text;
        for (int i = 0; i < 2500; ++i) {
            text += SAMPLE_LINE;
            if (c.unicode)
                text += ABOVE_BMP;
        }
        std::vector<uint16_t> expected = expected_units(text, c.kind == ENCODING_UTF16);
        TempFile file(convert_charset(text, c.charset));
        testing::internal::CaptureStdout();
        Document* document = document_open(file.path.c_str(), c.kind);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(document, nullptr);
        document->file_big_endian = c.file_big_endian;

        std::vector<uint16_t> units;
        std::vector<StreamPos> starts;  // where each character begins
        int32_t code = READ_OK;
        while (code == READ_OK && units.size() <= expected.size()) {
            starts.push_back(stream_tell(document));
            uint16_t unit = UNTOUCHED;
            code = read_char(document, &unit, FORWARD);
            units.push_back(unit);
        }
        EXPECT_EQ(code, READ_AT_END);
        EXPECT_TRUE(units == expected) << "forward: " << units.size() << " units, expected "
                                       << expected.size();
        uint16_t after_end = UNTOUCHED;
        EXPECT_EQ(read_char(document, &after_end, FORWARD), READ_AT_END);
        EXPECT_EQ(after_end, UNTOUCHED);

        ASSERT_EQ(stream_seek(document, starts.back()), 0);
        std::vector<uint16_t> reversed;
        bool codes_right = true;
        bool positions_right = true;
        for (size_t i = starts.size(); i-- > 0;) {
            uint16_t unit = UNTOUCHED;
            code = read_char(document, &unit, BACKWARD);
            reversed.push_back(unit);
            codes_right = codes_right && code == (i == 0 ? READ_AT_START : READ_OK);
            StreamPos expected_position = i == 0 ? 0 : starts[i - 1];
            positions_right = positions_right &&
                              stream_tell(document) == expected_position;
        }
        EXPECT_TRUE(codes_right) << "backward: -2 must come exactly with the first unit";
        EXPECT_TRUE(positions_right) << "backward: each read must move to the previous character";
        EXPECT_TRUE(std::equal(reversed.rbegin(), reversed.rend(), expected.begin(), expected.end()))
            << "backward units differ";
        document_close(document);
    }
}

// --- Stream errors ---------------------------------------------------------

// Every kind, both directions: -3, with the unit and the position untouched.
void expect_every_read_fails(Document* document, StreamPos position)
{
    for (int32_t kind = ENCODING_KOI8R; kind <= ENCODING_MAC_CYRILLIC; ++kind) {
        for (int32_t direction : {FORWARD, BACKWARD}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", direction " + std::to_string(direction));
            document->encoding_kind = kind;
            uint16_t unit = UNTOUCHED;
            EXPECT_EQ(read_char(document, &unit, direction), READ_ERROR);
            EXPECT_EQ(unit, UNTOUCHED);
            EXPECT_EQ(stream_tell(document), position);
        }
    }
}

TEST(ReadChar, DirectoryOpenedAsDocumentFails)
{
    char dir[] = "/tmp/decode_test_dir_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    testing::internal::CaptureStdout();
    Document* document = document_open(dir, ENCODING_DETECT);
    std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->newline_kind, NEWLINE_UNKNOWN);
    EXPECT_NE(output.find("NEW LINE TYPE: UNKNOWN\n"), std::string::npos) << output;
    expect_every_read_fails(document, 0);
    document_close(document);
    rmdir(dir);
}

TEST(ReadChar, ErrorIndicatorSetBeforeTheCallFails)
{
    TestDocument test("abcdef", ENCODING_CP1251, NEWLINE_UNKNOWN);
    ASSERT_EQ(stream_seek(&test.document, 2), 0);
    // Writing to a read-only stream sets its error indicator.
    EXPECT_EQ(fputc('x', test.document.stream), EOF);
    ASSERT_TRUE(ferror(test.document.stream));
    expect_every_read_fails(&test.document, 2);
}

// --- Stretches of ordinary characters --------------------------------------

// read_plain_chars must give exactly the units, and leave exactly the
// position, that reading one character at a time gives up to the first unit
// it leaves to the caller. Random bytes rich in what it must stop at (NUL, LF,
// CR, the file's last character, UTF-8 lead and stray bytes), in every
// encoding and both kinds of stream, from many starts with random limits and
// room; the file crosses a window load. read_plain_chars_backward likewise,
// against reading backward one character at a time, also from every start
// near offset 0.
TEST(ReadPlainChars, SameUnitsAndPositionsAsReadChar)
{
    std::mt19937 random(26);
    // The second mix has long stretches and long runs of UTF-8 continuation
    // bytes, where the look back for a character's start gives up.
    const std::vector<std::vector<uint8_t>> mixes = {
        {0, '\n', '\r', ' ', 'a', 0xC3, 0xD0, 0xE2, 0xF0, 0xFF, 0x80, 0xBF},
        {'\n', 'a', 0xC3, 0xE2, 0xF0, 0x80, 0x80, 0x80, 0xBF, 0xBF, 0xBF, 0xBF},
    };
    for (const std::vector<uint8_t>& common : mixes) {
        for (const CharsetCase& c : EVERY_CHARSET) {
            std::string bytes;
            for (int i = 0; i < 70000; ++i) {
                const uint32_t pick = random() % 16;
                bytes += static_cast<char>(pick < 12 ? common[pick] : random() % 256);
            }
            for (TestStream kind : EVERY_STREAM) {
                SCOPED_TRACE(std::string(c.charset) + ", " + stream_name(kind));
                TestDocument test(bytes, c.kind, NEWLINE_LF, c.file_big_endian, kind);
                Document* document = &test.document;
                // Random starts, and every start near the window's edge and the
                // file's end.
                std::vector<StreamPos> starts;
                const StreamPos size = static_cast<StreamPos>(bytes.size());
                for (StreamPos at = 0; at < size; at += 1 + random() % 997)
                    starts.push_back(at);
                for (StreamPos at = 0; at < 24; ++at) {
                    starts.push_back(at);
                    starts.push_back(65536 - 12 + at);
                    starts.push_back(static_cast<StreamPos>(bytes.size()) - 24 + at);
                }
                int mismatches = 0;
                for (StreamPos start : starts) {
                    // A character start, as a run always stands on one.
                    ASSERT_EQ(stream_seek(document, start), 0);
                    uint16_t skipped = 0;
                    read_char(document, &skipped, BACKWARD);
                    read_char(document, &skipped, FORWARD);
                    const StreamPos from = stream_tell(document);
                    const uint16_t stop = random() % 2 ? '\n' : '\r';
                    const int32_t room = 1 + static_cast<int32_t>(random() % 60);
                    const StreamPos limit = random() % 3 ? INT64_MAX : from + random() % 50;

                    std::vector<uint16_t> got(room, UNTOUCHED);
                    const int32_t stored =
                        read_plain_chars(document, got.data(), room, stop, limit);
                    got.resize(stored < 0 ? 0 : stored);
                    const StreamPos got_after = stream_tell(document);

                    ASSERT_EQ(stream_seek(document, from), 0);
                    std::vector<uint16_t> expected;
                    StreamPos expected_after = from;
                    while (static_cast<int32_t>(expected.size()) < room && expected_after < limit) {
                        uint16_t unit = UNTOUCHED;
                        const int32_t code = read_char(document, &unit, FORWARD);
                        if (code != READ_OK || unit == stop || unit == 0)
                            break;
                        expected.push_back(unit);
                        expected_after = stream_tell(document);
                    }
                    if (got != expected || got_after != expected_after) {
                        ADD_FAILURE() << "from " << from << ": " << stored << " units to "
                                      << got_after << ", one by one " << expected.size()
                                      << " units to " << expected_after;
                        if (++mismatches == 3)
                            break;
                    }

                    // Backward from the same start, stored downward from the top
                    // of a buffer with a guard unit below the room.
                    ASSERT_EQ(stream_seek(document, from), 0);
                    std::vector<uint16_t> down(room + 1, UNTOUCHED);
                    StreamPos last_start = -1;
                    const int32_t stored_back = read_plain_chars_backward(
                        document, &down[room], room, stop, &last_start);
                    const StreamPos back_after = stream_tell(document);
                    EXPECT_EQ(down[0], UNTOUCHED) << "from " << from << ": stored below its room";
                    std::vector<uint16_t> got_back;
                    for (int32_t i = 0; i < stored_back && i < room; ++i)
                        got_back.push_back(down[room - i]);

                    ASSERT_EQ(stream_seek(document, from), 0);
                    std::vector<uint16_t> expected_back;
                    StreamPos expected_back_after = from, expected_last = -1;
                    while (static_cast<int32_t>(expected_back.size()) < room) {
                        const StreamPos at = stream_tell(document);
                        // In UTF-8 the file's first and last bytes are read_char's.
                        if (c.kind == ENCODING_UTF8 &&
                            (at < UTF8_LOOK_BACK || at + UTF8_LONGEST > size))
                            break;
                        uint16_t unit = UNTOUCHED;
                        const int32_t code = read_char(document, &unit, BACKWARD);
                        if (code != READ_OK || unit == stop || unit == 0)
                            break;
                        // A character cut short by the end, or past it, is read_char's.
                        if (unit == 0xFFFD) {
                            size_t present = 0;
                            size_t width =
                                c.kind == ENCODING_UTF32 ? 4 : c.kind == ENCODING_UTF16 ? 2 : 1;
                            const uint8_t* lead = stream_bytes_at(document, at, 1, &present);
                            if (c.kind == ENCODING_UTF8 && present == 1)
                                width = *lead < 0xC0 ? 1 : *lead < 0xE0 ? 2 : *lead < 0xF0 ? 3 : 4;
                            stream_bytes_at(document, at, width, &present);
                            if (present < width)
                                break;
                        }
                        expected_back.push_back(unit);
                        expected_back_after = stream_tell(document);
                        expected_last = at;
                    }
                    if (got_back != expected_back || back_after != expected_back_after ||
                        last_start != expected_last) {
                        ADD_FAILURE() << "backward from " << from << ": " << stored_back
                                      << " units to " << back_after << " (last at " << last_start
                                      << "), one by one " << expected_back.size() << " units to "
                                      << expected_back_after << " (last at " << expected_last
                                      << ")";
                        if (++mismatches == 3)
                            break;
                    }
                }
            }
        }
    }
}

}  // namespace
