// The glyph renderer: block pictures drawn from cached glyph coverage hold
// exactly the bytes that SDL_ttf's own line pictures, blitted one by one, give
// (bench/compose_check checks the same on long texts at all four depths), on
// texts that reach the corners of SDL_ttf's layout, and still when the cache
// has had to let glyphs go and take them back; a line's rows are written whole,
// whatever the picture's memory held before.
#include "support/line_pictures.h"
#include "support/text_files.h"
#include "view/view_support.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<uint16_t> shown_text;

void keep_text(const TextBlock*, const uint16_t* text)
{
    shown_text.assign(text, text + std::char_traits<char16_t>::length(
                                       reinterpret_cast<const char16_t*>(text)) + 1);
}

// text as UTF-16LE with its byte-order mark, so that every unit reaches the
// view as it is.
std::string utf16le(const std::u16string& text)
{
    std::string bytes = "\xff\xfe";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

class GlyphTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        font_close(font);
        font = open_test_font("DejaVuSans.ttf", 14);  // kerned, proportional
        ASSERT_NE(font, nullptr);
        block_built_hook = keep_text;
    }

    // Builds every block of text, renders its lines in the given order (top
    // down, or bottom up) and counts the blocks whose picture differs from the
    // per-line blits; blocks counts those compared.
    int differing_blocks(const std::u16string& text, bool bottom_up, int* blocks)
    {
        TempFile file(utf16le(text));
        Document* document = document_open(file.path.c_str(), ENCODING_DETECT);
        EXPECT_NE(document, nullptr);
        if (document == nullptr)
            return -1;
        int differing = 0;
        *blocks = 0;
        while (TextBlock* block = build_text_block(document, DIRECTION_FORWARD)) {
            // A picture's memory may come back from a block freed before:
            // rendering has to write every pixel of a line's rows.
            memset(block->surface->pixels, 0xA5,
                   static_cast<size_t>(block->surface->h) * block->surface->pitch);
            const int height = TTF_FontHeight(font);
            for (int i = 0; i < block->surface->h / height; i++) {
                const int line = bottom_up ? block->surface->h / height - 1 - i : i;
                block_render_rows(block, line * height, line * height + 1, -1);
            }
            SDL_Surface* expected = blit_lines(shown_text, block->surface);
            differing += !same_pixels(expected, block->surface);
            ++*blocks;
            SDL_FreeSurface(expected);
            block_free(block);
        }
        document_close(document);
        return differing;
    }
};

TEST_F(GlyphTest, EdgeTextsGiveSdlTtfsPixels)
{
    for (int bpp : {16, 32}) {
        SDL_FreeSurface(ScreenSurface);
        ScreenSurface = make_surface(320, 240, bpp);
        for (const EdgeText& edge : edge_texts()) {
            std::u16string text;
            for (int i = 0; i < 4; i++)
                text += edge.text;
            int blocks = 0;
            EXPECT_EQ(differing_blocks(text, false, &blocks), 0) << edge.name << " at " << bpp;
            EXPECT_GT(blocks, 0) << edge.name;
        }
    }
}

// The pixel checks catch a change of layout only where the edge texts reach
// it; a new SDL_ttf asks for its layout to be read again (line_pictures.h).
TEST(GlyphLayout, LinkedSdlTtfIsTheOneLaidOutAs)
{
    const SDL_version* linked = TTF_Linked_Version();
    const int version[3] = {linked->major, linked->minor, linked->patch};
    EXPECT_TRUE(std::equal(version, version + 3, LAID_OUT_AS_SDL_TTF))
        << "linked SDL_ttf " << version[0] << "." << version[1] << "." << version[2]
        << ", glyph layout follows " << LAID_OUT_AS_SDL_TTF[0] << "." << LAID_OUT_AS_SDL_TTF[1]
        << "." << LAID_OUT_AS_SDL_TTF[2];
}

// Far more characters than the cache holds, drawn twice: glyphs let go come
// back with the same coverage, and the lines drawn meanwhile are untouched.
TEST_F(GlyphTest, GlyphsLetGoComeBackTheSame)
{
    std::u16string text;
    for (char16_t unit = 0x100; unit < 0x500; unit++)  // Latin, Greek, Cyrillic
        if (TTF_GlyphIsProvided(font, unit) != 0) {
            text += unit;
            text += unit % 9 == 0 ? u" " : u"";
        }
    ASSERT_GT(text.size(), 700u);
    text += u"\n" + text;
    for (bool bottom_up : {false, true}) {
        int blocks = 0;
        EXPECT_EQ(differing_blocks(text, bottom_up, &blocks), 0) << bottom_up;
        EXPECT_GT(blocks, 0);
    }
    EXPECT_GT(glyph_cache_bytes(), 0u);
}

}  // namespace
