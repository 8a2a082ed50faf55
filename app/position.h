// position.h - the reading-position file: the text file's path with ".bm"
// appended, holding the byte offset of the block at the top of the screen.
#ifndef READER_POSITION_H
#define READER_POSITION_H

#include "document.h"
#include "view.h"

// Moves the document's stream to the saved offset, or leaves it where it is
// when there is no usable reading-position file.
void restore_reading_position(Document* document, const char* path);

// Writes the offset of the block that holds the scroll position; leaves the
// file alone when no block does or it cannot be written.
void save_reading_position(BlockView* view, const char* path);

#endif
