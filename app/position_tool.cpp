// position_tool.cpp - position-tool, the scripts' and tests' one way to read
// and write reading-position files, so that the file's layout is known only
// to position.cpp:
//
//   position-tool read FILE.bm
//       prints "OFFSET ROWS" for a file in any layout the reader accepts
//       (ROWS is 0 in the layouts without rows), "absent" when there is no
//       such file, or "unusable" when there is one the reader would ignore
//       (a length no layout has, a negative offset, not a regular file)
//   position-tool write FILE.bm OFFSET ROWS
//       replaces FILE.bm with that place in the layout written now
//   position-tool write-old FILE.bm OFFSET
//       replaces FILE.bm with the offset alone, as earlier versions wrote it
//
// Exits 0 when it answered or wrote, 1 when a write failed, 2 with a message
// on standard error for wrong arguments. The offset is not checked against
// any text: that is restoring's business.
#include "position.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int usage()
{
    std::fputs("usage: position-tool read FILE.bm\n"
               "       position-tool write FILE.bm OFFSET ROWS\n"
               "       position-tool write-old FILE.bm OFFSET\n",
               stderr);
    return 2;
}

// A whole decimal number within [lowest, highest] from text, or false.
static bool parse_number(const char* text, int64_t lowest, int64_t highest, int64_t* number)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < lowest || value > highest)
        return false;
    *number = value;
    return true;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
        struct stat status;
        if (lstat(argv[2], &status) != 0 && errno == ENOENT) {
            std::puts("absent");
            return 0;
        }
        const ReadingPlace place = read_position_file(argv[2]);
        if (place.offset < 0)
            std::puts("unusable");
        else
            std::printf("%" PRId64 " %" PRId64 "\n", place.offset, place.rows);
        return 0;
    }
    int64_t offset = 0;
    int64_t rows = 0;
    if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
        // Rows are kept in 4 bytes, signed.
        if (!parse_number(argv[3], 0, INT64_MAX, &offset)
            || !parse_number(argv[4], INT32_MIN, INT32_MAX, &rows))
            return usage();
        return write_position_file(argv[2], {offset, rows}) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "write-old") == 0) {
        if (!parse_number(argv[3], 0, INT64_MAX, &offset))
            return usage();
        return write_old_position_file(argv[2], offset) ? 0 : 1;
    }
    return usage();
}
