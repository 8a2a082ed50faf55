// Reading-position file: what restoring makes of crafted files, which block
// saving picks and how it writes it, offsets past 4 GiB surviving a round trip
// (documents opened by hand with fopen, views filled by hand), and resuming the
// sample book exactly where a session on the real blocks stopped.
#include "position.h"
#include "reading.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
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

// The names in folder, sorted: what saving left behind.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
    return Document{fopen(path.c_str(), "rb"), NEWLINE_LF, kind, 0, 0, WRAP_HARD, nullptr};
}

// Text with characters of every UTF-8 length at known offsets, then padding
// so that offsets above 255 exist.
//   0 'a'  1 'b'  2-3 'é'  4-6 '€'  7-10 U+1F600  11 'z'  12 '\n'  13.. 'x'
const Bytes kSampleText = [] {
    Bytes text = {'a', 'b', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'z', '\n'};
    text.resize(400, 'x');
    return text;
}();

// A place in a text: the offset of the block at the screen's top and the rows
// the screen's top lies below that block's top.
struct Place {
    int64_t offset;
    int64_t rows;
    bool operator==(const Place& other) const
    {
        return offset == other.offset && rows == other.rows;
    }
};

std::ostream& operator<<(std::ostream& out, const Place& place)
{
    return out << "offset " << place.offset << ", rows " << place.rows;
}

// A book laid out as most plain-text books are: long paragraphs of one line
// each, not indented, a blank line between them, in UTF-8. Chunks end at the
// paragraph breaks, and inside the longest paragraphs where the text buffer
// fills, so a block is up to some 40 lines of text, several screens.
Bytes long_paragraphs(int count)
{
    static const char* const words[] = {
        "the", "river", "ran", "dark", "under", "old", "bridge", "and", "lamps", "swung",
        "тихо", "над", "рекой", "горел", "фонарь", "ветер", "нёс", "листья", "к", "пристани",
    };
    uint32_t seed = 2024;
    std::string text;
    for (int paragraph = 0; paragraph < count; ++paragraph) {
        seed = seed * 1103515245u + 12345u;
        const int length = 80 + static_cast<int>(seed >> 16) % 320;
        for (int word = 0; word < length; ++word) {
            seed = seed * 1103515245u + 12345u;
            text += words[(seed >> 16) % (sizeof words / sizeof words[0])];
            text += word + 1 < length ? " " : ".\n\n";
        }
    }
    return Bytes(text.begin(), text.end());
}

// Restores from a reading-position file holding file (none when nullopt)
// beside kSampleText, with the document's stream at offset 0; returns where
// the stream stands afterwards and the rows restoring gave.
Place restore_beside_sample(const std::optional<Bytes>& file, int32_t encoding)
{
    TempFolder folder;
    std::string text = folder.path + "/book.txt";
    write_file(text, kSampleText);
    if (file)
        write_file(text + ".bm", *file);
    Document document = open_document(text, encoding);
    if (document.stream == nullptr) {
        ADD_FAILURE() << "cannot open " << text;
        return {-1, 0};
    }
    // No place restored: the block is built from where the stream stands.
    const ReadingPlace restored = restore_reading_position(&document, text.c_str());
    const Place place = {restored.offset >= 0 ? restored.offset : stream_tell(&document),
                         restored.rows};
    fclose(document.stream);
    return place;
}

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
        // None of these holds rows.
        EXPECT_EQ(restore_beside_sample(c.file, c.encoding), (Place{c.expected, 0}));
    }
}

// The layout written now: the offset in 8 bytes, then the rows in 4.
Bytes position_bytes(uint64_t offset, uint32_t rows)
{
    Bytes bytes = little_endian(offset, 8);
    Bytes tail = little_endian(rows, 4);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

struct PlaceCase {
    const char* name;
    Bytes file;
    int32_t encoding;
    int64_t offset;  // where the stream stands afterwards (it starts at 0)
    int64_t rows;    // what restoring returns
};

const PlaceCase kPlaceCases[] = {
    {"offset and rows", position_bytes(300, 37), ENCODING_KOI8R, 300, 37},
    {"no rows", position_bytes(300, 0), ENCODING_KOI8R, 300, 0},
    {"rows larger than any block", position_bytes(300, 0x7FFFFFFF), ENCODING_KOI8R, 300, INT32_MAX},
    {"negative rows come back as they are", position_bytes(300, static_cast<uint32_t>(-5)),
     ENCODING_KOI8R, 300, -5},
    {"most negative rows", position_bytes(300, 0x80000000), ENCODING_KOI8R, 300, INT32_MIN},
    {"offset inside a UTF-8 character keeps its rows", position_bytes(9, 12), ENCODING_UTF8, 7, 12},
    {"offset at the end of the file", position_bytes(400, 12), ENCODING_KOI8R, 0, 0},
    {"offset negative", position_bytes(UINT64_MAX, 12), ENCODING_KOI8R, 0, 0},
    {"a 13th byte makes the file foreign", [] {
         Bytes bytes = position_bytes(300, 37);
         bytes.push_back(0);
         return bytes;
     }(), ENCODING_KOI8R, 0, 0},
};

TEST(RestoreReadingPosition, CraftedFilesOfTheCurrentLayout)
{
    for (const PlaceCase& c : kPlaceCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restore_beside_sample(c.file, c.encoding), (Place{c.offset, c.rows}));
    }
}

// A file of the current layout cut short at every length: cut to 4 or 8
// bytes it is an earlier version's file holding the same offset (under 2 GiB),
// and any other length is foreign.
TEST(RestoreReadingPosition, EveryTruncatedLengthOfTheCurrentLayout)
{
    const Bytes whole = position_bytes(300, 37);
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(length));
        const bool earlier_layout = length == 4 || length == 8;
        EXPECT_EQ(restore_beside_sample(cut, ENCODING_KOI8R), (Place{earlier_layout ? 300 : 0, 0}));
    }
}

// What is not a regular file is never read: a FIFO would make the start wait
// for a writer that never comes.
TEST(RestoreReadingPosition, OnlyARegularFileIsRead)
{
    TempFolder folder;
    std::string text = folder.path + "/book.txt";
    write_file(text, kSampleText);
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        fs::remove(text + ".bm");
        ASSERT_EQ(fifo ? mkfifo((text + ".bm").c_str(), 0644) : mkdir((text + ".bm").c_str(), 0755), 0);
        Document document = open_document(text, ENCODING_KOI8R);
        ASSERT_EQ(stream_seek(&document, 42), 0);
        alarm(20);  // a restore that waits ends the test binary here
        EXPECT_EQ(restore_reading_position(&document, text.c_str()).offset, -1);
        alarm(0);
        EXPECT_EQ(stream_tell(&document), 42);
        fclose(document.stream);
    }
}

// The place comes back as a value, or offset -1 for an unusable file; the
// stream, which other readers of the document share, stays where it was
// either way, and the caller builds from there.
TEST(RestoreReadingPosition, StreamStaysWhereItWas)
{
    struct Case {
        const char* name;
        Bytes saved;
        ReadingPlace expected;
    };
    const Case cases[] = {
        {"unusable file", Bytes{1, 2}, {-1, 0}},
        {"a place found", position_bytes(300, 5), {300, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string text = folder.path + "/book.txt";
        write_file(text, kSampleText);
        write_file(text + ".bm", c.saved);

        Document document = open_document(text, ENCODING_KOI8R);
        ASSERT_EQ(stream_seek(&document, 42), 0);
        const ReadingPlace place = restore_reading_position(&document, text.c_str());
        EXPECT_EQ(place.offset, c.expected.offset);
        EXPECT_EQ(place.rows, c.expected.rows);
        EXPECT_EQ(stream_tell(&document), 42);
        fclose(document.stream);
    }
}

// A block as the view places it, with no picture: saving looks only at its
// rows and byte range.
TextBlock placed_block(int64_t top, int32_t height, StreamPos start_pos, StreamPos end_pos)
{
    TextBlock block{};
    block.top = top;
    block.bottom = top + height;
    block.width = 320;
    block.height = height;
    block.start_pos = start_pos;
    block.end_pos = end_pos;
    return block;
}

// A view over blocks that adjoin top to bottom, scrolled to scroll.
BlockView view_over(std::vector<TextBlock*> blocks, int64_t scroll)
{
    BlockView view{};
    view.scroll = scroll;
    view.top = blocks.front()->top;
    view.bottom = blocks.back()->bottom;
    view.blocks = std::move(blocks);
    return view;
}

// Three adjoining blocks; start positions chosen so that each encodes to
// different bytes in every place.
struct ThreeBlocks {
    TextBlock above = placed_block(-300, 300, 0x00000010, 0x00012345);
    TextBlock middle = placed_block(0, 200, 0x00012345, 0x01020304);
    TextBlock below = placed_block(200, 250, 0x01020304, 0x02000000);
    BlockView view = view_over({&above, &middle, &below}, 0);
};

struct SaveCase {
    const char* name;
    int64_t scroll;
    std::optional<Bytes> expected;  // nullopt: the previous file stays as it was
};

const Bytes kPreviousFile = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

const SaveCase kSaveCases[] = {
    {"first row of the first block", -300, position_bytes(0x10, 0)},
    {"inside the first block", -1, position_bytes(0x10, 299)},
    {"seam takes the lower block with 0 rows", 0, position_bytes(0x12345, 0)},
    {"inside the middle block", 150, position_bytes(0x12345, 150)},
    {"second seam", 200, position_bytes(0x01020304, 0)},
    {"last row of the last block", 449, position_bytes(0x01020304, 249)},
    {"bottom of the last block, below the text", 450, std::nullopt},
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
            // No temporary file is left behind.
            EXPECT_EQ(names_in(folder.path).size(), saved ? 1u : 0u);
        }
    }
}

// Every offset takes 8 bytes, also below 2 GiB, where its first 4 bytes
// alone still give it.
TEST(SaveReadingPosition, OffsetInEightBytesThenRows)
{
    const struct {
        int64_t offset;
        Bytes expected;
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}},
        {0x7FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 7, 0, 0, 0}},
        {0x80000000, {0, 0, 0, 0x80, 0, 0, 0, 0, 7, 0, 0, 0}},
        {0x123456789A, {0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 7, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        TempFolder folder;
        std::string text = folder.path + "/book.txt";
        TextBlock block = placed_block(0, 100, c.offset, c.offset + 10);
        BlockView view = view_over({&block}, 7);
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

    TextBlock block = placed_block(0, 100, 5, 50);
    BlockView view = view_over({&block}, 0);
    save_reading_position(&view, text.c_str());

    EXPECT_TRUE(fs::is_directory(text + ".bm"));
    EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"book.txt.bm"});
}

// Whatever someone else put in the folder at the name older versions used for
// the temporary file, or behind the reading-position file's own name, is
// neither written through, nor waited on, nor changed: the new position
// replaces the reading-position file and the planted things stay as they were.
TEST(SaveReadingPosition, PlantedFilesAreNeverWrittenThrough)
{
    const Bytes secret = {'k', 'e', 'e', 'p'};
    const struct {
        const char* name;
        const char* planted_at;  // appended to the text's path
        void (*plant)(const std::string& at, const std::string& target);
    } cases[] = {
        {"link at the old temporary name", ".bm.tmp",
         [](const std::string& at, const std::string& target) {
             ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
         }},
        {"dangling link at the old temporary name", ".bm.tmp",
         [](const std::string& at, const std::string& target) {
             ASSERT_EQ(symlink((target + ".missing").c_str(), at.c_str()), 0);
         }},
        // Opening a FIFO for writing waits for a reader that never comes.
        {"FIFO at the old temporary name", ".bm.tmp",
         [](const std::string& at, const std::string&) {
             ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
         }},
        {"reading-position file is a link", ".bm",
         [](const std::string& at, const std::string& target) {
             ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string text = folder.path + "/book.txt";
        std::string target = folder.path + "/target";
        write_file(target, secret);
        chmod(target.c_str(), 0600);
        std::string planted = text + c.planted_at;
        c.plant(planted, target);
        struct stat before;
        ASSERT_EQ(lstat(planted.c_str(), &before), 0);

        TextBlock block = placed_block(0, 100, 0x0102, 0x0200);
        BlockView view = view_over({&block}, 0);
        // A save that blocks ends the test binary here rather than hanging it.
        alarm(20);
        save_reading_position(&view, text.c_str());
        alarm(0);

        EXPECT_EQ(read_file(target), secret);
        EXPECT_EQ(read_file(text + ".bm"), position_bytes(0x0102, 0));
        EXPECT_FALSE(fs::is_symlink(text + ".bm"));
        if (std::string(c.planted_at) != ".bm") {
            struct stat after = {};
            EXPECT_EQ(lstat(planted.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        std::vector<std::string> expected = {"book.txt.bm", "target"};
        if (std::string(c.planted_at) != ".bm")
            expected.insert(expected.begin() + 1, "book.txt.bm.tmp");
        EXPECT_EQ(names_in(folder.path), expected);
    }
}

// The longest name whose reading-position file still fits NAME_MAX (255
// bytes): 252 bytes, so "<text>.bm" is 255. A temporary named after the
// reading-position file would not fit, and nothing would be saved.
TEST(SaveReadingPosition, LongestNameSaves)
{
    TempFolder folder;
    const std::string name = std::string(248, 'n') + ".txt";
    ASSERT_EQ(name.size() + 3, 255u);
    std::string text = folder.path + "/" + name;
    write_file(text, kSampleText);

    TextBlock block = placed_block(0, 100, 300, 400);
    BlockView view = view_over({&block}, 0);
    save_reading_position(&view, text.c_str());
    EXPECT_EQ(read_file(text + ".bm"), position_bytes(300, 0));

    Document document = open_document(text, ENCODING_KOI8R);
    ASSERT_NE(document.stream, nullptr);
    EXPECT_EQ(restore_reading_position(&document, text.c_str()).offset, 300);
    fclose(document.stream);
    EXPECT_EQ(names_in(folder.path), (std::vector<std::string>{name, name + ".bm"}));
}

// A text named without a folder keeps its temporary in the working folder.
TEST(SaveReadingPosition, NameWithoutFolder)
{
    TempFolder folder;
    std::string previous = fs::current_path().string();
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    TextBlock block = placed_block(0, 100, 7, 40);
    BlockView view = view_over({&block}, 0);
    save_reading_position(&view, "book.txt");
    EXPECT_EQ(read_file("book.txt.bm"), position_bytes(7, 0));
    EXPECT_EQ(names_in("."), std::vector<std::string>{"book.txt.bm"});
    ASSERT_EQ(chdir(previous.c_str()), 0);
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
    TextBlock block = placed_block(0, 100, 5, 50);
    BlockView view = view_over({&block}, 0);
    testing::internal::CaptureStdout();
    save_reading_position(&view, text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(text + ".bm"));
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
// 4 GiB is restored from an earlier version's 8-byte file, saved with rows
// and restored again to the same byte and rows.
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
    const ReadingPlace old_layout = restore_reading_position(&document, text.c_str());
    EXPECT_EQ(old_layout.offset, offset);
    EXPECT_EQ(old_layout.rows, 0);
    ASSERT_EQ(stream_seek(&document, old_layout.offset), 0);
    EXPECT_EQ(fgetc(document.stream), 'l');

    TextBlock block = placed_block(0, 100, offset, 5 * gib + static_cast<int64_t>(tail.size()));
    BlockView view = view_over({&block}, 40);
    save_reading_position(&view, text.c_str());
    EXPECT_EQ(read_file(text + ".bm"), position_bytes(static_cast<uint64_t>(offset), 40));

    const ReadingPlace layout_now = restore_reading_position(&document, text.c_str());
    EXPECT_EQ(layout_now.offset, offset);
    EXPECT_EQ(layout_now.rows, 40);
    ASSERT_EQ(stream_seek(&document, layout_now.offset), 0);
    EXPECT_EQ(fgetc(document.stream), 'l');
    fclose(document.stream);
}

// Start-up, key presses and shutdown as the application runs them (reading.h),
// on the real document and blocks, without a window.
class ExactResume : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        font = font_open(READER_TEST_FONT_DIR "/DejaVuSans.ttf", 14);
        ASSERT_NE(font, nullptr) << TTF_GetError();
        ScreenSurface = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
        ASSERT_NE(ScreenSurface, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite()
    {
        font_close(font);
        font = nullptr;
        TTF_Quit();
        SDL_Quit();
        ScreenSurface = nullptr;
    }

    void SetUp() override
    {
        book = folder.path + "/book.txt";
        write_file(book, long_paragraphs(60));
    }
    void TearDown() override { close(); }

    void start()
    {
        close();
        testing::internal::CaptureStdout();  // document_open reports what it found
        reading = reading_open(book.c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_NE(reading, nullptr);
        view = reading->view;
        ASSERT_FALSE(view->blocks.empty());
    }

    void scroll(int64_t rows, int times)
    {
        for (int i = 0; i < times; ++i)
            reading_press(reading, rows);
    }

    // Saves and ends the session; returns the place the file holds, offset
    // -1 when it holds none of the current layout.
    Place quit()
    {
        reading_save(reading);
        close();
        std::optional<Bytes> saved = read_file(book + ".bm");
        if (!saved || saved->size() != 12)
            return {-1, 0};
        int64_t offset = 0;
        for (size_t i = 8; i-- > 0;)
            offset = offset << 8 | (*saved)[i];
        uint32_t rows = 0;
        for (size_t i = 12; i-- > 8;)
            rows = rows << 8 | (*saved)[i];
        return {offset, static_cast<int32_t>(rows)};
    }

    // The place the screen's top shows now: its block's offset and the rows
    // below that block's top.
    Place place() const
    {
        const TextBlock* block = view_block_at(view, view->scroll);
        if (block == nullptr)
            return {-1, 0};
        return {block->start_pos, view->scroll - block->top};
    }

    // Quits and starts again: the place saved and the place restored must be
    // the place the screen's top showed. Returns the last screen before the
    // quit.
    Bytes quit_and_start()
    {
        const Place here = place();
        const Bytes last = screen();
        EXPECT_EQ(quit(), here);
        start();
        EXPECT_EQ(place(), here);
        return last;
    }

    // The screen's pixels, row by row.
    static Bytes screen()
    {
        const SDL_Surface* picture = ScreenSurface;
        const size_t row_bytes = static_cast<size_t>(picture->w) * picture->format->BytesPerPixel;
        Bytes pixels;
        for (int y = 0; y < picture->h; ++y) {
            const uint8_t* from = static_cast<const uint8_t*>(picture->pixels) + y * picture->pitch;
            pixels.insert(pixels.end(), from, from + row_bytes);
        }
        return pixels;
    }

    static bool shows_text(const Bytes& pixels)
    {
        for (uint8_t byte : pixels)
            if (byte != 0)
                return true;
        return false;
    }

    void close()
    {
        reading_close(reading);
        reading = nullptr;
        view = nullptr;
    }

    // The block a fresh start builds first, at strip row 0.
    TextBlock* first_block() const
    {
        for (TextBlock* block : view->blocks)
            if (block->top == 0)
                return block;
        return nullptr;
    }

    TempFolder folder;
    std::string book;
    Reading* reading = nullptr;
    BlockView* view = nullptr;  // the reading's
};

// Every quit below saves the place at the screen's top, and the next start's
// first screen is the last screen before the quit, pixel for pixel.
TEST_F(ExactResume, FirstScreenIsTheLastScreenBeforeQuitting)
{
    const int line = TTF_FontHeight(font);

    // No reading-position file yet: the book opens at its start.
    start();
    const Bytes book_start = screen();
    EXPECT_TRUE(shows_text(book_start));
    EXPECT_EQ(quit(), (Place{0, 0}));
    start();
    EXPECT_EQ(screen(), book_start);

    // Many screens down, deep inside a block read forward.
    scroll(240, 16);
    scroll(2, 7);
    const Place resumed = place();
    ASSERT_GT(resumed.offset, 0);
    ASSERT_GT(resumed.rows, line);
    Bytes last = quit_and_start();
    EXPECT_EQ(screen(), last);

    // Up into the blocks built above the resumed block, to a place where the
    // screen lies inside the block at its top.
    for (int presses = 0; presses < 20 && view->scroll >= -480; ++presses)
        scroll(-240, 1);
    scroll(-2, 5);
    ASSERT_LT(view->scroll, -480);
    const TextBlock* backward = nullptr;
    for (const TextBlock* block : view->blocks)
        if (block->bottom <= 0 && block->height >= 240 + 2 * line)
            backward = block;
    ASSERT_NE(backward, nullptr) << "no block above is taller than a screen";
    scroll(backward->top + line - view->scroll, 1);
    EXPECT_EQ(place(), (Place{backward->start_pos, line}));
    ASSERT_LT(backward->start_pos, resumed.offset);
    last = quit_and_start();
    EXPECT_EQ(screen(), last);

    // A block built above another is the block reading downward builds
    // there, so where the screen reaches below the end of such a block, the
    // next start shows what lay below its last line too.
    for (int presses = 0; presses < 20 && view->scroll >= -480; ++presses)
        scroll(-240, 1);
    const TextBlock* spanning = nullptr;
    for (const TextBlock* block : view->blocks)
        if (block->bottom <= 0 && block->height > 240)
            spanning = block;
    ASSERT_NE(spanning, nullptr);
    scroll(spanning->bottom - 120 - view->scroll, 1);
    last = quit_and_start();
    EXPECT_EQ(screen(), last);

    // Exactly on a seam: the lower block with 0 rows.
    ASSERT_GE(view->blocks.size(), 2u);
    const TextBlock* lower = view->blocks[1];
    scroll(lower->top - view->scroll, 1);
    ASSERT_EQ(view->scroll, lower->top);
    EXPECT_EQ(place(), (Place{lower->start_pos, 0}));
    last = quit_and_start();
    EXPECT_EQ(screen(), last);

    // All the way up to the start of the book.
    int64_t previous_top;
    do {
        previous_top = view->top;
        scroll(-240, 1);
    } while (view->top < previous_top || view->scroll > view->top);
    // The first block here was built above the others; the screen is the
    // one a start at offset 0 showed.
    const TextBlock* first = view_block_at(view, view->scroll);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->start_pos, 0);
    EXPECT_EQ(screen(), book_start);
    EXPECT_EQ(quit(), (Place{0, 0}));
}

// The screen's top inside the last line of a block: the next start builds
// that block alone first, and the row is kept all the same.
TEST_F(ExactResume, RowInTheLastLineOfABlockIsKept)
{
    start();
    const int64_t height = first_block()->height;
    scroll(height - 3, 1);
    ASSERT_EQ(place(), (Place{0, height - 3}));
    const Bytes last = quit_and_start();
    EXPECT_EQ(screen(), last);
}

// Whatever blank lines end the text, paging past its end stops with the last
// line that shows a glyph at the top, and the next start shows that screen;
// a saved place on the file's last byte never shows a blank line on top.
TEST_F(ExactResume, TheEndNeverShowsABlackScreen)
{
    const int line = TTF_FontHeight(font);
    // Bright pixels in the screen's first line.
    auto top_line_has_ink = [line](const Bytes& pixels) {
        const size_t length = static_cast<size_t>(line) * (pixels.size() / 240);
        return std::any_of(pixels.begin(), pixels.begin() + static_cast<long>(length),
                           [](uint8_t byte) { return byte != 0; });
    };
    Bytes body = long_paragraphs(3);
    while (body.back() == '\n')
        body.pop_back();
    for (const char* tail : {"", "\n", "\n\n\n", "\n \n  \n\t\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(tail)));
        Bytes text = body;
        text.insert(text.end(), tail, tail + strlen(tail));
        write_file(book, text);
        remove((book + ".bm").c_str());
        start();
        scroll(240, 20);
        const int64_t end = view->scroll;
        scroll(240, 1);
        EXPECT_EQ(view->scroll, end);
        EXPECT_TRUE(top_line_has_ink(screen()));
        const Bytes last = quit_and_start();
        EXPECT_EQ(screen(), last);

        Bytes file = little_endian(text.size() - 1, 8);
        Bytes rows = little_endian(5, 4);
        file.insert(file.end(), rows.begin(), rows.end());
        write_file(book + ".bm", file);
        start();
        EXPECT_TRUE(top_line_has_ink(screen()));
        close();
    }
}

// Rows that do not fit the block rebuilt from the offset (a text changed
// since, or a hostile file) keep the screen inside that block: negative rows
// show its top, rows past its end its last row at the top. Rows inside the
// block are kept, in its last line too.
TEST_F(ExactResume, RowsOutsideTheBlockKeepTheScreenInIt)
{
    const int line = TTF_FontHeight(font);
    start();
    const int64_t height = first_block()->height;
    ASSERT_GT(height, 2 * line);
    close();

    const struct {
        uint32_t rows;
        int64_t scroll;
    } cases[] = {
        {0, 0},
        {5, 5},
        {static_cast<uint32_t>(height - line), height - line},
        {static_cast<uint32_t>(height - line + 1), height - line + 1},
        {static_cast<uint32_t>(height - 1), height - 1},
        {static_cast<uint32_t>(height), height - 1},
        {0x7FFFFFFF, height - 1},
        {static_cast<uint32_t>(-1), 0},
        {0x80000000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int32_t>(c.rows));
        Bytes file = little_endian(0, 8);
        Bytes rows = little_endian(c.rows, 4);
        file.insert(file.end(), rows.begin(), rows.end());
        write_file(book + ".bm", file);
        start();
        EXPECT_EQ(view->scroll, c.scroll);
        EXPECT_EQ(view_block_at(view, view->scroll), first_block());
        EXPECT_TRUE(shows_text(screen()));
        close();
    }
}

}  // namespace
