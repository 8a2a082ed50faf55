// stream.cpp - stream positions as 64-bit byte offsets.
// The standard fpos_t is opaque on some platforms; the reader stores and
// compares positions, so it takes them as plain offsets with ftello/fseeko,
// which also keeps files past 2 and 4 GiB readable.
#include "document.h"

#include <sys/types.h>

StreamPos stream_tell(FILE* stream)
{
    return static_cast<StreamPos>(ftello(stream));
}

int32_t stream_seek(FILE* stream, StreamPos pos)
{
    return fseeko(stream, static_cast<off_t>(pos), SEEK_SET) == 0 ? 0 : -1;
}
