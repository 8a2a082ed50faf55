// text_files.h - what the unit tests share for making text files: text
// converted between charsets with the C library's iconv, temporary files that
// remove themselves, text repeated to length, documents over such files with their kinds named by the
// test, the machine's byte order, and the table of every encoding read.
// Failures of the helpers themselves are reported as gtest failures.
#ifndef READER_TEST_SUPPORT_TEXT_FILES_H
#define READER_TEST_SUPPORT_TEXT_FILES_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document.h"
#include "stream.h"

// bytes in charset from, converted to charset to (glibc's names). Room for four
// output bytes per input byte covers every pair the tests use, byte-order mark
// included; an unknown charset or a failed conversion fails the test and gives
// what was converted up to that point.
inline std::string convert_charset(const std::string& bytes, const char* to,
                                   const char* from = "UTF-8")
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert from " << from << " to " << to;
        return std::string();
    }
    std::string in = bytes;  // iconv's input pointer is not const
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in_at = &in[0];
    size_t in_left = in.size();
    char* out_at = &out[0];
    size_t out_left = out.size();
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1))
        ADD_FAILURE() << "iconv from " << from << " to " << to << " failed: " << strerror(errno);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// piece written count times over: long lines and runs of one character.
inline std::string repeated_text(const std::string& piece, size_t count)
{
    std::string bytes;
    bytes.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        bytes += piece;
    return bytes;
}

// A file of its own under the test temporary folder, holding bytes, removed
// when the record goes out of scope. A fresh name for every file keeps tests
// of one program that ctest runs side by side off each other's files.
struct TempFile {
    std::string path;  // empty when no file could be made

    explicit TempFile(const std::string& bytes)
    {
        std::string name = ::testing::TempDir() + "text_file_XXXXXX";
        int fd = mkstemp(&name[0]);
        if (fd < 0) {
            ADD_FAILURE() << "mkstemp " << name << ": " << strerror(errno);
            return;
        }
        path = name;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()))
            << path;
        close(fd);
    }
    ~TempFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

// 1 when this machine stores an integer's high byte first. Found from the
// bytes themselves, so a check of what the reader found does not rest on the
// same compiler macro the reader might use.
inline int32_t machine_is_big_endian()
{
    const uint16_t one = 1;
    uint8_t first = 0;
    memcpy(&first, &one, 1);
    return first == 0 ? 1 : 0;
}

// A Document over a temporary file holding bytes, set up by hand with the kinds
// the test names, so that no detection or opening output gets in the way of the
// reading under test. The stream is read-only, as document_open opens it, and
// stands at offset 0.
// The two kinds of stream the readers meet: the one document_open makes,
// which reads through a window of its own, and any other stdio stream.
enum TestStream { PLAIN_STREAM, WINDOWED_STREAM };
const TestStream EVERY_STREAM[] = {PLAIN_STREAM, WINDOWED_STREAM};

inline const char* stream_name(TestStream stream)
{
    return stream == WINDOWED_STREAM ? "windowed stream" : "plain stream";
}

struct TestDocument {
    TempFile file;
    Document document{};

    TestDocument(const std::string& bytes, int32_t encoding_kind, int32_t newline_kind,
                 int32_t file_big_endian = 0, TestStream stream = PLAIN_STREAM)
        : file(bytes)
    {
        document.stream = stream == WINDOWED_STREAM
                              ? open_windowed_stream(open(file.path.c_str(), O_RDONLY),
                                                     &document.window)
                              : fopen(file.path.c_str(), "rb");
        EXPECT_NE(document.stream, nullptr) << "cannot open " << file.path;
        document.newline_kind = newline_kind;
        document.encoding_kind = encoding_kind;
        document.file_big_endian = file_big_endian;
        document.machine_big_endian = machine_is_big_endian();
    }
    ~TestDocument()
    {
        if (document.stream != nullptr)
            fclose(document.stream);
    }
    TestDocument(const TestDocument&) = delete;
    TestDocument& operator=(const TestDocument&) = delete;
};

// Every encoding the reader decodes, under glibc's name, with both byte orders
// of the Unicode forms.
struct CharsetCase {
    const char* charset;  // name for iconv
    int32_t kind;
    int32_t file_big_endian;
    bool unicode;  // holds every character, those above U+FFFF too
};

inline const CharsetCase EVERY_CHARSET[] = {
    {"KOI8-R", ENCODING_KOI8R, 0, false},
    {"CP1251", ENCODING_CP1251, 0, false},
    {"CP866", ENCODING_CP866, 0, false},
    {"MAC-CYRILLIC", ENCODING_MAC_CYRILLIC, 0, false},
    {"UTF-8", ENCODING_UTF8, 0, true},
    {"UTF-16LE", ENCODING_UTF16, 0, true},
    {"UTF-16BE", ENCODING_UTF16, 1, true},
    {"UTF-32LE", ENCODING_UTF32, 0, true},
    {"UTF-32BE", ENCODING_UTF32, 1, true},
};

#endif
