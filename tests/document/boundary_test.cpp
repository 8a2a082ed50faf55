// Where characters begin, and the file's size, asked of the document with an
// offset that did not come from reading: one table of offsets inside and on
// characters of every width, each looked up on both kinds of stream, which
// must not move.
#include "document.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 0 'a'  1-2 'é'  3-5 '€'  6-9 U+1F600  10 'z', then three stray continuation
// bytes 11-13 and 'q' at 14.
const std::string kUtf8Text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\x80\x80\x80q";

struct StartCase {
    const char* name;
    int32_t kind;
    std::string bytes;
    StreamPos pos;
    StreamPos expected;
};

const StartCase kStartCases[] = {
    {"UTF-8 at the file's start", ENCODING_UTF8, kUtf8Text, 0, 0},
    {"UTF-8 on a one-byte character", ENCODING_UTF8, kUtf8Text, 10, 10},
    {"UTF-8 second byte of 2", ENCODING_UTF8, kUtf8Text, 2, 1},
    {"UTF-8 third byte of 3", ENCODING_UTF8, kUtf8Text, 5, 3},
    {"UTF-8 second byte of 4", ENCODING_UTF8, kUtf8Text, 7, 6},
    {"UTF-8 last byte of 4", ENCODING_UTF8, kUtf8Text, 9, 6},
    {"UTF-8 stray byte with a lead 3 back", ENCODING_UTF8, kUtf8Text, 13, 10},
    {"UTF-8 three stray bytes then a character", ENCODING_UTF8, kUtf8Text, 14, 14},
    {"UTF-8 stray bytes at the file's start", ENCODING_UTF8, "\x80\x80x", 1, 1},
    {"UTF-8 no lead within reach", ENCODING_UTF8, "a\x80\x80\x80\x80", 4, 4},
    {"UTF-16 odd offset", ENCODING_UTF16, std::string(8, 'x'), 5, 4},
    {"UTF-16 even offset", ENCODING_UTF16, std::string(8, 'x'), 6, 6},
    {"UTF-32 one past", ENCODING_UTF32, std::string(12, 'x'), 9, 8},
    {"UTF-32 three past", ENCODING_UTF32, std::string(12, 'x'), 11, 8},
    {"8-bit code page takes any byte", ENCODING_KOI8R, "\xC1\xC2\xC3", 2, 2},
};

TEST(CharacterStart, OffsetsInsideAndOnCharacters)
{
    for (TestStream stream : EVERY_STREAM) {
        for (const StartCase& c : kStartCases) {
            SCOPED_TRACE(std::string(c.name) + ", " + stream_name(stream));
            TestDocument text(c.bytes, c.kind, NEWLINE_LF, 0, stream);
            ASSERT_EQ(stream_seek(&text.document, 1), 0);
            EXPECT_EQ(character_start(&text.document, c.pos), c.expected);
            EXPECT_EQ(stream_tell(&text.document), 1);
        }
    }
}

TEST(StreamSize, WholeFileWithoutMovingTheStream)
{
    for (TestStream stream : EVERY_STREAM) {
        SCOPED_TRACE(stream_name(stream));
        for (size_t length : {0, 1, 70000}) {
            SCOPED_TRACE(length);
            TestDocument text(std::string(length, 'x'), ENCODING_KOI8R, NEWLINE_LF, 0, stream);
            if (length > 0) {
                ASSERT_EQ(stream_seek(&text.document, 1), 0);
            }
            EXPECT_EQ(stream_file_end(&text.document), static_cast<StreamPos>(length));
            EXPECT_EQ(stream_tell(&text.document), length > 0 ? 1 : 0);
        }
    }
}

}  // namespace
