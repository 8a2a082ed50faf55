// byte_order_probe.cpp - opens each UTF-16 file named on the command line
// through the document library and reads the first letter after its
// byte-order mark. scripts/cross runs it under qemu on the machine it
// cross-builds for: the machine's byte order is printed by document_open
// itself, and both byte orders must give U+041F whether or not the bytes
// needed swapping there. Exits 0 when they do.
#include <cstdio>
#include "document.h"

int main(int argc, char** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        Document* document = document_open(argv[i], ENCODING_DETECT);
        if (document == nullptr) {
            printf("CANNOT OPEN %s\n", argv[i]);
            return 1;
        }
        uint16_t mark = 0;
        uint16_t letter = 0;
        read_char(document, &mark, DIRECTION_FORWARD);
        read_char(document, &letter, DIRECTION_FORWARD);
        printf("MACHINE %d FILE %d: BOM %04X LETTER %04X\n", document->machine_big_endian,
               document->file_big_endian, mark, letter);
        if (mark != 0xFEFF || letter != 0x041F)
            ++failures;
        document_close(document);
    }
    return failures == 0 ? 0 : 1;
}
