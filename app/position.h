// position.h - the reading-position file: the text file's path with ".bm"
// appended, holding the byte offset of the block at the top of the screen and
// how many rows the screen's top lies below that block's top.
#ifndef READER_POSITION_H
#define READER_POSITION_H

#include "document.h"
#include "view.h"

// Moves the document's stream to the saved offset and returns the rows saved
// with it: 0 from the files of earlier versions, which hold none, and as
// saved otherwise, so a stale or hostile file may give rows outside the block
// built from the offset, negative ones too; the caller keeps the screen in
// the text. Leaves the stream where it is and returns 0 when there is no
// usable reading-position file.
int64_t restore_reading_position(Document* document, const char* path);

// Writes the offset of the block that holds the scroll position (the lower
// block on a seam) and how many rows the scroll position lies below its top;
// leaves the file alone when no block holds it or it cannot be written.
void save_reading_position(BlockView* view, const char* path);

#endif
