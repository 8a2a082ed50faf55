// document.cpp - the Document record: opening a text file, settling its
// encoding, newline convention and wrap kind once, and closing it. The stream
// under it is stream.cpp's.
// Encoding guesses are m_def_code's (detect.cpp) and character decoding is
// read_char's (decode.cpp), the wrap kind wrap.cpp's; this file only maps and
// reports their answers.
// Entry points: document_open, document_open_descriptor, document_close,
// at_file_start, detect_newline_kind.
#include "detect.h"
#include "document.h"
#include "encodings.h"
#include "stream.h"

#include <fcntl.h>

#include <cstdlib>
#include <cstring>

// The encoding sample handed to the detector; enough text for its letter-pair
// statistics while keeping the buffer on the stack.
enum { SAMPLE_BYTES = 150, DETECT_PAIR_LIMIT = 255 };

// What the detector's answer says of a file: its kind, and for UTF-16 and
// UTF-32 the byte order (-1: the answer says nothing about byte order).
struct DetectedKind {
    int32_t encoding_kind;
    int32_t file_big_endian;
};

// Indexed by DetectedCodepage.
static const DetectedKind detected_kinds[] = {
    {ENCODING_CP866, -1},
    {ENCODING_CP1251, -1},
    {ENCODING_KOI8R, -1},
    {ENCODING_UTF8, -1},
    {ENCODING_UTF16, 1},
    {ENCODING_UTF16, 0},
    {ENCODING_UTF32, 0},
    {ENCODING_UTF32, 1},
};

static const char* const newline_messages[] = {
    "NEW LINE TYPE: CR",
    "NEW LINE TYPE: LF",
    "NEW LINE TYPE: CRLF",
    "NEW LINE TYPE: UNKNOWN",
};

static int32_t machine_is_big_endian()
{
    uint16_t one = 1;
    uint8_t first_byte;
    memcpy(&first_byte, &one, 1);
    return first_byte == 0 ? 1 : 0;
}

// Looks at the sample at the start of the file, asks the detector and stores
// its answer. The stream does not move. (Read with fread, the unbuffered
// stream would hand the sample over a byte a call, at a few hundred
// instructions a byte.)
static void detect_encoding(Document* document)
{
    uint8_t scratch[SAMPLE_BYTES];
    size_t length = 0;
    const uint8_t* sample = stream_span_at(document, 0, SAMPLE_BYTES, scratch, &length);
    if (sample == nullptr)
        length = 0;

    uint32_t detected = m_def_code(sample, static_cast<int32_t>(length), DETECT_PAIR_LIMIT);
    if (detected >= sizeof detected_kinds / sizeof detected_kinds[0]) {
        // The detector's own choice for text it cannot tell apart (an empty
        // sample comes out as CP866).
        document->encoding_kind = ENCODING_CP866;
        puts("CODEPAGE: UNKNOWN");
        return;
    }
    const DetectedKind& kind = detected_kinds[detected];
    document->encoding_kind = kind.encoding_kind;
    const char* byte_order = "";
    if (kind.file_big_endian >= 0) {
        document->file_big_endian = kind.file_big_endian;
        byte_order = kind.file_big_endian ? "BE" : "LE";
    }
    printf("CODEPAGE: %s%s\n", encoding_info(kind.encoding_kind)->name, byte_order);
}

// A caller that names UTF-16 or UTF-32 gets little-endian units, the order
// such files most often have; only detection finds a file's own byte order.
Document* document_open(const char* path, int32_t kind)
{
    return document_open_descriptor(open(path, O_RDONLY | O_CLOEXEC), kind);
}

Document* document_open_descriptor(int fd, int32_t kind)
{
    FileWindow* window = nullptr;
    FILE* stream = open_windowed_stream(fd, &window);
    if (!stream)
        return nullptr;
    Document* document = static_cast<Document*>(malloc(sizeof(Document)));
    if (!document) {
        fclose(stream);
        return nullptr;
    }
    document->stream = stream;
    document->window = window;
    document->newline_kind = NEWLINE_UNKNOWN;
    document->encoding_kind = kind;
    document->file_big_endian = 0;
    document->wrap_kind = WRAP_HARD;

    document->machine_big_endian = machine_is_big_endian();
    puts(document->machine_big_endian ? "MACHINE ENDIAN: BIG ENDIAN"
                                      : "MACHINE ENDIAN: LITTLE ENDIAN");
    if (kind == ENCODING_DETECT)
        detect_encoding(document);
    document->newline_kind = detect_newline_kind(document);
    document->wrap_kind = detect_wrap_kind(document);
    return document;
}

int32_t document_close(Document* document)
{
    if (!document)
        return -1;
    int32_t result = fclose(document->stream);
    free(document);
    return result;
}

int32_t at_file_start(const Document* document)
{
    // An offset compare, not a seek to 0 and back: backward reading asks
    // this before every run.
    return stream_tell(document) == 0 ? 1 : 0;
}

int32_t detect_newline_kind(Document* document)
{
    StreamPos saved = stream_tell(document);
    stream_seek(document, 0);

    int32_t kind = NEWLINE_UNKNOWN;
    for (int32_t looked = 0; looked < NEWLINE_LOOK_CHARACTERS; ++looked) {
        // A read that delivers nothing leaves 0 here, which is neither CR nor LF.
        uint16_t unit = 0;
        int32_t code = read_char(document, &unit, DIRECTION_FORWARD);
        if (unit == '\r' || unit == '\n') {
            uint16_t follower = 0;
            read_char(document, &follower, DIRECTION_FORWARD);
            if (unit == '\r')
                kind = follower == '\n' ? NEWLINE_CRLF : NEWLINE_CR;
            else
                kind = follower == '\r' ? NEWLINE_CRLF : NEWLINE_LF;
            break;
        }
        if (code != READ_OK)
            break;
    }

    stream_seek(document, saved);
    puts(newline_messages[kind]);
    return kind;
}
