// paragraph_test.cpp - the paragraph reader: folded text, codes and stream
// positions for small files run by run, a failing stream, and generated texts
// in every encoding read whole forward and backward into a guarded buffer.
#include "document.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One run's result. An empty text stands for the null text pointer: a run
// that stores anything delivers at least one unit.
struct RunResult {
    std::u16string text;
    int32_t code;
    StreamPos after;
};

// What a text pointer holds before a run, so that a run which forgets to set
// it delivers a text no row expects.
uint16_t not_set[] = {u'?', 0};

RunResult read_run(Document* document, int32_t direction, uint16_t* buffer = TextBuffer)
{
    uint16_t* text = not_set;
    RunResult run;
    run.code = read_paragraph(document, direction, buffer, &text);
    run.after = stream_tell(document);
    if (text != nullptr)
        run.text = reinterpret_cast<const char16_t*>(text);
    return run;
}

std::string printable(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text) {
        if (unit == u'\n')
            out += "<LB>";
        else if (unit >= 0x20 && unit < 0x7F)
            out += static_cast<char>(unit);
        else
            out += "<" + std::to_string(static_cast<unsigned>(unit)) + ">";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Run by run: each row is a file in an 8-bit code page, where bytes and
// offsets coincide with units; the text uses \n for a line break.

struct RunCase {
    const char* name;
    std::string bytes;
    int32_t newline_kind;
    StreamPos start;
    int32_t direction;
    std::u16string text;  // empty: the text pointer is null
    int32_t code;
    StreamPos after;
    int32_t wrap_kind = WRAP_HARD;
};

void PrintTo(const RunCase& row, std::ostream* out) { *out << row.name; }

const int32_t FWD = DIRECTION_FORWARD;
const int32_t BWD = DIRECTION_BACKWARD;

const std::string lf_file = "First line of text here\nsecond\n  Indented\nlast\n";
const std::string tab_file = "First line of text here\nsecond\n\tIndented\nlast\n";
const std::string crlf_file = "Title\r\n\r\n\r\nBody text\r\n  Next";
const std::string x_file(5000, 'x');
const std::string nineteen = "1234567890123456789";
const int32_t LINES = WRAP_PARAGRAPH_LINES;
const std::string lines_file =
    "The whole paragraph stands on one line.\n- Yes, - she said quietly.\nNo.\n\n"
    "After a blank line.\n  Indented\nend";
const std::u16string lines_text =
    u"The whole paragraph stands on one line.\n- Yes, - she said quietly.\nNo.\n\n\n";
const std::string lines_crlf_file =
    "The whole paragraph stands on one line.\r\n- Yes, - she said quietly.\r\nNo.\r\n\r\n"
    "After a blank line.\r\n  Indented\r\nend";
const std::string long_line_file = std::string(3000, 'x') + "\n" + std::string(10, 'y');

const RunCase run_cases[] = {
    // A long line joins the next with a space; a newline before an indented
    // line ends the run and is dropped. Backward, each newline is judged by
    // the line before it too, so the runs hold what the forward runs hold;
    // the dropped newline is left on the stream for the run above, which
    // passes over it.
    {"lf_forward_1", lf_file, NEWLINE_LF, 0, FWD, u"First line of text here second", 0, 31},
    {"lf_forward_2", lf_file, NEWLINE_LF, 31, FWD, u"  Indented\nlast\n", -1, 47},
    {"lf_forward_3", lf_file, NEWLINE_LF, 47, FWD, u"", -1, 47},
    {"lf_backward_1", lf_file, NEWLINE_LF, 46, BWD, u"  Indented\nlast\n", 0, 30},
    {"lf_backward_2", lf_file, NEWLINE_LF, 30, BWD, u"First line of text here second", -2, 0},
    {"lf_backward_3", lf_file, NEWLINE_LF, 0, BWD, u"", -2, 0},

    // A tab indents a line as spaces do, in both directions; one inside a
    // line is text like any other.
    {"tab_forward_1", tab_file, NEWLINE_LF, 0, FWD, u"First line of text here second", 0, 31},
    {"tab_forward_2", tab_file, NEWLINE_LF, 31, FWD, u"\tIndented\nlast\n", -1, 46},
    {"tab_backward_1", tab_file, NEWLINE_LF, 45, BWD, u"\tIndented\nlast\n", 0, 30},
    {"tab_backward_2", tab_file, NEWLINE_LF, 30, BWD, u"First line of text here second", -2, 0},
    {"tab_inside_line", "a long line of text\twith a tab\nnext", NEWLINE_LF, 0, FWD,
     u"a long line of text\twith a tab next", -1, 35},

    // A paragraph break ends a run after its line breaks, forward; a run
    // read backward stops before it, on its last newline, once it holds text.
    {"crlf_forward_1", crlf_file, NEWLINE_CRLF, 0, FWD, u"Title\n\n\n", 0, 11},
    {"crlf_forward_2", crlf_file, NEWLINE_CRLF, 11, FWD, u"Body text", 0, 22},
    {"crlf_forward_3", crlf_file, NEWLINE_CRLF, 22, FWD, u"  Next", -1, 28},
    {"crlf_backward_1", crlf_file, NEWLINE_CRLF, 27, BWD, u"  Next", 0, 21},
    {"crlf_backward_2", crlf_file, NEWLINE_CRLF, 21, BWD, u"Body text", 0, 10},
    {"crlf_backward_3", crlf_file, NEWLINE_CRLF, 10, BWD, u"Title\n\n\n", -2, 0},
    // The unit after a lone CR is taken as its partner and dropped.
    {"crlf_lone_cr", "ab\rcd\r\nef", NEWLINE_CRLF, 0, FWD, u"ab\nd\nef", -1, 9},

    {"cr_forward", "one\rtwo\r\rthree", NEWLINE_CR, 0, FWD, u"one\ntwo\n\n\n", 0, 9},
    {"cr_forward_2", "one\rtwo\r\rthree", NEWLINE_CR, 9, FWD, u"three", -1, 14},
    // A unit of another convention is text like any other.
    {"lf_keeps_cr", "a\rb\n", NEWLINE_LF, 0, FWD, u"a\rb\n", -1, 4},

    {"empty_forward", "", NEWLINE_UNKNOWN, 0, FWD, u"", -1, 0},
    {"empty_backward", "", NEWLINE_UNKNOWN, 0, BWD, u"", -2, 0},

    // 19 units of a first line keep their newline; a 19-character line after
    // a newline counts 20 and is joined.
    {"nineteen_units", nineteen + "\n" + nineteen + "\nabc", NEWLINE_LF, 0, FWD,
     u"1234567890123456789\n1234567890123456789 abc", -1, 43},
    {"ends_long_line_newline", "abcdefghijklmnopqrstuvwxyz\n", NEWLINE_LF, 0, FWD,
     u"abcdefghijklmnopqrstuvwxyz ", -1, 27},
    // The group is put back by one newline, read again as a single one.
    {"ends_two_newlines", "end\n\n", NEWLINE_LF, 0, FWD, u"end\n\n\n\n", -1, 5},
    {"begins_newline_space_forward", "\n  x", NEWLINE_LF, 0, FWD, u"", 0, 1},
    {"begins_newline_space_backward", "\n  Indented start", NEWLINE_LF, 16, BWD,
     u"  Indented start", -2, 0},
    // Nothing before the file's first newline to join it with, either way.
    {"begins_newline_forward", "\n" + std::string(25, 'x'), NEWLINE_LF, 0, FWD,
     u"\n" + std::u16string(25, u'x'), -1, 26},
    {"begins_newline_backward", "\n" + std::string(25, 'x'), NEWLINE_LF, 25, BWD,
     u"\n" + std::u16string(25, u'x'), -2, 0},
    // A paragraph break at the file's start is a run of its own either way.
    {"begins_blank_forward", "\n\nabc", NEWLINE_LF, 0, FWD, u"\n\n\n", 0, 2},
    {"begins_blank_forward_2", "\n\nabc", NEWLINE_LF, 2, FWD, u"abc", -1, 5},
    {"begins_blank_backward", "\n\nFirst", NEWLINE_LF, 6, BWD, u"First", 0, 1},
    {"begins_blank_backward_2", "\n\nFirst", NEWLINE_LF, 1, BWD, u"\n\n\n", -2, 0},

    // A single newline folds by the length of the line before it in the
    // file, whichever way and wherever a run began: a short heading keeps
    // its break above a long line read backward; a long line joins the
    // next when a run starts inside it, or when a backward run fills up
    // inside it (only the 20 characters the rule needs are looked at; a
    // 19-character line after a newline counts its newline's slot too).
    {"backward_short_line_before_long", "Chapter 12\nA long line follows the heading", NEWLINE_LF,
     41, BWD, u"Chapter 12\nA long line follows the heading", -2, 0},
    {"forward_inside_long_line", "abcdefghijklmnopqrstuvwxyz\nnext", NEWLINE_LF, 10, FWD,
     u"klmnopqrstuvwxyz next", -1, 31},
    {"backward_fills_inside_long_line", std::string(2100, 'x') + "\ny", NEWLINE_LF, 2101, BWD,
     std::u16string(2044, u'x') + u" y", 0, 55},
    {"backward_fills_inside_short_line", std::string(2100, 'x') + "\n" + nineteen + "\n" +
     std::string(2044, 'z'), NEWLINE_LF, 4164, BWD, u"9 " + std::u16string(2044, u'z'), 0, 2118},

    // A NUL would end the text early; it shows as U+FFFD instead.
    {"nul_forward", std::string("a\0b", 3), NEWLINE_UNKNOWN, 0, FWD, u"a\uFFFDb", -1, 3},
    {"nul_backward", std::string("a\0b", 3), NEWLINE_UNKNOWN, 2, BWD, u"a\uFFFDb", -2, 0},

    // Runs hold 2046 units either way.
    {"limit_forward_1", x_file, NEWLINE_UNKNOWN, 0, FWD, std::u16string(2046, u'x'), 0, 2046},
    {"limit_forward_2", x_file, NEWLINE_UNKNOWN, 2046, FWD, std::u16string(2046, u'x'), 0, 4092},
    {"limit_forward_3", x_file, NEWLINE_UNKNOWN, 4092, FWD, std::u16string(908, u'x'), -1, 5000},
    {"limit_backward_1", x_file, NEWLINE_UNKNOWN, 4999, BWD, std::u16string(2046, u'x'), 0, 2953},
    {"limit_backward_2", x_file, NEWLINE_UNKNOWN, 2953, BWD, std::u16string(2046, u'x'), 0, 907},
    {"limit_backward_3", x_file, NEWLINE_UNKNOWN, 907, BWD, std::u16string(908, u'x'), -2, 0},
    // Only the file's first character is left when the buffer fills: index 0
    // takes it, so that it does not make a run of its own.
    {"limit_backward_first_left", x_file, NEWLINE_UNKNOWN, 2046, BWD,
     std::u16string(2047, u'x'), -2, 0},
    {"limit_backward_two_left", x_file, NEWLINE_UNKNOWN, 2047, BWD,
     std::u16string(2046, u'x'), 0, 1},

    // The buffer fills with two of three paragraph breaks stored; the third
    // is lost and the next run starts at the next character.
    {"pending_forward_1", std::string(2044, 'x') + "\n\nyz", NEWLINE_LF, 0, FWD,
     std::u16string(2044, u'x') + u"\n\n", 0, 2046},
    {"pending_forward_2", std::string(2044, 'x') + "\n\nyz", NEWLINE_LF, 2046, FWD, u"yz", -1, 2048},
    // Backward, the paragraph break ends the run before it is stored.
    {"pending_backward_1", "ab\n\n" + std::string(2044, 'x'), NEWLINE_LF, 2047, BWD,
     std::u16string(2044, u'x'), 0, 3},
    {"pending_backward_2", "ab\n\n" + std::string(2044, 'x'), NEWLINE_LF, 3, BWD, u"ab\n\n\n", -2, 0},

    // One paragraph per line: every single newline is a line break, however
    // long the line before it, in both directions alike; a blank line is
    // still a paragraph break and an indented line still starts a run.
    {"lines_forward_1", lines_file, NEWLINE_LF, 0, FWD, lines_text, 0, 72, LINES},
    {"lines_forward_2", lines_file, NEWLINE_LF, 72, FWD, u"After a blank line.", 0, 92, LINES},
    {"lines_forward_3", lines_file, NEWLINE_LF, 92, FWD, u"  Indented\nend", -1, 106, LINES},
    {"lines_forward_4", lines_file, NEWLINE_LF, 106, FWD, u"", -1, 106, LINES},
    {"lines_backward_1", lines_file, NEWLINE_LF, 105, BWD, u"  Indented\nend", 0, 91, LINES},
    {"lines_backward_2", lines_file, NEWLINE_LF, 91, BWD, u"After a blank line.", 0, 71, LINES},
    {"lines_backward_3", lines_file, NEWLINE_LF, 71, BWD, lines_text, -2, 0, LINES},
    {"lines_backward_4", lines_file, NEWLINE_LF, 0, BWD, u"", -2, 0, LINES},
    {"lines_crlf_forward_1", lines_crlf_file, NEWLINE_CRLF, 0, FWD, lines_text, 0, 76, LINES},
    {"lines_crlf_forward_2", lines_crlf_file, NEWLINE_CRLF, 76, FWD, u"After a blank line.", 0, 97, LINES},
    {"lines_crlf_forward_3", lines_crlf_file, NEWLINE_CRLF, 97, FWD, u"  Indented\nend", -1, 112, LINES},
    {"lines_crlf_backward_1", lines_crlf_file, NEWLINE_CRLF, 111, BWD, u"  Indented\nend", 0, 96, LINES},
    {"lines_crlf_backward_2", lines_crlf_file, NEWLINE_CRLF, 96, BWD, u"After a blank line.", 0, 75, LINES},
    {"lines_crlf_backward_3", lines_crlf_file, NEWLINE_CRLF, 75, BWD, lines_text, -2, 0, LINES},
    {"lines_cr_forward", "one\rtwo\r\rthree", NEWLINE_CR, 0, FWD, u"one\ntwo\n\n\n", 0, 9, LINES},
    // The worked example above, read as a paragraph per line: its first
    // newline now stays a line break forward too.
    {"lines_lf_file_forward", lf_file, NEWLINE_LF, 0, FWD, u"First line of text here\nsecond", 0, 31, LINES},
    {"lines_lf_file_backward", lf_file, NEWLINE_LF, 29, BWD, u"First line of text here\nsecond", -2, 0, LINES},
    {"lines_ends_long_line_newline", "abcdefghijklmnopqrstuvwxyz\n", NEWLINE_LF, 0, FWD,
     u"abcdefghijklmnopqrstuvwxyz\n", -1, 27, LINES},
    // A paragraph longer than the buffer is still cut at 2046 units, as in
    // a hard-wrapped text.
    {"lines_limit_forward_1", long_line_file, NEWLINE_LF, 0, FWD, std::u16string(2046, u'x'), 0, 2046, LINES},
    {"lines_limit_forward_2", long_line_file, NEWLINE_LF, 2046, FWD,
     std::u16string(954, u'x') + u"\n" + std::u16string(10, u'y'), -1, 3011, LINES},
    {"lines_limit_backward_1", long_line_file, NEWLINE_LF, 3010, BWD,
     std::u16string(2035, u'x') + u"\n" + std::u16string(10, u'y'), 0, 964, LINES},
    {"lines_limit_backward_2", long_line_file, NEWLINE_LF, 964, BWD, std::u16string(965, u'x'), -2, 0, LINES},
};

class RunTable : public testing::TestWithParam<RunCase> {};

TEST_P(RunTable, DeliversTextCodeAndPosition)
{
    const RunCase& row = GetParam();
    for (TestStream stream : EVERY_STREAM) {
        SCOPED_TRACE(stream_name(stream));
        TestDocument file(row.bytes, ENCODING_CP1251, row.newline_kind, 0, stream);
        file.document.wrap_kind = row.wrap_kind;
        ASSERT_EQ(stream_seek(&file.document, row.start), 0);

        RunResult run = read_run(&file.document, row.direction);

        EXPECT_EQ(printable(run.text), printable(row.text));
        EXPECT_EQ(run.code, row.code);
        EXPECT_EQ(run.after, row.after);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RunTable, testing::ValuesIn(run_cases),
                         [](const testing::TestParamInfo<RunCase>& row) {
                             return std::string(row.param.name);
                         });

// ---------------------------------------------------------------------------
// A failing stream: an in-memory file whose reads fail from a given offset on
// (or at once, when told to), through the C library's custom stream hooks.

struct FailingFile {
    std::string bytes;
    size_t position = 0;
    size_t fail_from = 0;
    bool failing = false;
};

ssize_t failing_read(void* cookie, char* out, size_t size)
{
    FailingFile* file = static_cast<FailingFile*>(cookie);
    if (file->failing || file->position >= file->fail_from) {
        errno = EIO;
        return -1;
    }
    const size_t count = std::min(size, std::min(file->fail_from, file->bytes.size()) - file->position);
    memcpy(out, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<ssize_t>(count);
}

int failing_seek(void* cookie, off64_t* offset, int whence)
{
    FailingFile* file = static_cast<FailingFile*>(cookie);
    const off64_t base = whence == SEEK_SET ? 0
                       : whence == SEEK_CUR ? static_cast<off64_t>(file->position)
                                            : static_cast<off64_t>(file->bytes.size());
    if (base + *offset < 0)
        return -1;
    file->position = static_cast<size_t>(base + *offset);
    *offset = base + *offset;
    return 0;
}

FILE* open_failing(FailingFile* file)
{
    cookie_io_functions_t hooks = {failing_read, nullptr, failing_seek, nullptr};
    return fopencookie(file, "rb", hooks);
}

TEST(ParagraphStreamError, FailedStreamDeliversNothingInEitherDirection)
{
    FailingFile source;
    source.bytes = "some text\nmore";
    source.fail_from = source.bytes.size();
    Document document = {open_failing(&source), NEWLINE_LF, ENCODING_CP1251, 0,
                         machine_is_big_endian(), WRAP_HARD, nullptr};
    ASSERT_NE(document.stream, nullptr);
    ASSERT_EQ(stream_seek(&document, 4), 0);
    source.failing = true;
    EXPECT_EQ(getc(document.stream), EOF);
    ASSERT_TRUE(ferror(document.stream));

    for (int32_t direction : {DIRECTION_FORWARD, DIRECTION_BACKWARD}) {
        uint16_t* text = not_set;
        EXPECT_EQ(read_paragraph(&document, direction, TextBuffer, &text), READ_ERROR);
        EXPECT_EQ(text, nullptr);
    }
    fclose(document.stream);
}

TEST(ParagraphStreamError, ErrorMidRunKeepsTheUnitsReadBeforeIt)
{
    FailingFile source;
    source.bytes = "abc\ndefghij";
    source.fail_from = 6;  // after "abc\nde"
    Document document = {open_failing(&source), NEWLINE_LF, ENCODING_CP1251, 0,
                         machine_is_big_endian(), WRAP_HARD, nullptr};
    ASSERT_NE(document.stream, nullptr);
    // Stale units behind the text must not leak into it.
    std::fill(TextBuffer, TextBuffer + TEXT_BUFFER_UNITS, static_cast<uint16_t>('#'));

    RunResult run = read_run(&document, DIRECTION_FORWARD);

    EXPECT_EQ(run.code, READ_ERROR);
    EXPECT_EQ(printable(run.text), "abc<LB>de");
    fclose(document.stream);
}

// ---------------------------------------------------------------------------
// Generated texts in every encoding. Consecutive runs in one direction must
// hand out every character once, with only the newlines changed by folding.

// Text with \n for every newline: short and long lines, indented lines (when
// asked for: without them runs end only when the buffer fills), one to three
// blank lines; it may begin with newlines and end with up to two. No line
// holds only spaces, so each newline group is followed by text or the end.
std::u16string generate_text(std::mt19937& random, size_t length, bool unicode, bool indented)
{
    std::u16string letters = u"abcdefghijklmnopqrstuvwxyzABCXYZ0123456789.,;!?-"
                             u"абвгдежзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    if (unicode)
        letters += u"\u20AC\u00DF\u00E9\u4E2D\uFB01";
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    auto line = [&](size_t units) {
        std::u16string out;
        while (out.size() < units) {
            if (!out.empty() && pick(0, 5) == 0)
                out += u' ';
            else
                out += letters[static_cast<size_t>(pick(0, static_cast<int>(letters.size()) - 1))];
        }
        return out;
    };

    std::u16string text(static_cast<size_t>(pick(0, 2)), u'\n');
    while (text.size() < length) {
        switch (pick(0, 5)) {
        case 0: text += line(static_cast<size_t>(pick(1, 19))); break;
        case 1: text += std::u16string(indented ? static_cast<size_t>(pick(1, 4)) : 0, u' ') +
                        line(static_cast<size_t>(pick(1, 60))); break;
        case 2: text += u'\n' + std::u16string(static_cast<size_t>(pick(0, 2)), u'\n');
                text += line(static_cast<size_t>(pick(1, 70))); break;
        default: text += line(static_cast<size_t>(pick(20, 90))); break;
        }
        text += u'\n';
    }
    text.pop_back();
    text += std::u16string(static_cast<size_t>(pick(0, 2)), u'\n');
    return text;
}

std::u16string with_newlines(const std::u16string& text, int32_t newline_kind)
{
    const std::u16string newline = newline_kind == NEWLINE_CR ? u"\r"
                                 : newline_kind == NEWLINE_LF ? u"\n" : u"\r\n";
    std::u16string out;
    for (char16_t unit : text) {
        if (unit == u'\n')
            out += newline;
        else
            out += unit;
    }
    return out;
}

std::string encode(const char* charset, const std::u16string& text)
{
    std::string in;
    for (char16_t unit : text) {
        in += static_cast<char>(unit & 0xFF);
        in += static_cast<char>(unit >> 8);
    }
    return convert_charset(in, charset, "UTF-16LE");
}

// TextBuffer's size with guard units on both sides, refilled before each run,
// so a store outside the buffer or into a slot the text does not cover shows.
constexpr uint16_t GUARD = 0xA5A5;
constexpr size_t GUARD_UNITS = 16;

struct GuardedBuffer {
    uint16_t units[GUARD_UNITS + TEXT_BUFFER_UNITS + GUARD_UNITS];

    uint16_t* buffer() { return units + GUARD_UNITS; }
    void fill()
    {
        for (uint16_t& unit : units)
            unit = GUARD;
    }
    bool guards_intact() const
    {
        for (size_t i = 0; i < GUARD_UNITS; i++) {
            if (units[i] != GUARD || units[GUARD_UNITS + TEXT_BUFFER_UNITS + i] != GUARD)
                return false;
        }
        return true;
    }
};

// Reads consecutive runs until one does not return 0; checks each against the
// buffer's bounds and returns their texts joined in file order.
std::u16string read_whole(Document* document, int32_t direction, int32_t final_code)
{
    const bool forward = direction == DIRECTION_FORWARD;
    GuardedBuffer guarded;
    std::vector<std::u16string> texts;
    int32_t code = READ_OK;
    for (int runs = 0; code == READ_OK; runs++) {
        if (runs > 1000) {
            ADD_FAILURE() << "runs do not reach the end";
            break;
        }
        guarded.fill();
        uint16_t* buffer = guarded.buffer();
        uint16_t* text = not_set;
        code = read_paragraph(document, direction, buffer, &text);
        EXPECT_TRUE(guarded.guards_intact()) << "run " << runs;
        if (text == nullptr)
            continue;
        const std::u16string delivered(reinterpret_cast<const char16_t*>(text));
        if (forward) {
            EXPECT_EQ(text, buffer) << "run " << runs;
            EXPECT_LE(delivered.size(), TEXT_BUFFER_UNITS - 1u) << "run " << runs;
        } else {
            // Only a run that reached the file's first character may use index 0.
            if (code != READ_AT_START) {
                EXPECT_EQ(buffer[0], GUARD) << "run " << runs;
            }
            EXPECT_EQ(text + delivered.size(), buffer + TEXT_BUFFER_UNITS - 1) << "run " << runs;
        }
        EXPECT_EQ(delivered.find(GUARD), std::u16string::npos) << "run " << runs;
        texts.push_back(delivered);
    }
    EXPECT_EQ(code, final_code);

    // Past the end (or the start) nothing more comes, and the stream stays.
    const StreamPos at = stream_tell(document);
    uint16_t* text = not_set;
    EXPECT_EQ(read_paragraph(document, direction, guarded.buffer(), &text), final_code);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(stream_tell(document), at);

    std::u16string joined;
    if (forward) {
        for (const std::u16string& piece : texts)
            joined += piece;
    } else {
        for (auto piece = texts.rbegin(); piece != texts.rend(); ++piece)
            joined += *piece;
    }
    return joined;
}

size_t count_run(const std::u16string& text, size_t from, char16_t a, char16_t b)
{
    size_t n = 0;
    while (from + n < text.size() && (text[from + n] == a || text[from + n] == b))
        n++;
    return n;
}

// Walks the source text (\n for each newline) and the delivered text side by
// side. Characters must match one for one; each newline group may only turn
// into what folding makes of it: a single newline into nothing, a space or a
// line break (nothing, going forward, exactly when an indented line follows),
// two or more into one to four line breaks. A file of one paragraph per line
// keeps every single newline that shows as a line break.
void expect_same_characters(const std::u16string& source, const std::u16string& delivered,
                            bool forward, int32_t wrap_kind)
{
    size_t i = 0;
    size_t j = 0;
    while (i < source.size()) {
        if (source[i] != u'\n') {
            ASSERT_LT(j, delivered.size()) << "delivered text ends before source unit " << i;
            ASSERT_EQ(static_cast<unsigned>(delivered[j]), static_cast<unsigned>(source[i]))
                << "source unit " << i << ", delivered unit " << j << ": "
                << printable(delivered.substr(j - std::min<size_t>(j, 20), 40));
            i++;
            j++;
            continue;
        }
        const size_t group = count_run(source, i, u'\n', u'\n');
        i += group;
        const size_t indent = count_run(source, i, u' ', u' ');
        const size_t blank = count_run(delivered, j, u'\n', u' ');
        ASSERT_GE(blank, indent) << "at source unit " << i;
        const std::u16string folded = delivered.substr(j, blank - indent);
        j += folded.size();
        SCOPED_TRACE("newline group of " + std::to_string(group) + " before source unit " +
                     std::to_string(i) + " folded to '" + printable(folded) + "'");
        if (group == 1) {
            EXPECT_LE(folded.size(), 1u);
            if (wrap_kind == WRAP_PARAGRAPH_LINES && !folded.empty()) {
                EXPECT_EQ(folded, u"\n");
            }
            if (forward) {
                EXPECT_EQ(folded.empty(), indent > 0);
            } else if (folded.empty()) {
                EXPECT_GT(indent, 0u);
            }
        } else {
            EXPECT_GE(folded.size(), 1u);
            EXPECT_LE(folded.size(), 4u);
            EXPECT_EQ(folded.find(u' '), std::u16string::npos);
        }
    }
    EXPECT_EQ(j, delivered.size()) << "delivered text goes on past the source";
}

class ParagraphProperty : public testing::TestWithParam<int32_t> {};

TEST_P(ParagraphProperty, EveryCharacterOnceInEveryEncodingAndDirection)
{
    const int32_t wrap_kind = GetParam();
    std::mt19937 random(20240611);
    const int32_t newline_kinds[] = {NEWLINE_CR, NEWLINE_LF, NEWLINE_CRLF};
    const struct {
        size_t length;
        bool indented;
    } shapes[] = {{40, true}, {700, true}, {6500, true}, {6500, false}};
    for (const CharsetCase& encoding : EVERY_CHARSET) {
        for (int32_t newline_kind : newline_kinds) {
            for (const auto& shape : shapes) {
                const std::u16string text =
                    generate_text(random, shape.length, encoding.unicode, shape.indented);
                const std::u16string units = with_newlines(text, newline_kind);
                const std::string bytes = encode(encoding.charset, units);
                const StreamPos last_char = static_cast<StreamPos>(
                    bytes.size() - encode(encoding.charset, units.substr(units.size() - 1)).size());
                SCOPED_TRACE(std::string(encoding.charset) + ", newline kind " +
                             std::to_string(newline_kind) + ", " + std::to_string(units.size()) +
                             " units");
                for (TestStream stream : EVERY_STREAM) {
                    SCOPED_TRACE(stream_name(stream));
                    TestDocument file(bytes, encoding.kind, newline_kind,
                                      encoding.file_big_endian, stream);
                    file.document.wrap_kind = wrap_kind;

                    const std::u16string forward = read_whole(&file.document, DIRECTION_FORWARD, READ_AT_END);
                    EXPECT_EQ(stream_tell(&file.document), static_cast<StreamPos>(bytes.size()));
                    expect_same_characters(text, forward, true, wrap_kind);

                    ASSERT_EQ(stream_seek(&file.document, last_char), 0);
                    const std::u16string backward = read_whole(&file.document, DIRECTION_BACKWARD, READ_AT_START);
                    EXPECT_EQ(stream_tell(&file.document), 0);
                    expect_same_characters(text, backward, false, wrap_kind);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WrapKinds, ParagraphProperty,
                         testing::Values(WRAP_HARD, WRAP_PARAGRAPH_LINES),
                         [](const testing::TestParamInfo<int32_t>& kind) {
                             return std::string(kind.param == WRAP_HARD ? "hard_wrapped"
                                                                        : "paragraph_lines");
                         });

}  // namespace
