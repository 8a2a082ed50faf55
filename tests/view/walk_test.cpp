// Reading a whole document through the window, in every encoding and newline
// convention: page down from a start position to the end, then page up to the
// start of the file, refilling after every page. At every step the loaded
// blocks must be contiguous, chain their byte ranges and cover the window;
// every block built must show exactly the characters of its byte range (its
// newlines may be dropped or folded into spaces and line breaks); and the
// blocks of each pass must tile the file with no gap and no overlap.
#include "support/prose.h"
#include "support/text_files.h"
#include "view/view_support.h"

#include <map>
#include <optional>

namespace {

// ASCII and Russian letters only, so that every code page holds the text.
// Hard-wrapped prose, paragraph starts indented with spaces or tabs, short
// lines, blank lines, a line longer than one chunk, a stretch of many short
// lines, and the control characters of old texts: form feeds, strays and a
// Ctrl-Z at the very end.
std::string sample_text()
{
    std::string text = "On the slow reading of long books\n\n";
    for (int chapter = 1; chapter <= 3; chapter++) {
        text += "Глава " + std::to_string(chapter) + "\n\n";
        text += "A book that is read slowly leaves more behind than one that is\n"
                "read in a hurry. The reader stops, looks out of the window and\n"
                "comes back to the same sentence as if it had been waiting there\n"
                "all along.\n"
                "  Nobody keeps count of the pages on such a day.\n"
                "  The lamp is lit early, the tea goes cold, and the chapter ends\n"
                "somewhere in the middle of the night.\n\n\n";
        text += "Поезд шёл на север третий день. За окном тянулись одни и те же\n"
                "берёзы, и казалось, что состав стоит на месте, а мимо него\n"
                "медленно прокручивают длинную ленту с нарисованным лесом.\n\n"
                "  Проводница принесла чай в тяжёлых подстаканниках.\n"
                "  Никто не спешил его пить.\n"
                "Снег идёт,\nтихо, тихо,\nи следа\nне найти.\n\n";
        text += "A paragraph of this chapter ends on a line long enough to join.\n"
                "\tThe next one is indented with a tab and runs on to a second\n"
                "line, then to a third, which is followed by a deeper indent.\n"
                "\t\tTwo tabs here, and a\ttable\tof\tcolumns.\n"
                "\f\n"
                "After the page break: a bell\007, an escape\033 and a delete\177.\n\n";
        for (int i = 0; i < 30; i++)
            text += "Этот абзац записан одной строкой, без единого перевода, "
                    "чтобы буфер заполнился до самого конца. ";
        text += "\n\n";
        for (int i = 1; i <= 260; i++)
            text += "строка " + std::to_string(i) + "\n";
        text += "\n";
    }
    return text + "Конец.\n\032";
}

// The same kinds of stretch as a book of one paragraph per line holds them:
// narration a line a paragraph with dialogue between, a paragraph longer than
// a chunk, indented paragraphs, blank lines, and many short lines.
std::string paragraph_lines_text()
{
    std::string text = prose::paragraph_lines(31, 6000, 3) + "\n";
    text += "  Abzac s otstupom, odnoj strokoj, i dalee snova bez otstupa.\n";
    for (int i = 0; i < 30; i++)
        text += "Этот абзац записан одной строкой, длиннее, чем помещается в буфер. ";
    text += "\n" + prose::paragraph_lines(32, 5000, 8, "   ") + "\n\n\n";
    for (int i = 1; i <= 200; i++)
        text += "строка " + std::to_string(i) + "\n";
    return text + prose::paragraph_lines(33, 4000, 2) + "Конец.\n";
}

// One character of the file, or one newline of its convention.
struct Token {
    uint16_t unit;
    bool newline;
    StreamPos offset;
};

struct Sample {
    std::string bytes;
    std::vector<Token> tokens;
};

struct Encoding {
    const char* name;
    const char* iconv_name;
    int32_t kind;
    int32_t big_endian;
    int32_t newline;
    int32_t wrap = WRAP_HARD;
};

void PrintTo(const Encoding& e, std::ostream* out) { *out << e.name; }

Sample make_sample(const Encoding& e)
{
    const std::string points = convert_charset(
        e.wrap == WRAP_HARD ? sample_text() : paragraph_lines_text(), "UTF-32LE");

    std::string newline;
    if (e.newline != NEWLINE_LF)
        newline += convert_charset("\r", e.iconv_name);
    if (e.newline != NEWLINE_CR)
        newline += convert_charset("\n", e.iconv_name);

    Sample sample;
    for (size_t at = 0; at < points.size(); at += 4) {
        // Assembled from its bytes: the host's own order may be big-endian.
        char32_t point = 0;
        for (size_t i = 4; i-- > 0;)
            point = (point << 8) | static_cast<unsigned char>(points[at + i]);
        StreamPos offset = static_cast<StreamPos>(sample.bytes.size());
        if (point == '\n') {
            sample.tokens.push_back({10, true, offset});
            sample.bytes += newline;
        } else {
            sample.tokens.push_back({static_cast<uint16_t>(point), false, offset});
            sample.bytes += convert_charset(points.substr(at, 4), e.iconv_name, "UTF-32LE");
        }
    }
    return sample;
}

struct Shown {
    StreamPos start, end;
    std::vector<uint16_t> text;
};

const Sample* walked = nullptr;
int32_t walked_wrap = WRAP_HARD;
std::vector<Shown> built_this_pass;
std::map<const TextBlock*, Shown> shown_by;

std::string describe(const std::vector<uint16_t>& text, size_t at)
{
    std::string s;
    for (size_t i = at > 20 ? at - 20 : 0; i < text.size() && i < at + 20; i++)
        s += text[i] == 10 ? std::string("|") : text[i] < 128 ? std::string(1, char(text[i])) : "~";
    return s;
}

// Whether the block shows exactly the characters of its range, in order. Its
// newlines may vanish; a single one may show as one space or line break, a
// group of blank lines as up to four line breaks. In a file of one paragraph
// per line a single newline never shows as a space.
void check_block_text(const Shown& shown)
{
    const std::vector<Token>& tokens = walked->tokens;
    const StreamPos size = static_cast<StreamPos>(walked->bytes.size());
    auto first_at = [&](StreamPos offset) {
        return std::lower_bound(tokens.begin(), tokens.end(), offset,
                                [](const Token& t, StreamPos o) { return t.offset < o; })
               - tokens.begin();
    };
    const size_t first = static_cast<size_t>(first_at(shown.start));
    const size_t last = static_cast<size_t>(first_at(shown.end));
    ASSERT_LT(first, tokens.size());
    ASSERT_EQ(tokens[first].offset, shown.start) << "block starts inside a character";
    ASSERT_TRUE(shown.end == size || tokens[last].offset == shown.end)
        << "block ends inside a character";

    const std::vector<uint16_t>& text = shown.text;
    size_t i = first, j = 0;
    int group = 0, extras = 0;
    for (;;) {
        if (i < last && tokens[i].newline) {
            group++;
            i++;
            continue;
        }
        if (j == text.size())
            break;
        const uint16_t u = text[j];
        if (i < last && u == tokens[i].unit) {
            i++;
            j++;
            group = extras = 0;
            continue;
        }
        bool folded_space = u == 32 && group == 1 && extras == 0 && walked_wrap == WRAP_HARD;
        bool folded_break = u == 10 && ((group == 1 && extras == 0) || (group >= 2 && extras < 4));
        ASSERT_TRUE(folded_space || folded_break)
            << "block [" << shown.start << ", " << shown.end << ") shows unit " << u
            << " where the file has " << (i < last ? int(tokens[i].unit) : -1) << ": "
            << describe(text, j);
        extras++;
        j++;
    }
    EXPECT_EQ(i, last) << "block [" << shown.start << ", " << shown.end
                       << ") leaves characters of its range unshown";
}

void on_block_built(const TextBlock* block, const uint16_t* text)
{
    EXPECT_EQ(*TextCursor, 0) << "a line of the chunk was not drawn";
    Shown shown{block->start_pos, block->end_pos, {}};
    for (; *text != 0; text++)
        shown.text.push_back(*text);
    check_block_text(shown);
    built_this_pass.push_back(shown);
    shown_by[block] = shown;
}

void expect_tiling(std::vector<Shown> blocks, StreamPos low, StreamPos high)
{
    ASSERT_FALSE(blocks.empty());
    std::sort(blocks.begin(), blocks.end(),
              [](const Shown& a, const Shown& b) { return a.start < b.start; });
    EXPECT_EQ(blocks.front().start, low);
    EXPECT_EQ(blocks.back().end, high);
    for (size_t i = 1; i < blocks.size(); i++)
        ASSERT_EQ(blocks[i].start, blocks[i - 1].end) << "gap or overlap between blocks";
}

class Walk : public ViewTest, public ::testing::WithParamInterface<Encoding> {
protected:
    Sample sample;
    std::optional<TempFile> file;
    StreamPos size = 0;

    void SetUp() override
    {
        ViewTest::SetUp();
        sample = make_sample(GetParam());
        size = static_cast<StreamPos>(sample.bytes.size());
        file.emplace(sample.bytes);
        walked = &sample;
        walked_wrap = GetParam().wrap;
        block_built_hook = on_block_built;
    }

    void check_window(const BlockView* view)
    {
        ASSERT_FALSE(view->blocks.empty());
        const TextBlock* front = view->blocks.front();
        const TextBlock* back = view->blocks.back();
        const int64_t low = view->scroll - 480, high = view->scroll + 720;
        EXPECT_EQ(view->top, front->top);
        EXPECT_EQ(view->bottom, back->bottom);
        bool scroll_found = false;
        for (size_t i = 0; i < view->blocks.size(); i++) {
            const TextBlock* b = view->blocks[i];
            if (i > 0) {
                ASSERT_EQ(b->top, view->blocks[i - 1]->bottom);
                ASSERT_EQ(b->start_pos, view->blocks[i - 1]->end_pos);
            }
            EXPECT_TRUE(b->bottom >= low && b->top <= high) << "block outside the window";
            scroll_found = scroll_found || range_contains(b->top, b->bottom, view->scroll);
        }
        EXPECT_TRUE(scroll_found) << "no block holds the scroll position";
        EXPECT_TRUE(front->top <= low || front->start_pos == 0) << "window short above";
        EXPECT_TRUE(back->bottom >= high || back->end_pos == size) << "window short below";
        // Every block has a line of 17 rows and touches the 1200-row window.
        EXPECT_LE(view->blocks.size(), 75u);
    }

    // Opens the walk's text as the parameter says it is, whatever detection
    // would make of it; null when it cannot be opened.
    Document* open_as_param()
    {
        const Encoding& e = GetParam();
        Document* document = document_open(file->path.c_str(), e.kind);
        if (document == nullptr)
            return nullptr;
        document->encoding_kind = e.kind;
        document->file_big_endian = e.big_endian;
        document->newline_kind = e.newline;
        document->wrap_kind = e.wrap;
        return document;
    }

    // Pages by delta, refilling after each page, until scroll stops moving.
    void page(BlockView* view, Document* document, int64_t delta)
    {
        for (int pages = 0; pages < 10000; pages++) {
            const int64_t before = view->scroll;
            view_scroll_by(view, delta);
            view_refill(view, document);
            check_window(view);
            if (HasFailure() || view->scroll == before)
                return;
        }
        FAIL() << "paging never ends";
    }

    void walk_from(StreamPos from)
    {
        SCOPED_TRACE(::testing::Message() << "from offset " << from);
        Document* document = open_as_param();
        ASSERT_NE(document, nullptr);
        BlockView* view = view_create();
        built_this_pass.clear();
        shown_by.clear();

        stream_seek(document, from);
        TextBlock* first = build_text_block(document, DIRECTION_FORWARD);
        EXPECT_NE(first, nullptr);
        if (first != nullptr) {
            EXPECT_EQ(first->start_pos, from);
            view_add_block(view, first, 0);
            view->scroll = view->top;
            view_refill(view, document);
            check_window(view);

            page(view, document, 240);
            EXPECT_EQ(view->blocks.back()->end_pos, size);
            StreamPos lowest_start = from;
            for (const Shown& s : built_this_pass)
                lowest_start = std::min(lowest_start, s.start);
            expect_tiling(built_this_pass, lowest_start, size);

            std::vector<Shown> up_pass;
            for (const TextBlock* b : view->blocks)
                up_pass.push_back(shown_by[b]);
            built_this_pass.clear();
            page(view, document, -240);
            EXPECT_EQ(view->blocks.front()->start_pos, 0);
            EXPECT_EQ(view->scroll, view->top);
            up_pass.insert(up_pass.end(), built_this_pass.begin(), built_this_pass.end());
            expect_tiling(up_pass, 0, size);
        }
        view_free(view);
        document_close(document);
    }
};

TEST_P(Walk, FromTheStart)
{
    walk_from(0);
}

TEST_P(Walk, FromTheMiddle)
{
    walk_from(sample.tokens[sample.tokens.size() / 2].offset);
}

// One block as built: its range, its units and its height (its lines).
struct Built {
    StreamPos start, end;
    std::vector<uint16_t> text;
    int height;
};

std::vector<uint16_t> last_built_text;

void keep_built_text(const TextBlock*, const uint16_t* text)
{
    last_built_text.clear();
    for (; *text != 0; text++)
        last_built_text.push_back(*text);
}

Built take_built(TextBlock* block)
{
    Built built{block->start_pos, block->end_pos, last_built_text, block->surface->h};
    block_free(block);
    return built;
}

// Reads the document downward from its start, block after block, then
// builds the block above each one but the first: it must be the block read
// downward before it, with the same range, units and lines. Returns how many
// blocks were read.
size_t expect_blocks_above_as_read_downward(Document* document)
{
    block_built_hook = keep_built_text;
    std::vector<Built> down;
    stream_seek(document, 0);
    TextBlock* block = build_text_block(document, DIRECTION_FORWARD);
    while (block != nullptr && down.size() < 10000) {
        TextBlock edge{};
        edge.start_pos = block->start_pos;
        edge.end_pos = block->end_pos;
        down.push_back(take_built(block));
        block = load_adjacent_block(document, &edge, DIRECTION_FORWARD);
    }
    for (size_t i = 1; i < down.size(); i++) {
        TextBlock edge{};
        edge.start_pos = down[i].start;
        edge.end_pos = down[i].end;
        TextBlock* above = load_adjacent_block(document, &edge, DIRECTION_BACKWARD);
        if (above == nullptr) {
            ADD_FAILURE() << "no block above block " << i << " at " << down[i].start;
            continue;
        }
        const Built built = take_built(above);
        EXPECT_EQ(built.start, down[i - 1].start) << "block above block " << i;
        EXPECT_EQ(built.end, down[i - 1].end) << "block above block " << i;
        EXPECT_TRUE(built.text == down[i - 1].text)
            << "block above block " << i << " at " << down[i - 1].start << " shows other units: "
            << describe(built.text, 0) << " against " << describe(down[i - 1].text, 0);
        EXPECT_EQ(built.height, down[i - 1].height) << "block above block " << i;
    }
    block_built_hook = nullptr;
    return down.size();
}

TEST_P(Walk, BlockAboveIsTheBlockReadDownward)
{
    Document* document = open_as_param();
    ASSERT_NE(document, nullptr);
    EXPECT_GT(expect_blocks_above_as_read_downward(document), 10u);
    document_close(document);
}

// The fuzzers' seed files, as the reader opens them (detected encoding,
// newline and wrap kind): every encoding with and without a byte-order
// mark, every newline kind, malformed text.
class SeedFiles : public ViewTest {};

TEST_F(SeedFiles, BlockAboveIsTheBlockReadDownward)
{
    const std::string dir = ::testing::TempDir() + "walk_seeds";
    // The script is the build machine's: a test run under an emulator hands
    // it the other machine's iconv modules and libraries otherwise.
    const std::string command = "env -u GCONV_PATH -u LD_LIBRARY_PATH bash " READER_SOURCE_DIR
                                "/tests/fuzz/make_corpus.sh '" + dir + "' > /dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0);
    std::vector<std::string> names;
    FILE* list = popen(("ls '" + dir + "/files'").c_str(), "r");
    ASSERT_NE(list, nullptr);
    char line[4096];
    while (fgets(line, sizeof line, list) != nullptr) {
        std::string name(line);
        name.erase(name.find_last_not_of('\n') + 1);
        names.push_back(name);
    }
    pclose(list);
    ASSERT_GT(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/files/" + name;
        Document* document = document_open(path.c_str(), ENCODING_DETECT);
        ASSERT_NE(document, nullptr);
        expect_blocks_above_as_read_downward(document);
        document_close(document);
    }
    system(("rm -rf '" + dir + "'").c_str());
}

const Encoding ENCODINGS[] = {
    {"KOI8R", "KOI8-R", ENCODING_KOI8R, 0, NEWLINE_LF},
    {"CP1251", "CP1251", ENCODING_CP1251, 0, NEWLINE_LF},
    {"CP866", "CP866", ENCODING_CP866, 0, NEWLINE_LF},
    {"UTF8", "UTF-8", ENCODING_UTF8, 0, NEWLINE_LF},
    {"UTF16LE", "UTF-16LE", ENCODING_UTF16, 0, NEWLINE_LF},
    {"UTF16BE", "UTF-16BE", ENCODING_UTF16, 1, NEWLINE_LF},
    {"UTF32LE", "UTF-32LE", ENCODING_UTF32, 0, NEWLINE_LF},
    {"UTF32BE", "UTF-32BE", ENCODING_UTF32, 1, NEWLINE_LF},
    {"MacCyrillic", "MAC-CYRILLIC", ENCODING_MAC_CYRILLIC, 0, NEWLINE_LF},
    {"UTF8_CRLF", "UTF-8", ENCODING_UTF8, 0, NEWLINE_CRLF},
    {"CP1251_CRLF", "CP1251", ENCODING_CP1251, 0, NEWLINE_CRLF},
    {"UTF16BE_CRLF", "UTF-16BE", ENCODING_UTF16, 1, NEWLINE_CRLF},
    {"KOI8R_CR", "KOI8-R", ENCODING_KOI8R, 0, NEWLINE_CR},
    {"UTF32LE_CR", "UTF-32LE", ENCODING_UTF32, 0, NEWLINE_CR},
};

INSTANTIATE_TEST_SUITE_P(Encodings, Walk, ::testing::ValuesIn(ENCODINGS),
                         [](const auto& each) { return std::string(each.param.name); });

// The same encodings and newlines over a file of one paragraph per line.
std::vector<Encoding> paragraph_lines_encodings()
{
    std::vector<Encoding> all(std::begin(ENCODINGS), std::end(ENCODINGS));
    for (Encoding& e : all)
        e.wrap = WRAP_PARAGRAPH_LINES;
    return all;
}

INSTANTIATE_TEST_SUITE_P(ParagraphLines, Walk, ::testing::ValuesIn(paragraph_lines_encodings()),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
