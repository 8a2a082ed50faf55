// Breaking text into lines: where lines end, how many units each takes, and
// what width its picture has. DejaVu Sans Mono at 14 points advances every
// glyph 8 pixels, so a full line holds 39 glyphs (312 pixels) and an empty
// line is the picture of one space (8 pixels).
#include "view/view_support.h"

namespace {

struct Line {
    int32_t consumed;
    int width;
};

struct LineCase {
    const char* name;
    std::string text;  // '\n' is the line-break unit
    std::vector<Line> lines;
};

std::vector<Line> break_all(std::vector<uint16_t>& text)
{
    std::vector<Line> lines;
    uint16_t* at = text.data();
    while (*at != 0) {
        int32_t consumed = -1;
        SDL_Surface* line = render_line(at, &consumed);
        if (line == nullptr)
            break;
        lines.push_back({consumed, line->w});
        EXPECT_EQ(line->h, TTF_FontHeight(font));
        SDL_FreeSurface(line);
        if (consumed < 1)
            break;
        at += consumed;
    }
    return lines;
}

const std::string x39(39, 'x');

const LineCase LINE_CASES[] = {
    {"OneLine", "abc", {{3, 24}}},
    {"BreakBetweenLines", "abc\ndef", {{4, 24}, {3, 24}}},
    {"BreakAtTheEndIsAnEmptyLine", "abc\n", {{3, 24}, {1, 8}}},
    {"ParagraphBreakIsOneEmptyLine", "abc\n\n\ndef", {{4, 24}, {2, 8}, {3, 24}}},
    {"LeadingBreakKeepsTheNextLetter", "\nabc", {{1, 8}, {3, 24}}},
    {"LeadingParagraphBreakKeepsTheNextLetter", "\n\n\nBody", {{2, 8}, {1, 8}, {4, 32}}},
    {"OnlyBreaks", "\n\n\n\n", {{2, 8}, {2, 8}}},
    {"FullLineWraps", std::string(80, 'x'), {{39, 312}, {39, 312}, {2, 16}}},
    {"FullLineTakesTheBreakAfterIt", x39 + "\ny", {{40, 312}, {1, 8}}},
    {"FullLineLeavesAFinalBreak", x39 + "\n", {{39, 312}, {1, 8}}},
    {"FullLineBeforeParagraphBreak", x39 + "\n\n\ny", {{40, 312}, {2, 8}, {1, 8}}},
    {"LeadingSpacesStay", "  indented", {{10, 80}}},
    {"BreakAfterAnySpace", std::string(38, 'a') + "  b", {{39, 312}, {2, 16}}},
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineBreaking : public ViewTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineBreaking, LinesAndUnitsTaken)
{
    const LineCase& c = GetParam();
    std::vector<uint16_t> text = units(c.text);
    const std::vector<uint16_t> before = text;
    std::vector<Line> lines = break_all(text);

    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].consumed, c.lines[i].consumed) << "line " << i;
        EXPECT_EQ(lines[i].width, c.lines[i].width) << "line " << i;
    }
    EXPECT_EQ(text, before) << "the text must be left as it was";
}

INSTANTIATE_TEST_SUITE_P(Mono, LineBreaking, ::testing::ValuesIn(LINE_CASES),
                         [](const auto& each) { return std::string(each.param.name); });

TEST_F(ViewTest, NoLineFromNullOrEmptyText)
{
    uint16_t empty[] = {0};
    int32_t consumed = -7;
    EXPECT_EQ(render_line(nullptr, &consumed), nullptr);
    EXPECT_EQ(render_line(empty, &consumed), nullptr);
    EXPECT_EQ(consumed, -7);
}

// A line that renders to nothing still takes its units and shows as empty,
// so the lines after it are not lost.
TEST_F(ViewTest, LineWithoutVisibleGlyphsShowsEmpty)
{
    uint16_t text[] = {0xFEFF, 10, 'a', 0};
    int32_t consumed = 0;
    SDL_Surface* line = render_line(text, &consumed);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(consumed, 2);
    EXPECT_EQ(line->w, 8);
    SDL_FreeSurface(line);
}

// With a proportional font every full line's advances reach 310 pixels, and
// would not without its last glyph.
TEST_F(ViewTest, ProportionalLinesEndAtTheWrapWidth)
{
    font_close(font);
    font = open_test_font("DejaVuSans.ttf", 14);
    ASSERT_NE(font, nullptr);
    std::string prose;
    for (int i = 0; i < 12; i++)
        prose += "Wide WWW and thin iii letters mixed, ";
    std::vector<uint16_t> text = units(prose);

    int full_lines = 0;
    size_t at = 0;
    while (text[at] != 0) {
        int32_t consumed = 0;
        SDL_Surface* line = render_line(&text[at], &consumed);
        ASSERT_NE(line, nullptr);
        SDL_FreeSurface(line);
        int sum = 0, last = 0;
        for (int32_t k = 0; k < consumed; k++) {
            int minx, maxx, miny, maxy;
            TTF_GlyphMetrics(font, text[at + k], &minx, &maxx, &miny, &maxy, &last);
            sum += last;
        }
        at += static_cast<size_t>(consumed);
        if (text[at] == 0)
            break;
        full_lines++;
        EXPECT_GE(sum, 310) << "line " << full_lines;
        EXPECT_LT(sum - last, 310) << "line " << full_lines;
    }
    EXPECT_GE(full_lines, 5);
}

TEST_F(ViewTest, GlyphWiderThanTheLineStandsAlone)
{
    font_close(font);
    font = open_test_font("DejaVuSans.ttf", 330);  // 'W' advances 326 pixels
    ASSERT_NE(font, nullptr);
    std::vector<uint16_t> text = units("WW");
    std::vector<Line> lines = break_all(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].consumed, 1);
    EXPECT_EQ(lines[1].consumed, 1);
}

}  // namespace
