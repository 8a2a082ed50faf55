// encodings.h - what each EncodingKind is, as one table that decoding,
// character boundaries, the wrap look and opening all read, so that adding or
// changing an encoding means changing one row. For use inside document/.
#ifndef READER_DOCUMENT_ENCODINGS_H
#define READER_DOCUMENT_ENCODINGS_H

#include <cstddef>
#include <cstdint>

struct EncodingInfo {
    int32_t kind;               // its EncodingKind
    size_t unit_bytes;          // bytes per character: 1, 2 or 4; 0 for UTF-8,
                                // whose characters vary
    const uint16_t* code_page;  // byte b decodes to code_page[b] (the 8-bit
                                // pages); null for the Unicode forms
    const char* name;           // as printed after "CODEPAGE: "; the kinds of
                                // 2- and 4-byte units add "BE" or "LE"
};

// The row of an EncodingKind 0..6; null for ENCODING_DETECT or any other value.
const EncodingInfo* encoding_info(int32_t kind);

// Bytes per character of kind: 1 for the 8-bit code pages, 2 for UTF-16, 4
// for UTF-32; 0 for UTF-8, whose characters vary, and for a kind outside the
// table.
size_t fixed_character_bytes(int32_t kind);

#endif
