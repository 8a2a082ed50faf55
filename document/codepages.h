// codepages.h - byte-to-UTF-16 tables of the 8-bit code pages that read_char
// decodes: entry b is the code point of byte b.
#ifndef READER_CODEPAGES_H
#define READER_CODEPAGES_H

#include <cstdint>

struct CodePageTable {
    uint16_t unit[256];
};

extern const CodePageTable koi8r_table;        // KOI8-R
extern const CodePageTable cp1251_table;       // Windows-1251
extern const CodePageTable cp866_table;        // CP866
extern const CodePageTable mac_cyrillic_table; // Mac OS Cyrillic, older form

#endif
