// Breaking text into lines: where lines end, how many units each takes, and
// what width its picture has; where tabs put text and that controls draw
// nothing. DejaVu Sans Mono at 14 points advances every glyph 8 pixels, so a
// full line holds 39 glyphs (312 pixels), an empty line is the picture of one
// space (8 pixels) and tab stops lie every 64 pixels.
#include "view/view_support.h"

namespace {

struct Line {
    int32_t consumed;
    int width;
};

struct LineCase {
    const char* name;
    std::u16string text;  // '\n' is the line-break unit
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

const std::u16string x30(30, u'x');
const std::u16string x37(37, u'x');
const std::u16string x39(39, u'x');

std::vector<uint16_t> units16(const std::u16string& text)
{
    std::vector<uint16_t> all(text.begin(), text.end());
    all.push_back(0);
    return all;
}

const LineCase LINE_CASES[] = {
    {"OneLine", u"abc", {{3, 24}}},
    {"BreakBetweenLines", u"abc\ndef", {{4, 24}, {3, 24}}},
    {"BreakAtTheEndIsAnEmptyLine", u"abc\n", {{3, 24}, {1, 8}}},
    {"ParagraphBreakIsOneEmptyLine", u"abc\n\n\ndef", {{4, 24}, {2, 8}, {3, 24}}},
    {"LeadingBreakKeepsTheNextLetter", u"\nabc", {{1, 8}, {3, 24}}},
    {"LeadingParagraphBreakKeepsTheNextLetter", u"\n\n\nBody", {{2, 8}, {1, 8}, {4, 32}}},
    {"OnlyBreaks", u"\n\n\n\n", {{2, 8}, {2, 8}}},
    {"FullLineWraps", std::u16string(80, u'x'), {{39, 312}, {39, 312}, {2, 16}}},
    {"FullLineTakesTheBreakAfterIt", x39 + u"\ny", {{40, 312}, {1, 8}}},
    {"FullLineLeavesAFinalBreak", x39 + u"\n", {{39, 312}, {1, 8}}},
    {"FullLineBeforeParagraphBreak", x39 + u"\n\n\ny", {{40, 312}, {2, 8}, {1, 8}}},
    {"LeadingSpacesStay", u"  indented", {{10, 80}}},
    {"BreakAfterAnySpace", std::u16string(38, u'a') + u"  b", {{39, 312}, {2, 16}}},

    // Tabs advance to the next stop; one standing on a stop goes a whole stop.
    {"LeadingTab", u"\tabc", {{4, 88}}},
    {"TwoTabs", u"\t\tabc", {{5, 152}}},
    {"TabBetweenWords", u"ab\tcd", {{5, 80}}},
    {"TabOnAStopGoesAWholeStop", u"abcdefgh\tx", {{10, 136}}},
    {"TabShortOfTheWrapWidth", x30 + u"\ty", {{32, 264}}},
    // From 296 the tab reaches 320: it ends its line like a glyph would.
    {"TabCrossingTheWrapWidth", x37 + u"\tyz", {{38, 296}, {2, 16}}},
    {"TabsAndNothingElseShowEmpty", u"\t\t", {{2, 8}}},

    // Controls take no room, whatever their place; U+FFFD (a NUL as the
    // paragraph reader hands it on, or a bad byte) is a glyph like any other.
    {"CarriageReturnAndNulReplacementMidLine", u"ab\rc\uFFFDd", {{6, 40}}},
    {"OtherControlsAndDelete", u"a\033\007b\177\205c\001", {{8, 24}}},
    {"ControlsAfterAFullLineStayOnIt", x39 + u"\r\033", {{41, 312}}},
    {"ControlsBeforeTheBreakOfAFullLine", x39 + u"\r\ny", {{41, 312}, {1, 8}}},
    {"CtrlZAtTheEnd", u"abc\032", {{4, 24}}},
    // As without the Ctrl-Z: a final line break shows as an empty line.
    {"CtrlZAloneAfterABreak", u"abc\n\032", {{4, 24}, {1, 8}}},

    // A form feed is a paragraph break: one empty line between the two sides.
    {"FormFeedMidLine", u"abc\fdef", {{3, 24}, {1, 8}, {3, 24}}},
    {"FormFeedOnALineOfItsOwn", u"abc\n\f\ndef", {{4, 24}, {2, 8}, {3, 24}}},
    {"FormFeedOnACrLfLine", u"abc\n\f\r\ndef", {{4, 24}, {3, 8}, {3, 24}}},
    {"FormFeedAfterAFullLine", x39 + u"\fy", {{39, 312}, {1, 8}, {1, 8}}},
    {"FormFeedThenFinalBreak", u"abc\f\n", {{3, 24}, {1, 8}, {1, 8}}},
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineBreaking : public ViewTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineBreaking, LinesAndUnitsTaken)
{
    const LineCase& c = GetParam();
    std::vector<uint16_t> text = units16(c.text);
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

// The picture of the one line that text makes.
SDL_Surface* line_picture(const std::u16string& text)
{
    std::vector<uint16_t> all = units16(text);
    int32_t consumed = 0;
    return render_line(all.data(), &consumed);
}

Uint8 alpha_at(SDL_Surface* s, int x, int y)
{
    Uint8 r, g, b, a;
    SDL_GetRGBA(pixel_at(s, x, y), s->format, &r, &g, &b, &a);
    return a;
}

// Whether picture part, put at column x of line, is what line shows there.
::testing::AssertionResult shows_at(SDL_Surface* line, SDL_Surface* part, int x)
{
    if (x + part->w > line->w || part->h != line->h)
        return ::testing::AssertionFailure() << "part of " << part->w << " pixels at " << x
                                             << " outside a line of " << line->w;
    for (int y = 0; y < part->h; y++)
        for (int col = 0; col < part->w; col++)
            if (pixel_at(line, x + col, y) != pixel_at(part, col, y))
                return ::testing::AssertionFailure() << "pixel " << x + col << "," << y;
    return ::testing::AssertionSuccess();
}

// Controls leave no trace: the line is the very picture of its text without them.
TEST_F(ViewTest, ControlsDrawAsIfAbsent)
{
    const std::u16string pairs[][2] = {
        {u"ab\rcd", u"abcd"},
        {u"\033x\177y\205", u"xy"},
        {u"end.\032", u"end."},
        {u"a\001\002\003\004\005\006\010\013\016\037b", u"ab"},
    };
    for (const auto& pair : pairs) {
        SDL_Surface* with = line_picture(pair[0]);
        SDL_Surface* without = line_picture(pair[1]);
        ASSERT_NE(with, nullptr);
        ASSERT_NE(without, nullptr);
        EXPECT_EQ(with->w, without->w);
        EXPECT_TRUE(shows_at(with, without, 0)) << "for " << ascii(units16(pair[1]).data());
        SDL_FreeSurface(with);
        SDL_FreeSurface(without);
    }
}

// Text after a tab is drawn at the tab stop, exactly as it looks on its own,
// and nothing is drawn in the room a tab takes.
TEST_F(ViewTest, TabsPutTextAtTheirStops)
{
    SDL_Surface* line = line_picture(u"ab\tcd\t\tef");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->w, 192 + 16);
    const struct {
        const char16_t* text;
        int x;
    } parts[] = {{u"ab", 0}, {u"cd", 64}, {u"ef", 192}};
    for (const auto& part : parts) {
        SDL_Surface* alone = line_picture(part.text);
        ASSERT_NE(alone, nullptr);
        EXPECT_TRUE(shows_at(line, alone, part.x)) << "at " << part.x;
        SDL_FreeSurface(alone);
    }
    const int blanks[][2] = {{16, 64}, {80, 192}};
    for (const auto& blank : blanks)
        for (int y = 0; y < line->h; y++)
            for (int x = blank[0]; x < blank[1]; x++)
                ASSERT_EQ(alpha_at(line, x, y), 0) << "pixel " << x << "," << y;
    SDL_FreeSurface(line);
}

// A line of nothing but tabs and controls shows as an empty line, no box.
TEST_F(ViewTest, LineOfTabsAndControlsDrawsNothing)
{
    SDL_Surface* line = line_picture(u"\t\032\033\177\t\r");
    ASSERT_NE(line, nullptr);
    for (int y = 0; y < line->h; y++)
        for (int x = 0; x < line->w; x++)
            ASSERT_EQ(alpha_at(line, x, y), 0) << "pixel " << x << "," << y;
    SDL_FreeSurface(line);
}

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
