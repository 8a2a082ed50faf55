// Reading a text as the reader does, through reading.h: rendering ahead
// between key presses through SDL's event queue, one event queued at a time
// however often it is asked for, each event rendering one line and queueing
// the next while lines within reach are pending, and the queue running dry
// once they are all rendered.
#include "reading.h"

#include "support/text_files.h"
#include "view/view_support.h"

#include <optional>

namespace {

class ReadingTest : public ViewTest {
protected:
    std::optional<TempFile> file;
    Reading* reading = nullptr;
    BlockView* view = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ViewTest::SetUp();
        std::string text;
        for (int i = 0; i < 300; i++)
            text += "Paragraph " + std::to_string(i) +
                    ": the lamp on the pier swung in the wind all night long.\n\n";
        file.emplace(text);
        testing::internal::CaptureStdout();  // document_open reports what it found
        reading = reading_open(file->path.c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_NE(reading, nullptr);
        view = reading->view;
        ASSERT_FALSE(view->blocks.empty());
    }
    void TearDown() override
    {
        reading_close(reading);
        ViewTest::TearDown();
        SDL_Quit();
    }

    static int queued()
    {
        SDL_Event events[4];
        return SDL_PeepEvents(events, 4, SDL_PEEKEVENT, SDL_EVENTMASK(RENDER_AHEAD_EVENT));
    }

    // Handles queued events as the event loop does until none is left;
    // returns how many there were, or -1 when the queue does not run dry.
    int run_queue(int most)
    {
        int handled = 0;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type != RENDER_AHEAD_EVENT)
                continue;
            if (++handled > most)
                return -1;
            EXPECT_EQ(reading_render_ahead(reading), 1) << "event " << handled;
            EXPECT_LE(queued(), 1) << "event " << handled;
        }
        return handled;
    }
};

TEST_F(ReadingTest, EventsRenderAheadOneLineEachUntilNoneIsLeft)
{
    // Presses down and up the text, far enough for blocks to be evicted and
    // built again, so that lines are pending below the screen after some
    // presses, above it after others, and after a few not at all.
    int presses_with_work = 0;
    for (int64_t rows : {240, 240, 2, 34, 480, 4000, -240, -34, -2, -4000, -480, -240, -240}) {
        SCOPED_TRACE(rows);
        reading_press(reading, rows);
        const bool pending = view_ahead_pending(view);
        presses_with_work += pending;
        reading_queue_ahead(reading);
        reading_queue_ahead(reading);
        EXPECT_EQ(queued(), pending ? 1 : 0);

        const int64_t lines_before = block_lines_rendered;
        const int handled = run_queue(200);
        ASSERT_GE(handled, 0) << "the queue never ran dry";
        EXPECT_EQ(handled > 0, pending);
        EXPECT_EQ(block_lines_rendered - lines_before, handled);
        EXPECT_EQ(queued(), 0);
        EXPECT_FALSE(view_ahead_pending(view));
        EXPECT_EQ(view_render_ahead(view, -1), 0);
    }
    EXPECT_GE(presses_with_work, 8);
}

}  // namespace
