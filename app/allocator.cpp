// allocator.cpp - the allocator setting behind keep_large_allocations_mapped.
// Only the setting lives here; the pictures it matters for are view/'s.
// Entry point: keep_large_allocations_mapped.
#include "allocator.h"

#include <malloc.h>

// glibc starts with large allocations mapped apart, but whenever a larger one
// than its limit is freed it raises the limit to that size, so later block
// pictures come from the heap instead. Pictures of varying heights freed among
// SDL_ttf's line pictures and the blocks' small records leave holes the heap
// cannot give back: paging through a long file grew it by more than a megabyte
// above what the blocks alive at once take. Setting the limit explicitly keeps
// it where it starts. A fresh mapping comes zeroed, so a new picture is
// cleared by the system's page faults instead of a pass over its bytes.
enum { MAPPED_ALLOCATION_BYTES = 128 * 1024 };

void keep_large_allocations_mapped()
{
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, MAPPED_ALLOCATION_BYTES);
#endif
}
