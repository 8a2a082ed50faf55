// encodings.cpp - the table of encodings the document layer reads: each
// kind's character width, its code page and its printed name. The code pages
// themselves are in codepages.cpp; what reads them is decode.cpp, boundary.cpp,
// wrap.cpp and document.cpp.
// Entry points: encoding_info, fixed_character_bytes.
#include "encodings.h"

#include "codepages.h"
#include "document.h"

// Indexed by EncodingKind.
static const EncodingInfo encodings[] = {
    // kind                  unit  code page                 name
    {ENCODING_KOI8R,         1,    koi8r_table.unit,         "KOI8R"},
    {ENCODING_CP1251,        1,    cp1251_table.unit,        "CP1251"},
    {ENCODING_CP866,         1,    cp866_table.unit,         "CP866"},
    {ENCODING_UTF8,          0,    nullptr,                  "UTF8"},
    {ENCODING_UTF16,         2,    nullptr,                  "UTF16"},
    {ENCODING_UTF32,         4,    nullptr,                  "UTF32"},
    {ENCODING_MAC_CYRILLIC,  1,    mac_cyrillic_table.unit,  "MACCYRILLIC"},
};

const EncodingInfo* encoding_info(int32_t kind)
{
    if (kind < 0 || static_cast<size_t>(kind) >= sizeof encodings / sizeof encodings[0])
        return nullptr;
    return &encodings[kind];
}

size_t fixed_character_bytes(int32_t kind)
{
    const EncodingInfo* info = encoding_info(kind);
    return info != nullptr ? info->unit_bytes : 0;
}
