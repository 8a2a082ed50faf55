// The page shown on a display of another size: each page pixel becomes a
// square of the scale's size at the page's place, every display pixel outside
// that place keeps what it held, for each size of pixel SDL gives a console.
#include "screen.h"

#include <gtest/gtest.h>


namespace {

struct ScaleCase {
    int bits;
    int scale;
    int display_w, display_h;
    int left, top;
};

// 8, 16, 24 and 32 bits; 2x centred on 640 x 480 as on the handheld with that
// screen, 1x and 3x off-centre on odd sizes, and 2x flush with every edge.
const ScaleCase CASES[] = {
    {8, 2, 640, 480, 0, 0},   {16, 2, 640, 480, 0, 0},   {24, 2, 640, 480, 0, 0},
    {32, 2, 640, 480, 0, 0},  {32, 2, 700, 500, 30, 10}, {16, 1, 401, 243, 40, 1},
    {24, 3, 1000, 730, 20, 5}, {8, 3, 961, 721, 1, 1},
};

// A pixel's bytes, least significant first whatever the host: scaling copies
// bytes as they are, so any one order both helpers share will do.
Uint32 read_pixel(const SDL_Surface* surface, int x, int y)
{
    const Uint8* at = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                      x * surface->format->BytesPerPixel;
    Uint32 value = 0;
    for (int i = surface->format->BytesPerPixel; i-- > 0;)
        value = value << 8 | at[i];
    return value;
}

void write_pixel(SDL_Surface* surface, int x, int y, Uint32 value)
{
    Uint8* at = static_cast<Uint8*>(surface->pixels) + y * surface->pitch +
                x * surface->format->BytesPerPixel;
    for (int i = 0; i < surface->format->BytesPerPixel; i++, value >>= 8)
        at[i] = Uint8(value);
}

// A value that differs between neighbours in both directions and uses every
// byte of the pixel, masked to the pixel's size.
Uint32 page_value(int x, int y, int bits)
{
    Uint32 value = Uint32(x) * 2654435761u ^ Uint32(y) * 40503u ^ 0x5a5a5a5au;
    return bits == 32 ? value : value & ((1u << bits) - 1);
}

}  // namespace

TEST(ScreenScalePage, EachPixelBecomesASquareInPlaceAndNothingElseIsWritten)
{
    for (const ScaleCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.scale << "x at " << c.left
                                        << "," << c.top << " on " << c.display_w << "x"
                                        << c.display_h);
        SDL_Surface* page = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, c.bits, 0, 0, 0, 0);
        SDL_Surface* display =
            SDL_CreateRGBSurface(SDL_SWSURFACE, c.display_w, c.display_h, c.bits, 0, 0, 0, 0);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(display, nullptr);
        const Uint32 sentinel = page_value(7777, 7777, c.bits) ^ 1;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                write_pixel(page, x, y, page_value(x, y, c.bits));
        for (int y = 0; y < c.display_h; y++)
            for (int x = 0; x < c.display_w; x++)
                write_pixel(display, x, y, sentinel);

        screen_scale_page(page, display, c.scale, c.left, c.top);

        int wrong = 0;
        for (int y = 0; y < c.display_h && wrong < 5; y++)
            for (int x = 0; x < c.display_w && wrong < 5; x++) {
                const int px = x - c.left, py = y - c.top;
                const bool inside = px >= 0 && py >= 0 && px < 320 * c.scale && py < 240 * c.scale;
                const Uint32 want = inside ? page_value(px / c.scale, py / c.scale, c.bits) : sentinel;
                const Uint32 got = read_pixel(display, x, y);
                if (got != want) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << ", not " << want;
                    wrong++;
                }
            }
        SDL_FreeSurface(page);
        SDL_FreeSurface(display);
    }
}
