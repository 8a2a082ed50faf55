// position.h - the reading-position file: the text file's path with ".bm"
// appended, holding the byte offset of the block at the top of the screen and
// how many rows the screen's top lies below that block's top.
#ifndef READER_POSITION_H
#define READER_POSITION_H

#include "document.h"
#include "view.h"

// A place in the text: the byte offset of a block's first character and how
// many rows the screen's top lies below that block's top. offset is -1 when
// there is no place.
struct ReadingPlace {
    int64_t offset;
    int64_t rows;
};

// The place saved beside the text at path, for the caller to build the first
// block from: the offset moved back to the first byte of the character it
// falls in, and the rows 0 from the files of earlier versions, which hold
// none, and as saved otherwise, so a stale or hostile file may give rows
// outside the block built from the offset, negative ones too; the caller
// keeps the screen in the text. Offset -1 when there is no usable
// reading-position file. Leaves the document's stream where it is.
ReadingPlace restore_reading_position(Document* document, const char* path);

// Writes the offset of the block that holds the scroll position (the lower
// block on a seam) and how many rows the scroll position lies below its top;
// leaves the file alone when no block holds it or it cannot be written.
void save_reading_position(BlockView* view, const char* path);

// The format on its own, for position-tool (the scripts' and tests' way to
// read and write these files) and for restoring and saving above. name is the
// reading-position file's own name, ".bm" included.

// The place a reading-position file holds, in any of its layouts; offset -1
// when the file is missing, not a regular file, of a length no layout has, or
// holds a negative offset. The offset is not checked against any text.
ReadingPlace read_position_file(const char* name);

// Replaces the file atomically with place in the layout written now; false
// when it could not (the file is then untouched).
bool write_position_file(const char* name, ReadingPlace place);

// Replaces the file atomically with offset alone, as earlier versions wrote
// it: 4 bytes below 2 GiB, 8 from there; false when it could not.
bool write_old_position_file(const char* name, int64_t offset);

#endif
