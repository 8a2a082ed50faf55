// detect.h - guessing a file's encoding from a sample of its first bytes.
#ifndef READER_DETECT_H
#define READER_DETECT_H

#include <cstdint>

// Results of m_def_code.
enum DetectedCodepage : uint32_t {
    DETECTED_CP866 = 0,
    DETECTED_CP1251 = 1,
    DETECTED_KOI8R = 2,
    DETECTED_UTF8 = 3,
    DETECTED_UTF16BE = 4,
    DETECTED_UTF16LE = 5,
    DETECTED_UTF32LE = 6,
    DETECTED_UTF32BE = 7
};

// Decides the encoding of a sample of length bytes (0 or more; never reads past
// them). limit bounds the letter pairs counted by def_code_8bit (at most 255).
// Always returns a DetectedCodepage.
uint32_t m_def_code(const uint8_t* sample, int32_t length, int32_t limit);

// Tells CP866, Windows-1251 and KOI8-R apart by counting the letter pairs that
// Russian does not use in each reading of the bytes that source delivers
// (0..255, then -1). Returns DETECTED_CP866, DETECTED_CP1251 or DETECTED_KOI8R.
uint32_t def_code_8bit(int32_t (*source)(), int32_t limit);

// Byte source over p_/len_ for def_code_8bit: the next byte, or -1 when none.
int32_t next_byte();
extern const uint8_t* p_;
extern int32_t len_;

// Which Russian letter pairs occur: row i, column j is bit (0x80 >> j % 8) of
// byte 4 * i + j / 8; letters are indexed in alphabetical order without ё.
extern const uint8_t cyr_bigrams[128];
// Letter index of the KOI8-R letter 0xC0 + k (and 0xE0 + k).
extern const uint8_t koi8_to_alpha[32];

#endif
