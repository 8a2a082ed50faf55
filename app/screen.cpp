// screen.cpp - the display under the reader's page: choosing the video mode,
// and, where the display is not the page's size, the off-display page and
// its scaling. Composing the page is view/'s; this file only shows it.
// Entry points: screen_open, screen_present, screen_free, screen_scale_page.
#include "screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

// The scale at which a console framebuffer of the current size shows a page
// of width x height, or 0 when the display is to be the page itself. In a
// window (a window manager is there) the window is made the page's size. A
// console framebuffer's mode is kept as found: the DRM drivers' framebuffer
// emulation accepts a request for 320 x 240 but goes on showing its own mode,
// so a switch that seems to succeed can leave the page in a corner. A display
// smaller than the page in either direction is asked for the page's size, as
// before, and SDL decides.
static int console_scale(int width, int height)
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (info == nullptr || info->wm_available || info->current_w <= 0 || info->current_h <= 0)
        return 0;
    if (info->current_w == width && info->current_h == height)
        return 0;
    return std::min(info->current_w / width, info->current_h / height);
}

Screen* screen_open(int width, int height)
{
    const int scale = console_scale(width, height);
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    SDL_Surface* display = scale == 0
        ? SDL_SetVideoMode(width, height, 0, SDL_SWSURFACE | SDL_ANYFORMAT)
        : SDL_SetVideoMode(info->current_w, info->current_h, 0, SDL_SWSURFACE | SDL_ANYFORMAT);
    if (display == nullptr)
        return nullptr;
    Screen* screen =
        new (std::nothrow) Screen{display, display, 0, SDL_Rect{0, 0, Uint16(width), Uint16(height)}};
    if (screen == nullptr) {
        SDL_SetError("out of memory");
        return nullptr;
    }
    if (scale == 0)
        return screen;

    // The page in the display's own format, palette included, so that scaling
    // copies pixels as they are.
    const SDL_PixelFormat* format = display->format;
    SDL_Surface* page = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, format->BitsPerPixel,
                                             format->Rmask, format->Gmask, format->Bmask,
                                             format->Amask);
    if (page == nullptr) {
        delete screen;
        return nullptr;
    }
    if (format->palette != nullptr)
        SDL_SetPalette(page, SDL_LOGPAL, format->palette->colors, 0, format->palette->ncolors);
    screen->page = page;
    screen->scale = scale;
    screen->area = SDL_Rect{Sint16((display->w - width * scale) / 2),
                            Sint16((display->h - height * scale) / 2), Uint16(width * scale),
                            Uint16(height * scale)};
    SDL_FillRect(display, nullptr, SDL_MapRGB(format, 0, 0, 0));
    return screen;
}

// screen_scale_page for one size of pixel: each page row is widened into its
// first display row, which is then copied to the rows below it.
template <typename Pixel>
static void scale_rows(SDL_Surface* page, SDL_Surface* display, int scale, int left, int top)
{
    const size_t row_bytes = size_t(page->w) * scale * sizeof(Pixel);
    for (int y = 0; y < page->h; y++) {
        const Pixel* from =
            reinterpret_cast<const Pixel*>(static_cast<const Uint8*>(page->pixels) + y * page->pitch);
        Uint8* first = static_cast<Uint8*>(display->pixels) +
                       size_t(top + y * scale) * display->pitch + size_t(left) * sizeof(Pixel);
        Pixel* to = reinterpret_cast<Pixel*>(first);
        for (int x = 0; x < page->w; x++)
            for (int k = 0; k < scale; k++)
                *to++ = from[x];
        for (int k = 1; k < scale; k++)
            memcpy(first + size_t(k) * display->pitch, first, row_bytes);
    }
}

struct Pixel24 {
    Uint8 bytes[3];
};

void screen_scale_page(SDL_Surface* page, SDL_Surface* display, int scale, int left, int top)
{
    if (SDL_MUSTLOCK(display) && SDL_LockSurface(display) != 0)
        return;
    switch (display->format->BytesPerPixel) {
    case 1: scale_rows<Uint8>(page, display, scale, left, top); break;
    case 2: scale_rows<Uint16>(page, display, scale, left, top); break;
    case 3: scale_rows<Pixel24>(page, display, scale, left, top); break;
    default: scale_rows<Uint32>(page, display, scale, left, top); break;
    }
    if (SDL_MUSTLOCK(display))
        SDL_UnlockSurface(display);
}

// A single-buffered software display, for which SDL_Flip updates all of it.
void screen_present(Screen* screen)
{
    if (screen->scale != 0)
        screen_scale_page(screen->page, screen->display, screen->scale, screen->area.x,
                          screen->area.y);
    SDL_Flip(screen->display);
}

void screen_free(Screen* screen)
{
    if (screen == nullptr)
        return;
    if (screen->page != screen->display)
        SDL_FreeSurface(screen->page);
    delete screen;
}
