// Opening a document: the lines it prints and the kinds it settles, the
// newline classification, the start-of-file test and closing.
#include "detect.h"
#include "document.h"
#include "support/text_files.h"

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const char* const MACHINE_LINE = machine_is_big_endian() ? "MACHINE ENDIAN: BIG ENDIAN\n"
                                                         : "MACHINE ENDIAN: LITTLE ENDIAN\n";

// Opens path and returns the document together with everything it printed.
Document* open_capturing(const std::string& path, int32_t kind, std::string* output)
{
    testing::internal::CaptureStdout();
    Document* document = document_open(path.c_str(), kind);
    *output = testing::internal::GetCapturedStdout();
    return document;
}

// Opens path as open_capturing does, for tests that look at the stream and
// not at what opening prints.
Document* open_quietly(const std::string& path, int32_t kind)
{
    std::string output;
    return open_capturing(path, kind, &output);
}

const char* const RUSSIAN =
    "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный. "
    "Пора, красавица, проснись: открой сомкнуты негой взоры.\n";

struct OpenCase {
    const char* name;
    std::string bytes;
    int32_t kind;
    const char* lines_after_machine;  // the code page line (when detecting) and the newline line
    int32_t encoding_kind;
    int32_t file_big_endian;
    int32_t newline_kind;
};

TEST(DocumentOpen, PrintsAndSettlesKinds)
{
    const OpenCase cases[] = {
        {"empty file", "", ENCODING_DETECT, "CODEPAGE: CP866\nNEW LINE TYPE: UNKNOWN\n",
         ENCODING_CP866, 0, NEWLINE_UNKNOWN},
        {"UTF-16LE with BOM", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), ENCODING_DETECT,
         "CODEPAGE: UTF16LE\nNEW LINE TYPE: CRLF\n", ENCODING_UTF16, 0, NEWLINE_CRLF},
        {"UTF-16BE with BOM", std::string("\xFE\xFF\0a\0\n\0b", 8), ENCODING_DETECT,
         "CODEPAGE: UTF16BE\nNEW LINE TYPE: LF\n", ENCODING_UTF16, 1, NEWLINE_LF},
        {"UTF-32LE with BOM", std::string("\xFF\xFE\0\0" "a\0\0\0\r\0\0\0b\0\0\0", 16),
         ENCODING_DETECT, "CODEPAGE: UTF32LE\nNEW LINE TYPE: CR\n", ENCODING_UTF32, 0, NEWLINE_CR},
        {"UTF-32BE with BOM", std::string("\0\0\xFE\xFF\0\0\0a\0\0\0\n", 12), ENCODING_DETECT,
         "CODEPAGE: UTF32BE\nNEW LINE TYPE: LF\n", ENCODING_UTF32, 1, NEWLINE_LF},
        {"UTF-8", convert_charset(RUSSIAN, "UTF-8"), ENCODING_DETECT,
         "CODEPAGE: UTF8\nNEW LINE TYPE: LF\n", ENCODING_UTF8, 0, NEWLINE_LF},
        {"KOI8-R", convert_charset(RUSSIAN, "KOI8-R"), ENCODING_DETECT,
         "CODEPAGE: KOI8R\nNEW LINE TYPE: LF\n", ENCODING_KOI8R, 0, NEWLINE_LF},
        {"Windows-1251", convert_charset(RUSSIAN, "CP1251"), ENCODING_DETECT,
         "CODEPAGE: CP1251\nNEW LINE TYPE: LF\n", ENCODING_CP1251, 0, NEWLINE_LF},
        {"CP866", convert_charset(RUSSIAN, "CP866"), ENCODING_DETECT,
         "CODEPAGE: CP866\nNEW LINE TYPE: LF\n", ENCODING_CP866, 0, NEWLINE_LF},
        {"named kind prints no code page", convert_charset(RUSSIAN, "KOI8-R"), ENCODING_CP1251,
         "NEW LINE TYPE: LF\n", ENCODING_CP1251, 0, NEWLINE_LF},
        {"named UTF-16 reads little-endian", std::string("a\0\r\0\n\0", 6), ENCODING_UTF16,
         "NEW LINE TYPE: CRLF\n", ENCODING_UTF16, 0, NEWLINE_CRLF},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        std::string output;
        Document* document = open_capturing(file.path, c.kind, &output);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(output, std::string(MACHINE_LINE) + c.lines_after_machine);
        EXPECT_EQ(document->encoding_kind, c.encoding_kind);
        EXPECT_EQ(document->file_big_endian, c.file_big_endian);
        EXPECT_EQ(document->newline_kind, c.newline_kind);
        EXPECT_EQ(document->machine_big_endian, machine_is_big_endian());
        EXPECT_EQ(stream_tell(document), 0);
        EXPECT_EQ(document_close(document), 0);
    }
}

TEST(DocumentOpen, DetectsFromTheFirst150BytesOnly)
{
    std::string russian = convert_charset(RUSSIAN, "KOI8-R");
    // With 148 ASCII bytes in front, the sample ends with two KOI8-R letters
    // (one letter pair); with 149, only one letter fits and no pair is seen.
    // Each case checks that the detector would answer differently for a
    // sample one byte shorter or longer than 150.
    struct {
        size_t ascii;
        int32_t other_length;
        int32_t encoding_kind;
    } const cases[] = {{148, 149, ENCODING_KOI8R}, {149, 151, ENCODING_CP866}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ascii) + " ASCII bytes first");
        std::string bytes = std::string(c.ascii, 'a') + russian;
        const uint8_t* sample = reinterpret_cast<const uint8_t*>(bytes.data());
        ASSERT_NE(m_def_code(sample, c.other_length, 255), m_def_code(sample, 150, 255));
        TempFile file(bytes);
        std::string output;
        Document* document = open_capturing(file.path, ENCODING_DETECT, &output);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->encoding_kind, c.encoding_kind) << output;
        document_close(document);
    }
}

TEST(DocumentOpen, MissingFileGivesNullAndPrintsNothing)
{
    std::string output;
    EXPECT_EQ(open_capturing("/nonexistent/open_test.txt", ENCODING_DETECT, &output), nullptr);
    EXPECT_EQ(output, "");
}

TEST(DetectNewlineKind, FirstLineBreakDecides)
{
    struct {
        std::string bytes;
        int32_t kind;
    } const cases[] = {
        {"a\r\nb", NEWLINE_CRLF},
        {"a\n\rb", NEWLINE_CRLF},
        {"\r\n", NEWLINE_CRLF},
        {"a\rb", NEWLINE_CR},
        {"a\r\rb", NEWLINE_CR},
        {"abc\r", NEWLINE_CR},
        {"a\nb", NEWLINE_LF},
        {"a\n\nb", NEWLINE_LF},
        {"abc\n", NEWLINE_LF},
        {"a\nb\r\nc\r\n", NEWLINE_LF},
        {"abc", NEWLINE_UNKNOWN},
        {"", NEWLINE_UNKNOWN},
    };
    const char* const messages[] = {"NEW LINE TYPE: CR\n", "NEW LINE TYPE: LF\n",
                                    "NEW LINE TYPE: CRLF\n", "NEW LINE TYPE: UNKNOWN\n"};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TempFile file(c.bytes);
        std::string output;
        Document* document = open_capturing(file.path, ENCODING_CP1251, &output);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->newline_kind, c.kind);
        EXPECT_EQ(output, std::string(MACHINE_LINE) + messages[c.kind]);
        document_close(document);
    }
}

// The look for the first line break stops after NEWLINE_LOOK_CHARACTERS
// characters, counted as characters and not bytes, so that a file without an
// early break (a binary file, one huge line) opens without being read whole.
TEST(DetectNewlineKind, LooksOnlyAtTheFirstCharacters)
{
    const size_t last = NEWLINE_LOOK_CHARACTERS - 1;  // index of the last one looked at
    // Each character's bytes in the encoding the case names.
    const struct {
        const char* name;
        int32_t encoding;
        std::string bytes;
        int32_t kind;
    } cases[] = {
        {"LF as the last character looked at", ENCODING_CP1251,
         repeated_text("w", last) + "\nw", NEWLINE_LF},
        {"CR LF straddling the end of the look", ENCODING_CP1251,
         repeated_text("w", last) + "\r\nw", NEWLINE_CRLF},
        {"LF one character past the look", ENCODING_CP1251,
         repeated_text("w", last + 1) + "\n", NEWLINE_UNKNOWN},
        {"zero bytes, then a break", ENCODING_CP1251,
         std::string(3 * NEWLINE_LOOK_CHARACTERS, '\0') + "\n", NEWLINE_UNKNOWN},
        {"UTF-8 LF as the last character looked at", ENCODING_UTF8,
         repeated_text("\xD0\x96", last) + "\n", NEWLINE_LF},
        {"UTF-8 LF within the bytes but past the characters", ENCODING_UTF8,
         repeated_text("\xD0\x96", last + 1) + "\n", NEWLINE_UNKNOWN},
        {"UTF-16LE CR as the last character looked at", ENCODING_UTF16,
         repeated_text(std::string("w\0", 2), last) + std::string("\r\0x\0", 4), NEWLINE_CR},
        {"UTF-16LE CR past the look", ENCODING_UTF16,
         repeated_text(std::string("w\0", 2), last + 1) + std::string("\r\0", 2), NEWLINE_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        Document* document = open_quietly(file.path, c.encoding);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->newline_kind, c.kind);
        EXPECT_EQ(stream_tell(document), 0);
        document_close(document);
    }
}

TEST(DetectNewlineKind, LeavesTheStreamWhereItStood)
{
    TempFile file("first\r\nsecond\r\n");
    Document* document = open_quietly(file.path, ENCODING_KOI8R);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(stream_seek(document, 9), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(detect_newline_kind(document), NEWLINE_CRLF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NEW LINE TYPE: CRLF\n");
    EXPECT_EQ(stream_tell(document), 9);
    document_close(document);
}

// Other parts take the file's size from the stream by seeking to its end (the
// stream reads through a window of its own and has no descriptor to fstat).
TEST(DocumentOpen, StreamTellsTheFileSize)
{
    TempFile file(std::string(70000, 'x'));
    Document* document = open_quietly(file.path, ENCODING_CP1251);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(fseeko(document->stream, 0, SEEK_END), 0);
    EXPECT_EQ(stream_tell(document), 70000);
    EXPECT_EQ(document_close(document), 0);
}

// 70000 bytes of the alphabet over and over: more than the stream's window
// holds, and each byte tells where it lies.
std::string past_the_window()
{
    std::string bytes(70000, 'x');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// The readers move the stream by moving the window's offset; stdio calls made
// by anyone else must see and move that same position, also across window
// loads and after stdio has met the end of the file.
TEST(DocumentOpen, StdioAndReadersShareOnePosition)
{
    const std::string bytes = past_the_window();
    TempFile file(bytes);
    Document* document = open_quietly(file.path, ENCODING_CP1251);
    ASSERT_NE(document, nullptr);
    FILE* stream = document->stream;
    auto byte_at = [&bytes](size_t at) { return static_cast<uint16_t>(bytes[at]); };
    uint16_t unit = 0;

    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(read_char(document, &unit, DIRECTION_FORWARD), READ_OK);
    EXPECT_EQ(ftello(stream), 3);
    EXPECT_EQ(fgetc(stream), bytes[3]);
    EXPECT_EQ(stream_tell(document), 4);

    ASSERT_EQ(fseeko(stream, 65540, SEEK_SET), 0);
    EXPECT_EQ(read_char(document, &unit, DIRECTION_BACKWARD), READ_OK);
    EXPECT_EQ(unit, byte_at(65540));
    EXPECT_EQ(ftello(stream), 65539);
    EXPECT_EQ(fgetc(stream), bytes[65539]);

    while (fgetc(stream) != EOF) {
    }
    ASSERT_TRUE(feof(stream));
    ASSERT_EQ(stream_seek(document, 10), 0);
    EXPECT_EQ(read_char(document, &unit, DIRECTION_FORWARD), READ_OK);
    EXPECT_EQ(unit, byte_at(10));
    char five[5] = {};
    ASSERT_EQ(fread(five, 1, 5, stream), 5u);
    EXPECT_EQ(std::string(five, 5), bytes.substr(11, 5));
    EXPECT_EQ(stream_tell(document), 16);
    EXPECT_EQ(document_close(document), 0);
}

// A file that shrinks or grows while open: after stream_file_end, reads end
// at the size found, bytes the window kept from before are not read past it,
// and appended bytes are read. The position stays where it was.
TEST(StreamFileEnd, FollowsAFileThatChanges)
{
    const std::string bytes = past_the_window();
    TempFile file(bytes);
    Document* document = open_quietly(file.path, ENCODING_CP1251);
    ASSERT_NE(document, nullptr);
    uint16_t unit = 0;
    // Read near the end, so the window holds the bytes about to be cut off.
    ASSERT_EQ(stream_seek(document, 69000), 0);
    ASSERT_EQ(read_char(document, &unit, DIRECTION_FORWARD), READ_OK);

    ASSERT_EQ(truncate(file.path.c_str(), 66000), 0);
    EXPECT_EQ(stream_file_end(document), 66000);
    EXPECT_EQ(stream_tell(document), 69001);
    unit = 0;
    EXPECT_EQ(read_char(document, &unit, DIRECTION_FORWARD), READ_AT_END);
    EXPECT_EQ(unit, 0) << "a byte past the new end was read";
    ASSERT_EQ(stream_seek(document, 65999), 0);
    EXPECT_EQ(read_char(document, &unit, DIRECTION_FORWARD), READ_AT_END);
    EXPECT_EQ(unit, static_cast<uint16_t>(bytes[65999]));

    FILE* append = fopen(file.path.c_str(), "ab");
    ASSERT_NE(append, nullptr);
    fputs("appended", append);
    fclose(append);
    EXPECT_EQ(stream_file_end(document), 66008);
    ASSERT_EQ(stream_seek(document, 66000), 0);
    std::string read;
    for (int32_t code = READ_OK; code == READ_OK;) {
        code = read_char(document, &unit, DIRECTION_FORWARD);
        read += static_cast<char>(unit);
    }
    EXPECT_EQ(read, "appended");

    ASSERT_EQ(truncate(file.path.c_str(), 0), 0);
    EXPECT_EQ(stream_file_end(document), 0);
    ASSERT_EQ(stream_seek(document, 0), 0);
    EXPECT_EQ(read_char(document, &unit, DIRECTION_FORWARD), READ_AT_END);
    document_close(document);

    // A stream of stdio's own tells its size by seeking, position kept.
    Document plain{};
    plain.stream = fopen(file.path.c_str(), "rb");
    ASSERT_NE(plain.stream, nullptr);
    EXPECT_EQ(stream_file_end(&plain), 0);
    fclose(plain.stream);
}

TEST(AtFileStart, OnlyOffsetZeroAndPositionKept)
{
    TempFile file(std::string(300, 'x'));
    Document document{};
    document.stream = fopen(file.path.c_str(), "rb");
    ASSERT_NE(document.stream, nullptr);
    const struct {
        StreamPos offset;
        int32_t expected;
    } cases[] = {{0, 1}, {1, 0}, {256, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(stream_seek(&document, c.offset), 0);
        EXPECT_EQ(at_file_start(&document), c.expected);
        EXPECT_EQ(stream_tell(&document), c.offset);
    }
    fclose(document.stream);
}

int open_descriptor_count()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir))
        ++count;
    closedir(dir);
    return count;
}

TEST(DocumentClose, ReleasesTheStreamAndRejectsNull)
{
    EXPECT_EQ(document_close(nullptr), -1);
    TempFile file("text\n");
    int before = open_descriptor_count();
    Document* document = open_quietly(file.path, ENCODING_DETECT);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(open_descriptor_count(), before + 1);
    EXPECT_EQ(document_close(document), 0);
    EXPECT_EQ(open_descriptor_count(), before);
}

}  // namespace
