// allocator.h - how the reader asks the C library's allocator to behave, set once
// before anything is allocated. Owns no memory itself; what is allocated and
// freed is left to the rest of the reader. Entry point: keep_large_allocations_mapped.
#ifndef READER_ALLOCATOR_H
#define READER_ALLOCATOR_H

// Makes every allocation above a fixed size (block pictures, a few hundred KB
// each) a mapping of its own, returned to the system when it is freed, so the
// heap holds only small records and peak memory stays bounded by the window of
// blocks however far the reader pages. Does nothing where the C library has no
// such setting.
void keep_large_allocations_mapped();

#endif
