// screen_compare.cpp - the one place the tests and scripts look at pictures
// of the screen pixel by pixel: the e2e tests' screenshots under Xvfb, the
// cross-built readers' beside the native one's, and the emulated board's
// screen dumps against the native build's. It reads a binary PPM (as QEMU
// dumps the screen) itself and any other picture (PNG, XWD) through
// ImageMagick's convert, and prints one figure or one line:
//
//   screen-compare [--rgb565 | --bright] [--doubled] [--top-left] [--rows FIRST LAST] EXPECTED ACTUAL
//       how many pixels differ: in 8-bit red, green and blue (default), in
//       RGB565 (the 16-bit screen's colours: two screenshot paths widen 5 and
//       6 bits to 8 differently, the top bits are the colour drawn), or in
//       being at least half bright or not. --doubled: ACTUAL shows EXPECTED
//       at 2x, each of its pixels is held against EXPECTED's pixel at half its
//       coordinates. --top-left: ACTUAL may be larger (a framebuffer's
//       memory beyond the screen), its top left is compared. --rows: only
//       those rows (of ACTUAL, from 0, inclusive).
//   screen-compare --count [--bright] [--rows FIRST LAST] PICTURE
//       how many pixels are not black (or, with --bright, at least half bright)
//   screen-compare --ink-rows PICTURE
//       one character per row: 1 when a pixel of it is at least half bright
//   screen-compare --squares PICTURE
//       how many pixels differ from the top left pixel of their 2x2 square
//       (0 for a picture shown at 2x)
//   screen-compare --shift BEFORE AFTER
//       the smallest k such that AFTER is BEFORE moved up by k rows (AFTER's
//       row r equals BEFORE's row r + k wherever both have it); -1 when none
//
// Exits 0 with the figure on standard output, or 2 with a message on
// standard error and nothing on standard output (a picture that cannot be
// read, sizes that do not match), so that a check comparing the output with
// an expected figure fails.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A picture as 8-bit red, green and blue, row after row from the top left.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Reads everything from descriptor fd into bytes. Returns false on a read error.
bool read_all(int fd, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0)
            return false;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

// Reads file path's bytes into bytes. Returns false when it cannot be read.
bool read_file(const char* path, std::string& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    bool read = read_all(fileno(file), bytes);
    std::fclose(file);
    return read;
}

// Runs `convert PATH -depth 8 ppm:-` and keeps what it prints in bytes.
// Returns false when convert cannot be run or fails.
bool convert_to_ppm(const char* path, std::string& bytes)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return false;
    pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return false;
    }
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execlp("convert", "convert", path, "-depth", "8", "ppm:-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    bool read = read_all(pipe_ends[0], bytes);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the next header number of a PPM at bytes[at], skipping blanks and
// comments. Returns -1 when there is none.
long ppm_number(const std::string& bytes, size_t& at)
{
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                at++;
        } else if (std::strchr(" \t\r\n", bytes[at]) != nullptr) {
            at++;
        } else {
            break;
        }
    }
    long number = 0;
    size_t start = at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && number < 1000000)
        number = number * 10 + (bytes[at++] - '0');
    return at > start ? number : -1;
}

// Fills picture from a binary PPM with 8-bit channels. Returns false when
// bytes are not one.
bool parse_ppm(const std::string& bytes, Picture& picture)
{
    if (bytes.compare(0, 2, "P6") != 0)
        return false;
    size_t at = 2;
    long width = ppm_number(bytes, at), height = ppm_number(bytes, at), top = ppm_number(bytes, at);
    if (width <= 0 || height <= 0 || top != 255 || at >= bytes.size())
        return false;
    at++;  // the one blank before the pixels
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (bytes.size() - at < size)
        return false;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    return true;
}

// Reads picture from path: a binary 8-bit PPM directly, anything else
// through convert. Returns false, with a message, when it cannot.
bool load_picture(const char* path, Picture& picture)
{
    std::string bytes;
    if (!read_file(path, bytes)) {
        std::fprintf(stderr, "screen-compare: cannot read %s\n", path);
        return false;
    }
    if (parse_ppm(bytes, picture))
        return true;
    bytes.clear();
    if (convert_to_ppm(path, bytes) && parse_ppm(bytes, picture))
        return true;
    std::fprintf(stderr, "screen-compare: %s is not a picture convert can read\n", path);
    return false;
}

const unsigned char* pixel_at(const Picture& picture, int x, int y)
{
    return &picture.rgb[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3];
}

// At least half bright: ImageMagick's gray (Rec. 709 luma of the stored
// values) above half, as `-colorspace gray -threshold 50%` makes it.
bool half_bright(const unsigned char* p)
{
    return 0.212656 * p[0] + 0.715158 * p[1] + 0.072186 * p[2] > 127.5;
}

bool black(const unsigned char* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

enum class Colours { EXACT, RGB565, BRIGHT };

bool same_pixel(const unsigned char* a, const unsigned char* b, Colours colours)
{
    switch (colours) {
    case Colours::RGB565:
        return a[0] >> 3 == b[0] >> 3 && a[1] >> 2 == b[1] >> 2 && a[2] >> 3 == b[2] >> 3;
    case Colours::BRIGHT:
        return half_bright(a) == half_bright(b);
    case Colours::EXACT:
        break;
    }
    return std::memcmp(a, b, 3) == 0;
}

// What the command line asks for.
struct Request {
    std::string command = "diff";  // diff, count, ink-rows, squares or shift
    Colours colours = Colours::EXACT;
    bool doubled = false;
    bool top_left = false;
    int first_row = 0;
    int last_row = -1;  // -1: to the last row
    std::vector<const char*> pictures;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: screen-compare [--rgb565 | --bright] [--doubled] [--top-left] [--rows FIRST LAST] EXPECTED ACTUAL\n"
                 "       screen-compare --count [--bright] [--rows FIRST LAST] PICTURE\n"
                 "       screen-compare --ink-rows PICTURE | --squares PICTURE | --shift BEFORE AFTER\n");
    return 2;
}

// Clamps the request's rows to a picture of height rows. Returns false,
// with a message, when no row is left.
bool rows_within(Request& request, int height)
{
    if (request.last_row < 0 || request.last_row >= height)
        request.last_row = height - 1;
    if (request.first_row < 0 || request.first_row > request.last_row) {
        std::fprintf(stderr, "screen-compare: no rows %d..%d in a picture %d high\n",
                     request.first_row, request.last_row, height);
        return false;
    }
    return true;
}

int differing_pixels(Request& request, const Picture& expected, const Picture& actual)
{
    int scale = request.doubled ? 2 : 1;
    int width = expected.width * scale, height = expected.height * scale;
    bool fits = request.top_left ? actual.width >= width && actual.height >= height
                                 : actual.width == width && actual.height == height;
    if (!fits) {
        std::fprintf(stderr, "screen-compare: %dx%d against %dx%d%s\n", expected.width,
                     expected.height, actual.width, actual.height, request.doubled ? " (doubled)" : "");
        return 2;
    }
    if (!rows_within(request, height))
        return 2;
    long differing = 0;
    for (int y = request.first_row; y <= request.last_row; y++)
        for (int x = 0; x < width; x++)
            if (!same_pixel(pixel_at(expected, x / scale, y / scale), pixel_at(actual, x, y), request.colours))
                differing++;
    std::printf("%ld\n", differing);
    return 0;
}

int count_pixels(Request& request, const Picture& picture)
{
    if (!rows_within(request, picture.height))
        return 2;
    long counted = 0;
    for (int y = request.first_row; y <= request.last_row; y++)
        for (int x = 0; x < picture.width; x++) {
            const unsigned char* p = pixel_at(picture, x, y);
            if (request.colours == Colours::BRIGHT ? half_bright(p) : !black(p))
                counted++;
        }
    std::printf("%ld\n", counted);
    return 0;
}

int ink_rows(const Picture& picture)
{
    std::string rows;
    for (int y = 0; y < picture.height; y++) {
        char ink = '0';
        for (int x = 0; x < picture.width && ink == '0'; x++)
            if (half_bright(pixel_at(picture, x, y)))
                ink = '1';
        rows += ink;
    }
    std::printf("%s\n", rows.c_str());
    return 0;
}

int unlike_squares(const Picture& picture)
{
    if (picture.width % 2 != 0 || picture.height % 2 != 0) {
        std::fprintf(stderr, "screen-compare: %dx%d is not made of 2x2 squares\n", picture.width, picture.height);
        return 2;
    }
    long unlike = 0;
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++)
            if (std::memcmp(pixel_at(picture, x, y), pixel_at(picture, x & ~1, y & ~1), 3) != 0)
                unlike++;
    std::printf("%ld\n", unlike);
    return 0;
}

int shift_rows(const Picture& before, const Picture& after)
{
    if (before.width != after.width || before.height != after.height) {
        std::fprintf(stderr, "screen-compare: %dx%d against %dx%d\n", before.width, before.height,
                     after.width, after.height);
        return 2;
    }
    size_t row_bytes = static_cast<size_t>(before.width) * 3;
    for (int k = 0; k < before.height; k++) {
        bool same = true;
        for (int r = 0; r + k < before.height && same; r++)
            same = std::memcmp(pixel_at(after, 0, r), pixel_at(before, 0, r + k), row_bytes) == 0;
        if (same) {
            std::printf("%d\n", k);
            return 0;
        }
    }
    std::printf("-1\n");
    return 0;
}

// Parses argv into request. Returns false on a command line it does not know.
bool parse_arguments(int argc, char** argv, Request& request)
{
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--rgb565") {
            request.colours = Colours::RGB565;
        } else if (word == "--bright") {
            request.colours = Colours::BRIGHT;
        } else if (word == "--doubled") {
            request.doubled = true;
        } else if (word == "--top-left") {
            request.top_left = true;
        } else if (word == "--rows" && i + 2 < argc) {
            request.first_row = std::atoi(argv[++i]);
            request.last_row = std::atoi(argv[++i]);
        } else if (word == "--count" || word == "--ink-rows" || word == "--squares" || word == "--shift") {
            request.command = word.substr(2);
        } else if (word.compare(0, 2, "--") == 0) {
            return false;
        } else {
            request.pictures.push_back(argv[i]);
        }
    }
    size_t wanted = request.command == "diff" || request.command == "shift" ? 2 : 1;
    return request.pictures.size() == wanted;
}

}  // namespace

int main(int argc, char** argv)
{
    Request request;
    if (!parse_arguments(argc, argv, request))
        return usage();
    std::vector<Picture> pictures(request.pictures.size());
    for (size_t i = 0; i < pictures.size(); i++)
        if (!load_picture(request.pictures[i], pictures[i]))
            return 2;
    if (request.command == "count")
        return count_pixels(request, pictures[0]);
    if (request.command == "ink-rows")
        return ink_rows(pictures[0]);
    if (request.command == "squares")
        return unlike_squares(pictures[0]);
    if (request.command == "shift")
        return shift_rows(pictures[0], pictures[1]);
    return differing_pixels(request, pictures[0], pictures[1]);
}
