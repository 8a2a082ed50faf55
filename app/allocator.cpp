// allocator.cpp - the allocator setting behind keep_large_allocations_mapped.
// Only the setting lives here; the pictures it matters for are view/'s.
// Entry point: keep_large_allocations_mapped.
#include "allocator.h"

#include <malloc.h>

// glibc starts with large allocations mapped apart, but the first time one is
// freed it raises that limit to the freed size, so later block pictures come
// from the heap instead. Pictures of varying heights freed between SDL_ttf's
// line pictures and the blocks' small records leave holes the heap cannot
// give back: paging through a long file grew it by more than a megabyte above
// what the blocks alive at once take. Setting the limit explicitly keeps it
// where it starts.
enum { MAPPED_ALLOCATION_BYTES = 128 * 1024 };

void keep_large_allocations_mapped()
{
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, MAPPED_ALLOCATION_BYTES);
#endif
}
