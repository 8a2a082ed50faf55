// detect.cpp - guessing a file's encoding from a sample of its first bytes: a
// byte-order mark, then byte statistics for unmarked UTF-8 and UTF-16, then a
// letter-pair test that tells the Russian 8-bit code pages apart.
// The letter tables are in detect_tables.cpp, and document_open turns the
// answer into an EncodingKind.
// Entry points: m_def_code, def_code_8bit.
#include "detect.h"

#include <cassert>
#include <cstring>

// --- Byte-order marks ------------------------------------------------------

struct ByteOrderMark {
    uint8_t bytes[4];
    int32_t size;
    uint32_t codepage;
};

// Tried in order: the UTF-32 little-endian mark begins with the UTF-16 one, so
// it has to be ruled out first.
static const ByteOrderMark byte_order_marks[] = {
    {{0x00, 0x00, 0xFE, 0xFF}, 4, DETECTED_UTF32BE},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, DETECTED_UTF32LE},
    {{0xFF, 0xFE}, 2, DETECTED_UTF16LE},
    {{0xFE, 0xFF}, 2, DETECTED_UTF16BE},
    {{0xEF, 0xBB, 0xBF}, 3, DETECTED_UTF8},
};

// A mark counts only when the sample holds all of its bytes.
static bool find_byte_order_mark(const uint8_t* sample, int32_t length, uint32_t* codepage)
{
    for (const ByteOrderMark& mark : byte_order_marks) {
        if (length >= mark.size && memcmp(sample, mark.bytes, static_cast<size_t>(mark.size)) == 0) {
            *codepage = mark.codepage;
            return true;
        }
    }
    return false;
}

// --- Letter pairs ------------------------------------------------------------

// A set of letter pairs, laid out like cyr_bigrams.
enum { PAIR_SET_BYTES = 128 };

static bool pair_is_set(const uint8_t* set, int32_t first, int32_t second)
{
    return (set[4 * first + second / 8] & (0x80 >> (second % 8))) != 0;
}

static void set_pair(uint8_t* set, int32_t first, int32_t second)
{
    set[4 * first + second / 8] |= static_cast<uint8_t>(0x80 >> (second % 8));
}

static bool is_cp866_letter(int32_t byte)
{
    return (byte >= 0x80 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xEF);
}

// CP866 has А..Я at 0x80, а..п at 0xA0 and р..я at 0xE0, after the box-drawing
// block; moving р..я down by 0x30 lines every letter up with its capital.
static int32_t cp866_index(int32_t byte)
{
    return (byte >= 0xE0 ? byte - 0x30 : byte) & 31;
}

// Windows-1251 and KOI8-R both keep their 64 letters at 0xC0..0xFF, lower and
// upper case 32 apart, so one set of byte pairs serves both readings.
static bool is_windows_letter(int32_t byte)
{
    return byte >= 0xC0;
}

void count_letter_pairs(const uint8_t* sample, int32_t length, int32_t limit,
                        LetterPairCounts* counts)
{
    uint8_t cp866_seen[PAIR_SET_BYTES] = {};
    uint8_t windows_seen[PAIR_SET_BYTES] = {};
    *counts = LetterPairCounts{};

    int32_t previous = 0;
    for (int32_t i = 0; i < length && counts->cp866_pairs < limit && counts->windows_pairs < limit;
         i++) {
        const int32_t byte = sample[i];
        // Bytes 0xE0..0xEF are letters in every reading, so a pair of them
        // counts in both sets.
        if (is_cp866_letter(previous) && is_cp866_letter(byte)) {
            int32_t first = cp866_index(previous);
            int32_t second = cp866_index(byte);
            if (!pair_is_set(cp866_seen, first, second)) {
                set_pair(cp866_seen, first, second);
                counts->cp866_pairs++;
                if (!pair_is_set(cyr_bigrams, first, second))
                    counts->cp866_misses++;
            }
        }
        if (is_windows_letter(previous) && is_windows_letter(byte)) {
            int32_t first = previous & 31;
            int32_t second = byte & 31;
            if (!pair_is_set(windows_seen, first, second)) {
                set_pair(windows_seen, first, second);
                counts->windows_pairs++;
                if (!pair_is_set(cyr_bigrams, first, second))
                    counts->cp1251_misses++;
                if (!pair_is_set(cyr_bigrams, koi8_to_alpha[first], koi8_to_alpha[second]))
                    counts->koi8r_misses++;
            }
        }
        previous = byte;
    }
}

// One miss in 32 pairs is forgiven: names, foreign words and typing slips bring
// in a few odd pairs even when the reading is right.
uint32_t letter_pair_score(int32_t pairs, int32_t misses)
{
    if (misses <= pairs / 32)
        return static_cast<uint32_t>(pairs + 255 * 256);
    return static_cast<uint32_t>(pairs + (255 - misses) * 256);
}

// The limit keeps misses at or below 255, so no score wraps.
uint32_t def_code_8bit(const uint8_t* sample, int32_t length, int32_t limit)
{
    assert(limit <= 255);
    LetterPairCounts counts;
    count_letter_pairs(sample, length, limit, &counts);

    uint32_t cp866 = letter_pair_score(counts.cp866_pairs, counts.cp866_misses);
    uint32_t cp1251 = letter_pair_score(counts.windows_pairs, counts.cp1251_misses);
    uint32_t koi8r = letter_pair_score(counts.windows_pairs, counts.koi8r_misses);

    // Ties go to CP866, then to Windows-1251: text without letter pairs, plain
    // ASCII above all, reads the same in every one of them.
    if (cp866 >= cp1251 && cp866 >= koi8r)
        return DETECTED_CP866;
    return cp1251 < koi8r ? DETECTED_KOI8R : DETECTED_CP1251;
}

// --- The whole guess -----------------------------------------------------------

// Unmarked UTF-8 Russian puts 0xD0 or 0xD1 before every letter, so 31 of them
// in a 150-byte sample mean some 31 Cyrillic letters; in the 8-bit code pages
// these bytes are single letters or box drawing and rarely come that thick.
// Unmarked UTF-16 carries a zero byte in every ASCII character (spaces, digits,
// punctuation), which 8-bit text and UTF-8 almost never hold; six of them in a
// sample settle it.
enum {
    UTF8_LEAD_THRESHOLD = 31,
    NUL_THRESHOLD = 6,
    // Big-endian UTF-16 puts the zero high byte of an ASCII character at an
    // even offset, little-endian at an odd one.
    BIG_ENDIAN_EVEN_NULS = 4
};

uint32_t m_def_code(const uint8_t* sample, int32_t length, int32_t limit)
{
    uint32_t marked = 0;
    if (find_byte_order_mark(sample, length, &marked))
        return marked;

    int32_t nuls = 0;
    int32_t even_nuls = 0;
    int32_t utf8_leads = 0;
    for (int32_t i = 0; i < length; i++) {
        if (sample[i] == 0x00) {
            nuls++;
            if (i % 2 == 0)
                even_nuls++;
        } else if (sample[i] == 0xD0 || sample[i] == 0xD1) {
            utf8_leads++;
        }
    }

    if (nuls < NUL_THRESHOLD && utf8_leads < UTF8_LEAD_THRESHOLD)
        return def_code_8bit(sample, length, limit);
    if (utf8_leads >= nuls)
        return DETECTED_UTF8;
    return even_nuls >= BIG_ENDIAN_EVEN_NULS ? DETECTED_UTF16BE : DETECTED_UTF16LE;
}
