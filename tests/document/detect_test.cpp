// detect_test.cpp - encoding detection: byte-order marks, byte statistics, the
// letter-pair test with its two tables, and whole texts encoded with iconv.
#include "detect.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes repeated(const Bytes& unit, int times)
{
    Bytes out;
    for (int i = 0; i < times; i++)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes joined(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Runs m_def_code with the limit document_open uses on the first length bytes
// of a heap copy of bytes: the bytes after length are there to be misread, and
// a read past the copy's end trips AddressSanitizer.
uint32_t detect(const Bytes& bytes, size_t length)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    if (!bytes.empty())
        memcpy(copy.get(), bytes.data(), bytes.size());
    return m_def_code(copy.get(), static_cast<int32_t>(length), 255);
}

}  // namespace

// --- Samples at the boundaries of each stage ---------------------------------

struct SampleCase {
    const char* name;
    Bytes bytes;
    size_t length;      // bytes handed to the detector; the rest lie beyond the sample
    uint32_t expected;
};

TEST(Detect, SamplesAtStageBoundaries)
{
    const Bytes d0 = {0xD0};
    const Bytes nul = {0x00};
    const Bytes privet_utf8 = {0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8, 0xD0, 0xB2, 0xD0, 0xB5, 0xD1, 0x82};
    const Bytes ascii(reinterpret_cast<const uint8_t*>("Plain words, nothing more."),
                      reinterpret_cast<const uint8_t*>("Plain words, nothing more.") + 26);

    const std::vector<SampleCase> cases = {
        {"empty", {}, 0, DETECTED_CP866},
        {"plain ASCII ties, CP866 wins", ascii, ascii.size(), DETECTED_CP866},

        {"FF FE", {0xFF, 0xFE}, 2, DETECTED_UTF16LE},
        {"FF FE 00", {0xFF, 0xFE, 0x00}, 3, DETECTED_UTF16LE},
        {"FF FE 00 41", {0xFF, 0xFE, 0x00, 0x41}, 4, DETECTED_UTF16LE},
        {"FF FE 00 00", {0xFF, 0xFE, 0x00, 0x00}, 4, DETECTED_UTF32LE},
        {"00 00 FE FF", {0x00, 0x00, 0xFE, 0xFF}, 4, DETECTED_UTF32BE},
        {"FE FF", {0xFE, 0xFF}, 2, DETECTED_UTF16BE},
        {"EF BB BF", {0xEF, 0xBB, 0xBF}, 3, DETECTED_UTF8},
        // A mark whose last bytes lie beyond the sample does not count.
        {"FF FE 00 | 00", {0xFF, 0xFE, 0x00, 0x00}, 3, DETECTED_UTF16LE},
        {"00 00 FE | FF", {0x00, 0x00, 0xFE, 0xFF}, 3, DETECTED_CP866},
        {"EF BB | BF", {0xEF, 0xBB, 0xBF}, 2, DETECTED_CP866},
        {"FE | FF", {0xFE, 0xFF}, 1, DETECTED_CP866},

        {"31 x D0", repeated(d0, 31), 31, DETECTED_UTF8},
        // One D0 fewer goes to the letter pairs, where D0 D0 reads as р р in
        // Windows-1251 and п п in KOI8-R: both admissible, the tie goes to 1251.
        {"30 x D0 | D0", repeated(d0, 31), 30, DETECTED_CP1251},
        {"30 x D0, 5 NUL", joined(repeated(d0, 30), repeated(nul, 5)), 35, DETECTED_CP1251},
        {"6 NUL, 6 D0", joined(repeated(nul, 6), repeated(d0, 6)), 12, DETECTED_UTF8},
        {"6 NUL, 5 D0", joined(repeated(nul, 6), repeated(d0, 5)), 11, DETECTED_UTF16LE},

        {"41 00 x 6", repeated({0x41, 0x00}, 6), 12, DETECTED_UTF16LE},
        {"00 41 x 6", repeated({0x00, 0x41}, 6), 12, DETECTED_UTF16BE},
        {"00 41 41 00 x 3", repeated({0x00, 0x41, 0x41, 0x00}, 3), 12, DETECTED_UTF16LE},

        {"cafe in UTF-8", {0x63, 0x61, 0x66, 0xC3, 0xA9}, 5, DETECTED_CP866},
        {"Привет in UTF-8", privet_utf8, privet_utf8.size(), DETECTED_CP866},

        {"привет in Windows-1251", {0xEF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}, 6, DETECTED_CP1251},
        {"привет in KOI8-R", {0xD0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4}, 6, DETECTED_KOI8R},
        {"привет in CP866", {0xAF, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}, 6, DETECTED_CP866},
        // The first two bytes read п р in KOI8-R and р т in Windows-1251, both
        // Russian, and the tie goes to 1251; the third byte adds р и against
        // т й, which Russian lacks, and tips it to KOI8-R.
        {"пр | и in KOI8-R", {0xD0, 0xD2, 0xC9}, 2, DETECTED_CP1251},
        {"при in KOI8-R", {0xD0, 0xD2, 0xC9}, 3, DETECTED_KOI8R},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, detect(c.bytes, c.length));
    }
}

// --- Letter pairs, misses and scores -----------------------------------------

struct PairCase {
    const char* name;
    Bytes bytes;
    int32_t limit;
    LetterPairCounts counts;
    uint32_t cp866_score, cp1251_score, koi8r_score;
    uint32_t expected;
};

TEST(Detect, LetterPairCountsAndScores)
{
    const std::vector<PairCase> cases = {
        {"привет in Windows-1251", {0xEF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}, 255,
         {2, 0, 5, 0, 2}, 65282, 65285, 64773, DETECTED_CP1251},
        {"привет in KOI8-R", {0xD0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4}, 255,
         {0, 0, 5, 1, 0}, 65280, 65029, 65285, DETECTED_KOI8R},
        {"привет in CP866", {0xAF, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}, 255,
         {5, 0, 0, 0, 0}, 65285, 65280, 65280, DETECTED_CP866},
        // Дада in Windows-1251: д а comes twice, once in capitals, and counts
        // once; the bytes E0 E4 and E4 E0 are CP866 letters too (р ф, ф р).
        {"repeated pair in both cases", {0xC4, 0xE0, 0xE4, 0xE0}, 255,
         {2, 0, 2, 0, 0}, 65282, 65282, 65282, DETECTED_CP866},
        // The third Windows pair (и в) reaches the limit and ends the count, so
        // the CP866 pair т х after the first one (ш т) is never reached. In
        // KOI8-R the three pairs read о п, п х, х б: two misses.
        {"limit of 3", {0xEF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}, 3,
         {1, 0, 3, 0, 2}, 65281, 65283, 64771, DETECTED_CP1251},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t length = static_cast<int32_t>(c.bytes.size());
        LetterPairCounts counts;
        count_letter_pairs(c.bytes.data(), length, c.limit, &counts);
        EXPECT_EQ(c.counts.cp866_pairs, counts.cp866_pairs);
        EXPECT_EQ(c.counts.cp866_misses, counts.cp866_misses);
        EXPECT_EQ(c.counts.windows_pairs, counts.windows_pairs);
        EXPECT_EQ(c.counts.cp1251_misses, counts.cp1251_misses);
        EXPECT_EQ(c.counts.koi8r_misses, counts.koi8r_misses);
        EXPECT_EQ(c.cp866_score, letter_pair_score(counts.cp866_pairs, counts.cp866_misses));
        EXPECT_EQ(c.cp1251_score, letter_pair_score(counts.windows_pairs, counts.cp1251_misses));
        EXPECT_EQ(c.koi8r_score, letter_pair_score(counts.windows_pairs, counts.koi8r_misses));
        EXPECT_EQ(c.expected, def_code_8bit(c.bytes.data(), length, c.limit));
    }
}

TEST(Detect, OneMissIn32PairsIsForgiven)
{
    struct { int32_t pairs, misses; uint32_t score; } cases[] = {
        {32, 1, 32 + 255 * 256},
        {31, 1, 31 + 254 * 256},
        {255, 7, 255 + 255 * 256},
        {255, 8, 255 + 247 * 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pairs << " pairs, " << c.misses << " misses");
        EXPECT_EQ(c.score, letter_pair_score(c.pairs, c.misses));
    }
}

// --- The tables ----------------------------------------------------------------

// KOI8-R 0xC0..0xDF are the lower-case letters and 0xE0..0xFF their capitals;
// iconv tells which letter each code is, and а..я / А..Я are contiguous in
// Unicode apart from ё, which KOI8-R keeps elsewhere.
TEST(Detect, Koi8TableMatchesIconv)
{
    for (int k = 0; k < 32; k++) {
        const struct { uint8_t code; uint32_t first_letter; } halves[] = {
            {static_cast<uint8_t>(0xC0 + k), 0x0430},
            {static_cast<uint8_t>(0xE0 + k), 0x0410},
        };
        for (const auto& half : halves) {
            const std::string converted =
                convert_charset(std::string(1, static_cast<char>(half.code)), "UTF-32LE", "KOI8-R");
            ASSERT_EQ(4u, converted.size());
            const uint8_t* out = reinterpret_cast<const uint8_t*>(converted.data());
            uint32_t code_point = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
            EXPECT_EQ(code_point, half.first_letter + koi8_to_alpha[k])
                << "KOI8-R 0x" << std::hex << int(half.code);
        }
    }
}

// --- Whole texts -----------------------------------------------------------------

static const char russian_prose[] =
    "Вечером над рекой поднялся густой туман, и старый паромщик долго не решался "
    "отчалить от берега. Он зажёг фонарь, проверил верёвки и позвал мальчика, "
    "который сидел на мостках с удочкой. Вода была тихой и тёмной, только где-то "
    "вдали кричала одинокая птица.";

static const char russian_dialogue[] =
    "- Ты опять забыл ключи? - спросила сестра, не поднимая глаз от книги.\n"
    "- Нет, они в кармане куртки. Просто дверь заело после дождя.\n"
    "Она вздохнула, отложила книгу и пошла открывать.";

static const char english_prose[] =
    "The ferry left the bank late in the evening, when the fog had settled over "
    "the river and the lamps on the far shore were hardly visible.";

struct TextCase {
    const char* name;
    const char* text;
    const char* charset;
    Bytes mark;
    uint32_t expected;
};

TEST(Detect, TextsInEachEncoding)
{
    const Bytes none;
    const Bytes utf8_mark = {0xEF, 0xBB, 0xBF};
    const Bytes le16 = {0xFF, 0xFE};
    const Bytes be16 = {0xFE, 0xFF};
    const Bytes le32 = {0xFF, 0xFE, 0x00, 0x00};
    const Bytes be32 = {0x00, 0x00, 0xFE, 0xFF};

    const std::vector<TextCase> cases = {
        {"prose KOI8-R", russian_prose, "KOI8-R", none, DETECTED_KOI8R},
        {"prose Windows-1251", russian_prose, "CP1251", none, DETECTED_CP1251},
        {"prose CP866", russian_prose, "CP866", none, DETECTED_CP866},
        {"prose UTF-8", russian_prose, "UTF-8", none, DETECTED_UTF8},
        {"prose UTF-8 marked", russian_prose, "UTF-8", utf8_mark, DETECTED_UTF8},
        {"prose UTF-16LE", russian_prose, "UTF-16LE", none, DETECTED_UTF16LE},
        {"prose UTF-16BE", russian_prose, "UTF-16BE", none, DETECTED_UTF16BE},
        {"prose UTF-16LE marked", russian_prose, "UTF-16LE", le16, DETECTED_UTF16LE},
        {"prose UTF-16BE marked", russian_prose, "UTF-16BE", be16, DETECTED_UTF16BE},
        {"prose UTF-32LE marked", russian_prose, "UTF-32LE", le32, DETECTED_UTF32LE},
        {"prose UTF-32BE marked", russian_prose, "UTF-32BE", be32, DETECTED_UTF32BE},

        {"dialogue KOI8-R", russian_dialogue, "KOI8-R", none, DETECTED_KOI8R},
        {"dialogue Windows-1251", russian_dialogue, "CP1251", none, DETECTED_CP1251},
        {"dialogue CP866", russian_dialogue, "CP866", none, DETECTED_CP866},
        {"dialogue UTF-8", russian_dialogue, "UTF-8", none, DETECTED_UTF8},
        {"dialogue UTF-16LE", russian_dialogue, "UTF-16LE", none, DETECTED_UTF16LE},
        {"dialogue UTF-16BE", russian_dialogue, "UTF-16BE", none, DETECTED_UTF16BE},

        // Plain ASCII reads alike in every 8-bit code page; the tie goes to CP866.
        {"English ASCII", english_prose, "ASCII", none, DETECTED_CP866},
        {"English UTF-16LE", english_prose, "UTF-16LE", none, DETECTED_UTF16LE},
        {"English UTF-16BE", english_prose, "UTF-16BE", none, DETECTED_UTF16BE},
        {"English UTF-32BE marked", english_prose, "UTF-32BE", be32, DETECTED_UTF32BE},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = convert_charset(c.text, c.charset);
        Bytes sample = joined(c.mark, Bytes(text.begin(), text.end()));
        ASSERT_GT(sample.size(), 100u);
        sample.resize(std::min<size_t>(sample.size(), 150));
        EXPECT_EQ(c.expected, detect(sample, sample.size()));
    }
}

// The pair table at work on real text. Read in its own code page, Russian prose
// keeps within the misses that are forgiven: its one pair the table lacks is
// м щ (паромщик), so a row that lost a pair the text uses shows as a second
// miss. Read as the other of KOI8-R and Windows-1251, the same bytes miss far
// more often than is forgiven.
TEST(Detect, RussianTextMissesOnlyInTheWrongReading)
{
    typedef int32_t LetterPairCounts::*Count;
    const struct {
        const char* charset;
        Count pairs, own_misses, other_misses;  // other_misses null: no other reading
    } cases[] = {
        {"CP1251", &LetterPairCounts::windows_pairs, &LetterPairCounts::cp1251_misses,
         &LetterPairCounts::koi8r_misses},
        {"KOI8-R", &LetterPairCounts::windows_pairs, &LetterPairCounts::koi8r_misses,
         &LetterPairCounts::cp1251_misses},
        {"CP866", &LetterPairCounts::cp866_pairs, &LetterPairCounts::cp866_misses, nullptr},
    };
    const std::string text = std::string(russian_prose) + "\n" + russian_dialogue;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        const std::string bytes = convert_charset(text.c_str(), c.charset);
        LetterPairCounts counts;
        count_letter_pairs(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<int32_t>(bytes.size()), 255, &counts);
        const int32_t pairs = counts.*c.pairs;
        EXPECT_GT(pairs, 100);
        EXPECT_EQ(1, counts.*c.own_misses);
        if (c.other_misses != nullptr) {
            EXPECT_GT(counts.*c.other_misses, pairs / 32);
        }
    }
}
