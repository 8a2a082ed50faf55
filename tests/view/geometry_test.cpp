// The shell scripts start their virtual screens at the page's size from a
// copy of it in tests/e2e/xvfb.sh; a page of another size in
// view/geometry.h must move that copy along, or every screen compared there
// is the wrong size.
#include "geometry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

TEST(GeometryTest, ScriptsStartScreensOfThePageSize)
{
    std::ifstream script(READER_SOURCE_DIR "/tests/e2e/xvfb.sh");
    ASSERT_TRUE(script) << "cannot read tests/e2e/xvfb.sh";
    const std::regex assignment("^READER_PAGE_SIZE=([0-9]+)x([0-9]+)$");
    int found = 0;
    for (std::string line; std::getline(script, line);) {
        std::smatch size;
        if (!std::regex_match(line, size, assignment))
            continue;
        ++found;
        EXPECT_EQ(std::stoi(size[1]), SCREEN_WIDTH);
        EXPECT_EQ(std::stoi(size[2]), SCREEN_HEIGHT);
    }
    EXPECT_EQ(found, 1) << "READER_PAGE_SIZE=WxH once in tests/e2e/xvfb.sh";
}
