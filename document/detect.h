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

// The steps and tables of m_def_code below are exposed for its tests only;
// the rest of the reader asks m_def_code.

// Tells CP866, Windows-1251 and KOI8-R apart by counting the letter pairs that
// Russian does not use in each reading of the length bytes at sample (never
// reads past them). Returns DETECTED_CP866, DETECTED_CP1251 or DETECTED_KOI8R.
uint32_t def_code_8bit(const uint8_t* sample, int32_t length, int32_t limit);

// What def_code_8bit learns from its bytes: the distinct letter pairs of each
// 8-bit reading, and how many of them Russian does not contain (misses).
struct LetterPairCounts {
    int32_t cp866_pairs;
    int32_t cp866_misses;
    int32_t windows_pairs;   // bytes 0xC0..0xFF: shared by Windows-1251 and KOI8-R
    int32_t cp1251_misses;
    int32_t koi8r_misses;
};

// Reads the length bytes at sample until they end or either pair count reaches
// limit, and fills counts. Cannot fail.
void count_letter_pairs(const uint8_t* sample, int32_t length, int32_t limit,
                        LetterPairCounts* counts);

// Ranks one reading by its pairs and misses (0 <= misses <= pairs <= 255):
// readings with at most one miss in 32 pairs rank above all others, and among
// equals more pairs rank higher.
uint32_t letter_pair_score(int32_t pairs, int32_t misses);

// Which Russian letter pairs occur: row i, column j is bit (0x80 >> j % 8) of
// byte 4 * i + j / 8; letters are indexed in alphabetical order without ё.
extern const uint8_t cyr_bigrams[128];
// Letter index of the KOI8-R letter 0xC0 + k (and 0xE0 + k).
extern const uint8_t koi8_to_alpha[32];

#endif
