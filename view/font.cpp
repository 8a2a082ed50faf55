// font.cpp - the font file, mapped into memory once and given to SDL_ttf from
// there. Opened by path, SDL_ttf reads the font through stdio, and FreeType
// reloads glyph data through its small buffer for every glyph it loads: paging
// through a book read the 3 MB file again and again, 4 KiB at a time, and on a
// handheld's memory card every read is slow. Mapped, a reload is a copy out of
// memory: no system call, and the pages are read from the card once (the file
// system's cache keeps them, and can drop them again under pressure, as it can
// with any file). Reading the file into the heap instead would do the same at
// the cost of the whole file in resident memory, where a mapping holds only
// the pages FreeType touches. Entry points: font_open, font_close.
#include "view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "glyphs.h"

// The fonts open now with the memory they are read from. The reader keeps one
// open; the view tests open a second beside it to compare faces. A fixed
// table keeps font_open free of allocation; past it font_open fails.
enum { MAPPED_FONTS = 8 };
struct MappedFont {
    TTF_Font* font;
    void* bytes;
    size_t size;
};
static MappedFont mapped[MAPPED_FONTS];

// Maps the whole file read-only; returns MAP_FAILED when it cannot.
static void* map_file(const char* path, size_t* size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return MAP_FAILED;
    struct stat info;
    void* bytes = MAP_FAILED;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        *size = static_cast<size_t>(info.st_size);
        bytes = mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);  // the mapping stays
    return bytes;
}

TTF_Font* font_open(const char* path, int points)
{
    MappedFont* slot = nullptr;
    for (MappedFont& candidate : mapped)
        if (candidate.font == nullptr) {
            slot = &candidate;
            break;
        }
    if (slot == nullptr) {
        SDL_SetError("Too many fonts open");
        return nullptr;
    }
    size_t size = 0;
    void* bytes = map_file(path, &size);
    if (bytes == MAP_FAILED) {
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    // SDL_ttf closes the source with the font, or at once when it fails.
    TTF_Font* opened = source != nullptr ? TTF_OpenFontRW(source, 1, points) : nullptr;
    if (opened == nullptr) {
        munmap(bytes, size);
        return nullptr;
    }
    *slot = MappedFont{opened, bytes, size};
    font_drop_pages();
    return opened;
}

void font_drop_pages()
{
    for (MappedFont& slot : mapped)
        if (slot.font != nullptr)
            madvise(slot.bytes, slot.size, MADV_DONTNEED);
}

void font_close(TTF_Font* closed)
{
    if (closed == nullptr)
        return;
    // Glyphs cached from it would pass for those of a font opened later at
    // the same address.
    glyph_cache_clear();
    TTF_CloseFont(closed);
    for (MappedFont& slot : mapped)
        if (slot.font == closed) {
            munmap(slot.bytes, slot.size);
            slot = MappedFont{};
        }
}
