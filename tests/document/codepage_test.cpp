// The 8-bit code-page tables against glibc's iconv, all 256 bytes each. Where
// the reader deliberately differs from glibc, the byte is listed with the value
// the reader gives and why.
#include "codepages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <vector>

namespace {

struct Exception {
    int byte;
    uint16_t unit;
    const char* why;
};

struct CodePageCase {
    const char* iconv_name;
    const uint16_t* table;
    std::vector<Exception> exceptions;
};

const CodePageCase code_page_cases[] = {
    {"KOI8-R", koi8r_table.unit, {}},
    {"CP1251", cp1251_table.unit, {{0x98, 0xFFFD, "unassigned in Windows-1251; glibc rejects it"}}},
    {"CP866", cp866_table.unit, {}},
    // glibc's table is Apple's newer form for these two bytes; 0xFF, the third
    // byte that changed later, is still the currency sign in glibc.
    {"MAC-CYRILLIC", mac_cyrillic_table.unit,
     {{0xA2, 0x00A2, "older form: cent sign (glibc: U+0490)"},
      {0xB6, 0x2202, "older form: partial differential (glibc: U+0491)"}}},
};

// The BMP code point glibc gives for byte, or -1 when it has none.
int32_t iconv_unit(iconv_t cd, int byte)
{
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* in_ptr = in;
    char* out_ptr = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1) ||
        sizeof out - out_left != 2)
        return -1;
    return static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8;
}

TEST(CodePages, MatchGlibcForEveryByte)
{
    for (const CodePageCase& c : code_page_cases) {
        SCOPED_TRACE(c.iconv_name);
        iconv_t cd = iconv_open("UTF-16LE", c.iconv_name);
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        for (int byte = 0; byte < 256; ++byte) {
            char where[64];
            snprintf(where, sizeof where, "byte 0x%02X: table U+%04X", byte, c.table[byte]);
            SCOPED_TRACE(where);
            const Exception* exception = nullptr;
            for (const Exception& e : c.exceptions)
                if (e.byte == byte)
                    exception = &e;
            if (exception) {
                EXPECT_EQ(c.table[byte], exception->unit) << exception->why;
                EXPECT_NE(iconv_unit(cd, byte), c.table[byte]) << "no longer an exception";
            } else {
                EXPECT_EQ(iconv_unit(cd, byte), c.table[byte]);
            }
        }
        iconv_close(cd);
    }
}

}  // namespace
