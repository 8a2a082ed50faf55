// codepages.h - byte-to-UTF-16 tables of the 8-bit code pages that read_char
// decodes: entry b is the code point of byte b.
#ifndef READER_CODEPAGES_H
#define READER_CODEPAGES_H

#include <cstdint>

extern const uint16_t koi8r_table[256];        // KOI8-R
extern const uint16_t cp1251_table[256];       // Windows-1251
extern const uint16_t cp866_table[256];        // CP866
extern const uint16_t mac_cyrillic_table[256]; // Mac OS Cyrillic, older form

#endif
