// Reading-position file: what restoring makes of crafted files, which block
// saving picks and how it writes it, offsets past 4 GiB surviving a round trip
// (documents opened by hand with fopen, views filled by hand), and resuming the
// sample book exactly where a session on the real blocks stopped.
#include "position.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// A fresh folder under the test temp dir, removed with everything in it.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        std::string pattern = testing::TempDir() + "position_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            path = buffer.data();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
};

void write_file(const std::string& name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<Bytes> read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes little_endian(uint64_t value, size_t length)
{
    Bytes bytes;
    for (size_t i = 0; i < length; ++i, value >>= 8)
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    return bytes;
}

// A document over path as document_open leaves it: stream at offset 0.
Document open_document(const std::string& path, int32_t kind)
{
    return Document{fopen(path.c_str(), "rb"), NEWLINE_LF, kind, 0, 0, WRAP_HARD};
}

// Text with characters of every UTF-8 length at known offsets, then padding
// so that offsets above 255 exist.
//   0 'a'  1 'b'  2-3 'é'  4-6 '€'  7-10 U+1F600  11 'z'  12 '\n'  13.. 'x'
const Bytes kSampleText = [] {
    Bytes text = {'a', 'b', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'z', '\n'};
    text.resize(400, 'x');
    return text;
}();

struct RestoreCase {
    const char* name;
    std::optional<Bytes> file;  // nullopt: no reading-position file at all
    int32_t encoding;
    int64_t expected;
};

const RestoreCase kRestoreCases[] = {
    {"absent", std::nullopt, ENCODING_UTF8, 0},
    {"empty", Bytes{}, ENCODING_UTF8, 0},
    {"one byte", Bytes{11}, ENCODING_UTF8, 0},
    {"three bytes", Bytes{11, 0, 0}, ENCODING_UTF8, 0},
    {"five bytes", Bytes{11, 0, 0, 0, 0}, ENCODING_UTF8, 0},
    {"nine bytes", Bytes{11, 0, 0, 0, 0, 0, 0, 0, 0}, ENCODING_UTF8, 0},
    {"four bytes", little_endian(11, 4), ENCODING_UTF8, 11},
    {"four bytes, low byte first", little_endian(300, 4), ENCODING_KOI8R, 300},
    {"eight bytes", little_endian(300, 8), ENCODING_KOI8R, 300},
    {"negative in four bytes", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, ENCODING_KOI8R, 0},
    {"most negative in four bytes", Bytes{0, 0, 0, 0x80}, ENCODING_KOI8R, 0},
    {"negative in eight bytes", little_endian(UINT64_MAX, 8), ENCODING_KOI8R, 0},
    {"last byte of the file", little_endian(399, 4), ENCODING_KOI8R, 399},
    {"at the end of the file", little_endian(400, 4), ENCODING_KOI8R, 0},
    {"past the end of the file", little_endian(100000, 4), ENCODING_KOI8R, 0},
    {"on a UTF-8 lead byte", little_endian(4, 4), ENCODING_UTF8, 4},
    {"inside a 2-byte UTF-8 character", little_endian(3, 4), ENCODING_UTF8, 2},
    {"inside a 3-byte UTF-8 character", little_endian(6, 4), ENCODING_UTF8, 4},
    {"second byte of a 4-byte UTF-8 character", little_endian(8, 4), ENCODING_UTF8, 7},
    {"last byte of a 4-byte UTF-8 character", little_endian(10, 4), ENCODING_UTF8, 7},
    {"odd UTF-16 offset", little_endian(9, 4), ENCODING_UTF16, 8},
    {"even UTF-16 offset", little_endian(10, 4), ENCODING_UTF16, 10},
    {"UTF-32 offset one past a character", little_endian(9, 4), ENCODING_UTF32, 8},
    {"UTF-32 offset three past a character", little_endian(11, 4), ENCODING_UTF32, 8},
    {"8-bit code page takes any byte", little_endian(3, 4), ENCODING_CP1251, 3},
};

TEST(RestoreReadingPosition, CraftedFiles)
{
    for (const RestoreCase& c : kRestoreCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string text = folder.path + "/book.txt";
        write_file(text, kSampleText);
        if (c.file)
            write_file(text + ".bm", *c.file);

        Document document = open_document(text, c.encoding);
        ASSERT_NE(document.stream, nullptr);
        restore_reading_position(&document, text.c_str());
        EXPECT_EQ(stream_tell(document.stream), c.expected);
        fclose(document.stream);
    }
}

TEST(RestoreReadingPosition, UnusableFileLeavesStreamWhereItWas)
{
    TempFolder folder;
    std::string text = folder.path + "/book.txt";
    write_file(text, kSampleText);
    write_file(text + ".bm", Bytes{1, 2});

    Document document = open_document(text, ENCODING_KOI8R);
    ASSERT_EQ(stream_seek(document.stream, 42), 0);
    restore_reading_position(&document, text.c_str());
    EXPECT_EQ(stream_tell(document.stream), 42);
    fclose(document.stream);
}

// Three adjoining blocks; start positions chosen so that each encodes to
// different bytes in every place.
struct ThreeBlocks {
    TextBlock above{-300, 0, 320, 300, nullptr, 0x00000010, 0x00012345, nullptr};
    TextBlock middle{0, 200, 320, 200, nullptr, 0x00012345, 0x01020304, nullptr};
    TextBlock below{200, 450, 320, 250, nullptr, 0x01020304, 0x02000000, nullptr};
    BlockView view{0, -300, 450, {&above, &middle, &below}};
};

struct SaveCase {
    const char* name;
    int64_t scroll;
    std::optional<Bytes> expected;  // nullopt: the previous file stays as it was
};

const Bytes kPreviousFile = {9, 9, 9, 9, 9, 9, 9, 9};

const SaveCase kSaveCases[] = {
    {"first row of the first block", -300, Bytes{0x10, 0, 0, 0}},
    {"inside the first block", -1, Bytes{0x10, 0, 0, 0}},
    {"seam takes the lower block", 0, Bytes{0x45, 0x23, 0x01, 0x00}},
    {"inside the middle block", 150, Bytes{0x45, 0x23, 0x01, 0x00}},
    {"second seam", 200, Bytes{0x04, 0x03, 0x02, 0x01}},
    {"bottom row of the last block", 450, Bytes{0x04, 0x03, 0x02, 0x01}},
    {"below the end of the text", 451, std::nullopt},
    {"above the first block", -301, std::nullopt},
};

TEST(SaveReadingPosition, BlockAtScroll)
{
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.name);
        for (bool previous : {false, true}) {
            SCOPED_TRACE(previous ? "over a previous file" : "no previous file");
            TempFolder folder;
            std::string text = folder.path + "/book.txt";
            if (previous)
                write_file(text + ".bm", kPreviousFile);

            ThreeBlocks blocks;
            blocks.view.scroll = c.scroll;
            save_reading_position(&blocks.view, text.c_str());

            std::optional<Bytes> saved = read_file(text + ".bm");
            if (c.expected)
                EXPECT_EQ(saved, c.expected);
            else if (previous)
                EXPECT_EQ(saved, kPreviousFile);
            else
                EXPECT_FALSE(saved.has_value());
            EXPECT_FALSE(fs::exists(text + ".bm.tmp"));
        }
    }
}

TEST(SaveReadingPosition, OffsetWidth)
{
    const struct {
        int64_t offset;
        Bytes expected;
    } cases[] = {
        {0, {0, 0, 0, 0}},
        {0x7FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x80000000, {0, 0, 0, 0x80, 0, 0, 0, 0}},
        {0x123456789A, {0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        TempFolder folder;
        std::string text = folder.path + "/book.txt";
        TextBlock block{0, 100, 320, 100, nullptr, c.offset, c.offset + 10, nullptr};
        BlockView view{0, 0, 100, {&block}};
        save_reading_position(&view, text.c_str());
        EXPECT_EQ(read_file(text + ".bm"), c.expected);
    }
}

TEST(SaveReadingPosition, FailedReplaceLeavesNoTemporaryFile)
{
    // A folder where the reading-position file should be: the rename fails.
    TempFolder folder;
    std::string text = folder.path + "/book.txt";
    fs::create_directory(text + ".bm");

    TextBlock block{0, 100, 320, 100, nullptr, 5, 50, nullptr};
    BlockView view{0, 0, 100, {&block}};
    save_reading_position(&view, text.c_str());

    EXPECT_TRUE(fs::is_directory(text + ".bm"));
    EXPECT_FALSE(fs::exists(text + ".bm.tmp"));
}

// Makes dir refuse new files, also for root (which ignores permission bits):
// then the immutable flag is set. Returns false when neither works here.
bool make_unwritable(const std::string& dir)
{
    chmod(dir.c_str(), 0555);
    std::string probe = dir + "/probe";
    int probe_fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    if (probe_fd < 0)
        return true;
    close(probe_fd);
    unlink(probe.c_str());
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir_fd < 0)
        return false;
    int flags = 0;
    bool set = ioctl(dir_fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    set = set && ioctl(dir_fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(dir_fd);
    return set;
}

void make_writable(const std::string& dir)
{
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (dir_fd >= 0 && ioctl(dir_fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(dir_fd, FS_IOC_SETFLAGS, &flags);
    }
    if (dir_fd >= 0)
        close(dir_fd);
    chmod(dir.c_str(), 0755);
}

// Saves a position for text and checks that nothing was created or printed.
void expect_nothing_saved(const std::string& text)
{
    TextBlock block{0, 100, 320, 100, nullptr, 5, 50, nullptr};
    BlockView view{0, 0, 100, {&block}};
    testing::internal::CaptureStdout();
    save_reading_position(&view, text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(text + ".bm"));
    EXPECT_FALSE(fs::exists(text + ".bm.tmp"));
}

TEST(SaveReadingPosition, NothingSavedWhereNothingCanBeCreated)
{
    TempFolder folder;
    {
        SCOPED_TRACE("missing folder");
        expect_nothing_saved(folder.path + "/missing/book.txt");
    }

    std::string locked = folder.path + "/locked";
    fs::create_directory(locked);
    write_file(locked + "/book.txt", kSampleText);
    if (!make_unwritable(locked)) {
        make_writable(locked);
        GTEST_SKIP() << "no way to make a folder unwritable on this machine";
    }
    {
        SCOPED_TRACE("unwritable folder");
        expect_nothing_saved(locked + "/book.txt");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(locked))
        left.push_back(entry.path().filename().string());
    make_writable(locked);
    EXPECT_EQ(left, std::vector<std::string>{"book.txt"});
}

// A sparse file of 5 GiB with a line of text at its end: a position past
// 4 GiB is restored, saved in 8 bytes and restored again to the same byte.
TEST(ReadingPosition, OffsetPastFourGibSurvivesRoundTrip)
{
    const int64_t gib = int64_t{1} << 30;
    const std::string tail = "The last line of a very long book.\n";
    const int64_t offset = 5 * gib + 4;  // the 'l' of "last"

    TempFolder folder;
    std::string text = folder.path + "/long.txt";
    int fd = open(text.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(5 * gib)),
              static_cast<ssize_t>(tail.size()));
    close(fd);
    write_file(text + ".bm", little_endian(static_cast<uint64_t>(offset), 8));

    Document document = open_document(text, ENCODING_UTF8);
    ASSERT_NE(document.stream, nullptr);
    restore_reading_position(&document, text.c_str());
    ASSERT_EQ(stream_tell(document.stream), offset);
    EXPECT_EQ(fgetc(document.stream), 'l');

    TextBlock block{0, 100, 320, 100, nullptr, offset, 5 * gib + static_cast<int64_t>(tail.size()), nullptr};
    BlockView view{40, 0, 100, {&block}};
    save_reading_position(&view, text.c_str());
    EXPECT_EQ(read_file(text + ".bm"), little_endian(static_cast<uint64_t>(offset), 8));

    ASSERT_EQ(stream_seek(document.stream, 0), 0);
    restore_reading_position(&document, text.c_str());
    EXPECT_EQ(stream_tell(document.stream), offset);
    EXPECT_EQ(fgetc(document.stream), 'l');
    fclose(document.stream);
}

// Start-up, scrolling and shutdown as the application runs them, on the real
// document and blocks, without a window.
class ExactResume : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        font = TTF_OpenFont(READER_TEST_FONT_DIR "/DejaVuSans.ttf", 14);
        ASSERT_NE(font, nullptr) << TTF_GetError();
        ScreenSurface = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
        ASSERT_NE(ScreenSurface, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite()
    {
        TTF_CloseFont(font);
        font = nullptr;
        TTF_Quit();
        SDL_Quit();
        ScreenSurface = nullptr;
    }

    void SetUp() override
    {
        book = folder.path + "/book.txt";
        fs::copy_file(READER_SOURCE_DIR "/samples/book.txt", book);
    }
    void TearDown() override { close(); }

    void start()
    {
        close();
        testing::internal::CaptureStdout();  // document_open reports what it found
        document = document_open(book.c_str(), ENCODING_DETECT);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(document, nullptr);
        view = view_create();
        restore_reading_position(document, book.c_str());
        TextBlock* first = build_text_block(document, DIRECTION_FORWARD);
        ASSERT_NE(view_add_block(view, first, 0), nullptr);
        view->scroll = view->top;
        view_refill(view, document);
    }

    void scroll(int64_t rows, int times)
    {
        for (int i = 0; i < times; ++i) {
            view_scroll_by(view, rows);
            view_refill(view, document);
        }
    }

    // Saves and ends the session; returns what the file holds.
    int64_t quit()
    {
        save_reading_position(view, book.c_str());
        close();
        std::optional<Bytes> saved = read_file(book + ".bm");
        if (!saved || (saved->size() != 4 && saved->size() != 8))
            return -1;
        int64_t offset = 0;
        for (size_t i = saved->size(); i-- > 0;)
            offset = offset << 8 | (*saved)[i];
        return offset;
    }

    void close()
    {
        view_free(view);
        view = nullptr;
        document_close(document);
        document = nullptr;
    }

    // The last block holding the scroll row: the one whose rows the screen's
    // top row shows.
    const TextBlock* top_block() const
    {
        const TextBlock* found = nullptr;
        for (const TextBlock* block : view->blocks)
            if (block->top <= view->scroll && view->scroll < block->bottom)
                found = block;
        return found;
    }

    // The block a fresh start builds first, at strip row 0.
    const TextBlock* first_block() const
    {
        for (const TextBlock* block : view->blocks)
            if (block->top == 0)
                return block;
        return nullptr;
    }

    TempFolder folder;
    std::string book;
    Document* document = nullptr;
    BlockView* view = nullptr;
};

// A copy of a block's picture and range that outlives its session.
struct Snapshot {
    StreamPos start_pos = -1;
    int height = 0;
    size_t row_bytes = 0;
    Bytes pixels;
};

Snapshot snapshot(const TextBlock* block)
{
    Snapshot shot;
    if (block == nullptr)
        return shot;
    const SDL_Surface* picture = block->surface;
    shot.start_pos = block->start_pos;
    shot.height = picture->h;
    shot.row_bytes = static_cast<size_t>(picture->w) * picture->format->BytesPerPixel;
    for (int y = 0; y < picture->h; ++y) {
        const uint8_t* from = static_cast<const uint8_t*>(picture->pixels) + y * picture->pitch;
        shot.pixels.insert(shot.pixels.end(), from, from + shot.row_bytes);
    }
    return shot;
}

// Whether the first rows of two pictures are the same.
bool same_top_rows(const Snapshot& a, const Snapshot& b, int rows)
{
    return rows <= a.height && rows <= b.height && a.row_bytes == b.row_bytes &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.row_bytes * static_cast<size_t>(rows)) == 0;
}

TEST_F(ExactResume, TopBlockComesBackAtTheTopOfTheScreen)
{
    const int line = TTF_FontHeight(font);

    // No reading-position file yet: the book opens at its start, and quitting
    // at once saves that start.
    start();
    Snapshot book_start = snapshot(first_block());
    EXPECT_EQ(book_start.start_pos, 0);
    EXPECT_EQ(quit(), 0);

    // Several screens down, partway into a block that was read forward: the
    // saved offset is that block's first character, and the next start builds
    // the very same block from it.
    start();
    scroll(240, 6);
    scroll(2, 7);
    Snapshot forward = snapshot(top_block());
    ASSERT_GT(forward.start_pos, 0);
    EXPECT_EQ(quit(), forward.start_pos);
    start();
    Snapshot resumed = snapshot(first_block());
    EXPECT_EQ(resumed.start_pos, forward.start_pos);
    EXPECT_EQ(resumed.height, forward.height);
    EXPECT_EQ(resumed.pixels, forward.pixels);

    // Up into the blocks read backward above the resumed position: the next
    // start reads forward from the saved offset, and its first line is the
    // first line that block showed.
    scroll(-240, 2);
    scroll(-2, 5);
    ASSERT_LT(view->scroll, 0);
    Snapshot backward = snapshot(top_block());
    ASSERT_GE(backward.start_pos, 0);
    ASSERT_LT(backward.start_pos, forward.start_pos);
    EXPECT_EQ(quit(), backward.start_pos);
    start();
    Snapshot resumed_backward = snapshot(first_block());
    EXPECT_EQ(resumed_backward.start_pos, backward.start_pos);
    EXPECT_TRUE(same_top_rows(resumed_backward, backward, line));

    // All the way up, through blocks read backward, to the start of the book:
    // the saved offset is 0 again and the book's first line is on top.
    int64_t previous_top;
    do {
        previous_top = view->top;
        scroll(-240, 1);
    } while (view->top < previous_top || view->scroll > view->top);
    Snapshot at_start = snapshot(top_block());
    EXPECT_EQ(at_start.start_pos, 0);
    EXPECT_TRUE(same_top_rows(at_start, book_start, line));
    EXPECT_EQ(quit(), 0);
}

}  // namespace
