// wrap_test.cpp - telling at opening whether a text is hard-wrapped or holds
// one paragraph per line: a table of texts of both kinds, each opened in
// UTF-8, KOI8-R and UTF-16, with what opening prints; and what the sample
// bound and the other encodings and newlines change.
#include "document.h"
#include "support/prose.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const MACHINE_LINE = machine_is_big_endian() ? "MACHINE ENDIAN: BIG ENDIAN\n"
                                                         : "MACHINE ENDIAN: LITTLE ENDIAN\n";

struct WrapCase {
    const char* name;
    std::string text;  // UTF-8, \n newlines
    int32_t wrap_kind;
};

void PrintTo(const WrapCase& row, std::ostream* out) { *out << row.name; }

const int32_t HARD = WRAP_HARD;
const int32_t LINES = WRAP_PARAGRAPH_LINES;

// Most texts run past the sample in every encoding; the short ones do not.
const size_t PAST_SAMPLE = 3 * WRAP_SAMPLE_BYTES;

std::string issue_example()
{
    // Eight paragraphs of about 300 characters, a line each.
    prose::Picker picker{8};
    std::string text;
    for (int i = 0; i < 8; i++) {
        std::string paragraph;
        while (prose::characters(paragraph) < 280)
            paragraph += (paragraph.empty() ? "" : " ") + std::string(prose::pick(picker, prose::NARRATION));
        text += paragraph + "\n";
    }
    return text;
}

std::string mix()
{
    // Hard-wrapped at 72 with a few long lines near the start: a heading, a
    // row of a table and two paragraphs left unwrapped.
    prose::Picker picker{5};
    std::string text = "Часть первая, в которой рассказывается о том, как новый учитель приехал "
                       "в деревню у реки и что из этого вышло\n\n";
    for (int i = 0; i < 60; i++) {
        if (i == 3)
            text += "Станция | Верст от города | Время в пути летом | Время в пути зимой | "
                    "Примечание о дороге\n";
        if (i == 8 || i == 16)
            text += prose::paragraph(picker, 3, 3) + "\n";
        text += prose::hard_wrap(prose::paragraph(picker, 2, 6), 72, "  ");
    }
    return text;
}

std::string one_long_line()
{
    prose::Picker picker{14};
    return "Глава\n" + prose::paragraph(picker, 3, 3) + "\n";
}

std::string front_matter()
{
    // A title page and a table of contents of short lines before the
    // paragraphs: they hold few characters, so they do not outweigh them.
    std::string text = "Иван Петров\n\nПовести о реке\n\nСодержание\n\n";
    for (int i = 1; i <= 40; i++)
        text += "Глава " + std::to_string(i) + ". Туман над рекой\n";
    return text + "\n" + prose::paragraph_lines(9, PAST_SAMPLE, 2);
}

const WrapCase wrap_cases[] = {
    {"hard_60_indented", prose::hard_wrapped(1, PAST_SAMPLE, 60, "  "), HARD},
    {"hard_60_blank_lines", prose::hard_wrapped(2, PAST_SAMPLE, 60, ""), HARD},
    {"hard_72_indented", prose::hard_wrapped(3, PAST_SAMPLE, 72, "    "), HARD},
    {"hard_72_blank_lines", prose::hard_wrapped(4, PAST_SAMPLE, 72, ""), HARD},
    {"hard_78_indented", prose::hard_wrapped(5, PAST_SAMPLE, 78, "     "), HARD},
    {"hard_78_blank_lines", prose::hard_wrapped(6, PAST_SAMPLE, 78, ""), HARD},
    {"verse", prose::verse(7, PAST_SAMPLE), HARD},
    // One paragraph per line: narration with up to three lines of dialogue
    // after each, dialogue thick (up to eight), and indented paragraphs.
    {"lines_narration_and_dialogue", prose::paragraph_lines(10, PAST_SAMPLE, 3), LINES},
    {"lines_thick_dialogue", prose::paragraph_lines(11, PAST_SAMPLE, 8), LINES},
    {"lines_indented", prose::paragraph_lines(12, PAST_SAMPLE, 3, "   "), LINES},
    {"lines_after_front_matter", front_matter(), LINES},
    {"mix_hard_with_long_lines", mix(), HARD},
    // Shorter than the sample: told by what there is.
    {"short_lines_issue_example", issue_example(), LINES},
    {"short_hard", prose::hard_wrapped(13, 1500, 72, "  "), HARD},
    // Too short to tell: one long line is no evidence.
    {"too_short_one_long_line", one_long_line(), HARD},
    {"empty", "", HARD},
    // Only the start counts: paragraphs per line past a sample of hard-wrapped
    // prose, and the other way round.
    {"hard_then_lines", prose::hard_wrapped(15, 2 * WRAP_SAMPLE_BYTES, 72, "  ") +
                            prose::paragraph_lines(16, 4 * WRAP_SAMPLE_BYTES, 3), HARD},
    {"lines_then_hard", prose::paragraph_lines(17, 2 * WRAP_SAMPLE_BYTES, 3) +
                            prose::hard_wrapped(18, 4 * WRAP_SAMPLE_BYTES, 72, "  "), LINES},
};

struct Encoding {
    const char* name;
    int32_t kind;
    bool byte_order_mark;
};

const Encoding ENCODINGS[] = {
    {"UTF-8", ENCODING_UTF8, false},
    {"KOI8-R", ENCODING_KOI8R, false},
    {"UTF-16LE", ENCODING_UTF16, true},
};

std::string with_newline(const std::string& text, const std::string& newline)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += newline;
        else
            out += c;
    }
    return out;
}

// Opens bytes as the named kind; checks what it prints and where it leaves
// the stream, and returns the wrap kind it settled.
int32_t open_and_settle(const std::string& bytes, int32_t kind, const char* newline_line)
{
    TempFile file(bytes);
    testing::internal::CaptureStdout();
    Document* document = document_open(file.path.c_str(), kind);
    const std::string output = testing::internal::GetCapturedStdout();
    if (document == nullptr) {
        ADD_FAILURE() << "cannot open";
        return -1;
    }
    EXPECT_EQ(output, std::string(MACHINE_LINE) + newline_line);
    EXPECT_EQ(stream_tell(document), 0);
    const int32_t wrap_kind = document->wrap_kind;
    document_close(document);
    return wrap_kind;
}

class WrapTable : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTable, SettledAtOpeningInEveryEncoding)
{
    const WrapCase& row = GetParam();
    for (const Encoding& e : ENCODINGS) {
        SCOPED_TRACE(e.name);
        const std::string bytes = (e.byte_order_mark ? std::string("\xFF\xFE") : std::string()) +
                                  convert_charset(row.text, e.name);
        const char* newline_line = row.text.empty() ? "NEW LINE TYPE: UNKNOWN\n"
                                                    : "NEW LINE TYPE: LF\n";
        EXPECT_EQ(open_and_settle(bytes, e.kind, newline_line), row.wrap_kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, WrapTable, testing::ValuesIn(wrap_cases),
                         [](const testing::TestParamInfo<WrapCase>& row) {
                             return std::string(row.param.name);
                         });

// The other newline conventions and the big-endian Unicode forms, detected
// from their byte-order marks, tell the two kinds apart alike.
TEST(WrapKind, EveryNewlineAndByteOrder)
{
    const std::string hard = prose::hard_wrapped(20, PAST_SAMPLE, 72, "  ");
    const std::string lines = prose::paragraph_lines(21, PAST_SAMPLE, 3);
    const struct {
        const char* newline;
        const char* newline_line;
    } newlines[] = {{"\r\n", "NEW LINE TYPE: CRLF\n"}, {"\r", "NEW LINE TYPE: CR\n"}};
    const struct {
        const char* charset;
        const char* codepage_line;
    } marked[] = {{"UTF-16BE", "CODEPAGE: UTF16BE\n"},
                  {"UTF-32LE", "CODEPAGE: UTF32LE\n"},
                  {"UTF-32BE", "CODEPAGE: UTF32BE\n"}};
    for (const auto& n : newlines) {
        SCOPED_TRACE(n.newline_line);
        EXPECT_EQ(open_and_settle(convert_charset(with_newline(hard, n.newline), "CP1251"),
                                  ENCODING_CP1251, n.newline_line), WRAP_HARD);
        EXPECT_EQ(open_and_settle(convert_charset(with_newline(lines, n.newline), "CP1251"),
                                  ENCODING_CP1251, n.newline_line), WRAP_PARAGRAPH_LINES);
        for (const auto& m : marked) {
            SCOPED_TRACE(m.charset);
            const std::string newline_line = std::string(m.codepage_line) + n.newline_line;
            EXPECT_EQ(open_and_settle(convert_charset("\uFEFF" + with_newline(hard, n.newline), m.charset),
                                      ENCODING_DETECT, newline_line.c_str()), WRAP_HARD);
            EXPECT_EQ(open_and_settle(convert_charset("\uFEFF" + with_newline(lines, n.newline), m.charset),
                                      ENCODING_DETECT, newline_line.c_str()), WRAP_PARAGRAPH_LINES);
        }
    }
}

// The texts that come with the reader and its benchmark are of the kind
// they stand for.
TEST(WrapKind, BundledTexts)
{
    const struct {
        const char* path;
        int32_t wrap_kind;
    } texts[] = {
        {"/samples/book.txt", WRAP_HARD},
        {"/bench/sample.txt", WRAP_HARD},
        {"/bench/sample-lines.txt", WRAP_PARAGRAPH_LINES},
    };
    for (const auto& text : texts) {
        testing::internal::CaptureStdout();
        Document* document =
            document_open((std::string(READER_SOURCE_DIR) + text.path).c_str(), ENCODING_DETECT);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(document, nullptr) << text.path;
        EXPECT_EQ(document->wrap_kind, text.wrap_kind) << text.path;
        document_close(document);
    }
}

// A line of exactly n characters of one, two and three bytes in UTF-8.
std::string line_of(size_t n)
{
    const char* const cycle[] = {"ж", "a", "█", "ы", " "};
    std::string line;
    for (size_t i = 0; i < n; i++)
        line += cycle[i % 5];
    return line;
}

// The rule's edges, counted exactly in every encoding and with either
// newline: a line is long from 101 characters on, and two long lines of 101
// decide when they hold a quarter of the 808 characters, not of 809.
TEST(WrapKind, EdgesOfTheRule)
{
    auto text = [](std::initializer_list<size_t> lengths) {
        std::string out;
        for (size_t n : lengths)
            out += line_of(n) + "\n";
        return out;
    };
    const struct {
        const char* name;
        std::string text;
        int32_t wrap_kind;
    } cases[] = {
        {"a quarter in two long lines", text({100, 101, 100, 100, 101, 100, 100, 100, 6}), LINES},
        {"a character short of a quarter", text({100, 101, 100, 100, 101, 100, 100, 100, 7}), HARD},
        {"lines of 100 are not long", text({100, 100, 100, 100, 100, 6}), HARD},
        {"one long line is too few", text({5, 101, 5}), HARD},
        {"blank lines count nothing", text({101, 0, 0, 101, 0, 50}), LINES},
    };
    const struct {
        const char* newline;
        const char* newline_line;
    } newlines[] = {{"\n", "NEW LINE TYPE: LF\n"}, {"\r\n", "NEW LINE TYPE: CRLF\n"}};
    for (const auto& c : cases) {
        for (const auto& n : newlines) {
            for (const Encoding& e : ENCODINGS) {
                SCOPED_TRACE(std::string(c.name) + ", " + e.name + ", " + n.newline_line);
                const std::string bytes = convert_charset(with_newline(c.text, n.newline), e.name);
                EXPECT_EQ(open_and_settle(bytes, e.kind, n.newline_line), c.wrap_kind);
            }
        }
    }
}

// In UTF-16 and UTF-32 a newline's byte inside another character (U+040A
// and U+0A0A hold 0x0A in one byte or the other) ends no line. The units are
// laid out here by hand, in both byte orders.
TEST(WrapKind, NewlineBytesInsideOtherCharacters)
{
    std::u32string long_line;
    for (int i = 0; i < 60; i++)
        long_line += U"\u040A\u0A0A";
    const std::u32string text = long_line + U"\n" + long_line + U"\nshort\n";
    const struct {
        const char* name;
        int32_t kind;
        size_t width;
        int32_t big_endian;
    } forms[] = {{"UTF-16LE", ENCODING_UTF16, 2, 0}, {"UTF-16BE", ENCODING_UTF16, 2, 1},
                 {"UTF-32LE", ENCODING_UTF32, 4, 0}, {"UTF-32BE", ENCODING_UTF32, 4, 1}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        std::string bytes;
        for (char32_t unit : text) {
            for (size_t i = 0; i < form.width; i++) {
                const size_t shift = 8 * (form.big_endian ? form.width - 1 - i : i);
                bytes += static_cast<char>((unit >> shift) & 0xFF);
            }
        }
        TestDocument file(bytes, form.kind, NEWLINE_LF, form.big_endian);
        EXPECT_EQ(detect_wrap_kind(&file.document), WRAP_PARAGRAPH_LINES);
    }
}

// The decision is the start of the file's, wherever the stream stands when
// it is asked, and the stream is left where it stood.
TEST(WrapKind, FromTheStartWhereverTheStreamStands)
{
    const std::string bytes = prose::paragraph_lines(22, PAST_SAMPLE, 3) +
                              prose::hard_wrapped(23, PAST_SAMPLE, 72, "  ");
    TestDocument file(bytes, ENCODING_UTF8, NEWLINE_LF);
    for (StreamPos at : {StreamPos(0), StreamPos(7), static_cast<StreamPos>(bytes.size() - 100)}) {
        ASSERT_EQ(stream_seek(&file.document, at), 0);
        EXPECT_EQ(detect_wrap_kind(&file.document), WRAP_PARAGRAPH_LINES) << "from " << at;
        EXPECT_EQ(stream_tell(&file.document), at);
    }
}

}  // namespace
