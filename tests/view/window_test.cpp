// The window of blocks around the scroll position, with blocks of fixed
// heights supplied through the loader hook: chunk i of a pretend document
// covers bytes [10 i, 10 i + 10) and renders 500 rows high unless a test says
// otherwise.
#include "view/view_support.h"

namespace {

int chunk_count = 0;    // chunks in the pretend document
int loads = 0;          // blocks the fake loader handed out
int chunk_height = 500;

TextBlock* fake_loader(Document*, const TextBlock* edge, int32_t direction)
{
    StreamPos start = direction == DIRECTION_FORWARD ? edge->end_pos : edge->start_pos - 10;
    if (start < 0 || start >= chunk_count * 10)
        return nullptr;
    loads++;
    return make_striped_block(static_cast<int>(start / 10), chunk_height, start, start + 10);
}

class WindowTest : public ViewTest {
protected:
    BlockView* view = nullptr;

    void SetUp() override
    {
        ViewTest::SetUp();
        view_block_loader = fake_loader;
        chunk_count = 100;
        chunk_height = 500;
        loads = 0;
        view = view_create();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        view_free(view);
        ViewTest::TearDown();
    }

    // The view as the reader starts it: chunk `first` at row 0, scroll 0.
    void start_at(int first)
    {
        TextBlock* block = make_striped_block(first, chunk_height, first * 10, first * 10 + 10);
        ASSERT_EQ(view_add_block(view, block, 0), block);
        view->scroll = view->top;
        view_refill(view, nullptr);
    }

    void expect_covers(int64_t top, int64_t bottom)
    {
        EXPECT_EQ(view->top, top);
        EXPECT_EQ(view->bottom, bottom);
        ASSERT_FALSE(view->blocks.empty());
        EXPECT_EQ(view->blocks.front()->top, view->top);
        EXPECT_EQ(view->blocks.back()->bottom, view->bottom);
        for (size_t i = 1; i < view->blocks.size(); i++) {
            EXPECT_EQ(view->blocks[i]->top, view->blocks[i - 1]->bottom);
            EXPECT_EQ(view->blocks[i]->start_pos, view->blocks[i - 1]->end_pos);
        }
    }
};

TEST_F(WindowTest, AddingPlacesBlocksEdgeToEdge)
{
    TextBlock* first = make_striped_block(1, 300, 10, 20);
    ASSERT_EQ(view_add_block(view, first, 1), first);  // at_front ignored when empty
    EXPECT_EQ(first->top, 0);
    EXPECT_EQ(first->bottom, 300);
    EXPECT_EQ(first->width, 320);
    EXPECT_EQ(first->height, 300);

    TextBlock* above = view_add_block(view, make_striped_block(0, 120, 0, 10), 1);
    TextBlock* below = view_add_block(view, make_striped_block(2, 70, 20, 30), 0);
    ASSERT_NE(above, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(above->top, -120);
    EXPECT_EQ(below->top, 300);
    expect_covers(-120, 370);
    ASSERT_EQ(view->blocks.size(), 3u);
    EXPECT_EQ(view->blocks[0], above);
    EXPECT_EQ(view->blocks[2], below);
}

TEST_F(WindowTest, AddingRefusesWhatCannotBeShown)
{
    TextBlock blank{};
    EXPECT_EQ(view_add_block(view, nullptr, 0), nullptr);
    EXPECT_EQ(view_add_block(view, &blank, 0), nullptr);
    TextBlock* block = make_striped_block(0, 10, 0, 10);
    EXPECT_EQ(view_add_block(nullptr, block, 0), nullptr);
    EXPECT_TRUE(view->blocks.empty());
    EXPECT_EQ(view->bottom, 0);
    block_free(block);
}

// The window of 480 rows above and 720 below scroll, stepped through the
// example of 500-row blocks, including both boundaries where a block stays.
TEST_F(WindowTest, RefillFollowsScroll)
{
    start_at(50);
    expect_covers(-500, 1000);
    EXPECT_EQ(loads, 2);

    struct Step {
        int64_t scroll;
        int64_t top, bottom;
        int loads;
    };
    const Step steps[] = {
        {240, -500, 1000, 2},   // nothing to do
        {480, -500, 1500, 3},   // bottom row 0 of the first block is scroll - 480: it stays
        {280, -500, 1500, 3},   // top 1000 of the last block is scroll + 720: it stays
        {279, -500, 1000, 3},   // one row up, and the last block goes
        {720, 0, 1500, 4},      // the first block lies wholly above: evicted
        {-600, -1500, 500, 7},  // loads three above, evicts two below
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.scroll);
        view->scroll = step.scroll;
        view_refill(view, nullptr);
        expect_covers(step.top, step.bottom);
        EXPECT_EQ(loads, step.loads);
        EXPECT_LE(view->blocks.front()->top, step.scroll - 480);
        EXPECT_GE(view->blocks.back()->bottom, step.scroll + 720);
    }
}

TEST_F(WindowTest, NothingAboveTheFirstChunk)
{
    start_at(0);
    expect_covers(0, 1000);
    EXPECT_GT(view->top, view->scroll - 480);
}

TEST_F(WindowTest, LoadingStopsAtTheEndAndKeepsABlock)
{
    chunk_count = 3;
    start_at(1);
    expect_covers(-500, 1000);
    // Far below the text, as a caller setting scroll directly could put it:
    // every block lies above the window, but the last one is kept.
    view->scroll = 5000;
    view_refill(view, nullptr);
    expect_covers(500, 1000);
    ASSERT_EQ(view->blocks.size(), 1u);
    EXPECT_EQ(view->blocks[0]->start_pos, 20);
}

TEST_F(WindowTest, RefusedBlockEndsLoadingWithoutLeak)
{
    start_at(50);
    view_block_loader = [](Document*, const TextBlock*, int32_t) -> TextBlock* {
        loads++;
        return new TextBlock{};  // no picture: the view refuses it and frees it
    };
    int before = loads;
    view->scroll = 600;
    view_refill(view, nullptr);
    EXPECT_EQ(loads, before + 1);
    expect_covers(0, 1000);
}

TEST_F(WindowTest, EmptyViewIsLeftAlone)
{
    view_block_loader = [](Document*, const TextBlock*, int32_t) -> TextBlock* {
        ADD_FAILURE() << "an empty view has nothing to read from";
        return nullptr;
    };
    view->scroll = 0;
    view_refill(view, nullptr);
    view_scroll_by(view, 240);
    EXPECT_TRUE(view->blocks.empty());
    EXPECT_EQ(view->scroll, 0);
}

TEST_F(WindowTest, ScrollStaysWithinTheText)
{
    chunk_count = 2;
    start_at(1);  // chunks 0 and 1: rows -500 to 500
    expect_covers(-500, 500);
    const int64_t line = TTF_FontHeight(font);

    struct Move {
        int64_t from, delta, to;
    };
    const Move moves[] = {
        {-400, -240, -500},        // top + 100 up a screen stops at the top
        {-500, -2, -500},          // up at the top stays
        {-500, 240, -260},
        {100, 240, 340},           // past the end still moves the text up
        {340, 240, 500 - line},    // until only the last line is on screen
        {500 - line, 2, 500 - line},
    };
    for (const Move& m : moves) {
        view->scroll = m.from;
        view_scroll_by(view, m.delta);
        EXPECT_EQ(view->scroll, m.to) << m.from << " + " << m.delta;
    }
}

// Once the text's end is loaded, paging past it stops with the last line
// that shows a glyph at the top, even when it lies in a block above the last
// one (a last block of blank lines); with no such line loaded, the last line.
TEST_F(WindowTest, PagingPastTheEndStopsAtTheLastLineWithAGlyph)
{
    chunk_count = 2;
    start_at(1);  // chunks 0 and 1: rows -500 to 500
    TextBlock* upper = view->blocks[0];
    TextBlock* last = view->blocks[1];
    const int64_t line = TTF_FontHeight(font);
    const struct {
        bool ends_text;
        int32_t upper_ink, last_ink;
        int64_t lowest;
    } cases[] = {
        {true, 20, 300, 300},
        {true, 480, -1, -20},
        {true, -1, -1, 500 - line},
        {false, 20, 300, 500 - line},  // the end is not loaded yet
    };
    for (const auto& c : cases) {
        last->ends_text = c.ends_text;
        upper->last_ink_row = c.upper_ink;
        last->last_ink_row = c.last_ink;
        for (int presses = 0; presses < 20; presses++)
            view_scroll_by(view, 240);
        EXPECT_EQ(view->scroll, c.lowest) << c.upper_ink << " " << c.last_ink;
        view_scroll_by(view, -240);
        EXPECT_EQ(view->scroll, c.lowest - 240);
    }
}

TEST_F(WindowTest, ShortLastBlockStaysOnScreenWhole)
{
    chunk_count = 1;
    chunk_height = 5;  // shorter than a line of the font
    start_at(0);
    view_scroll_by(view, 240);
    EXPECT_EQ(view->scroll, 0);
}

}  // namespace

namespace {

// Which block holds a row: blocks span [top, bottom), so a seam row is the
// lower block's first row, and nothing holds rows past either end.
TEST_F(WindowTest, BlockAtRowTakesTheLowerBlockOnASeam)
{
    EXPECT_EQ(view_block_at(nullptr, 0), nullptr);
    EXPECT_EQ(view_block_at(view, 0), nullptr);  // empty
    chunk_count = 3;
    start_at(1);  // chunks 0, 1, 2 at rows -500, 0, 500
    ASSERT_EQ(view->blocks.size(), 3u);
    const struct {
        int64_t row;
        int index;  // into view->blocks; -1 for none
    } cases[] = {
        {-501, -1}, {-500, 0}, {-1, 0}, {0, 1}, {499, 1}, {500, 2}, {999, 2}, {1000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(view_block_at(view, c.row), c.index < 0 ? nullptr : view->blocks[c.index]);
    }
}

}  // namespace
