// The browser edition's font (web/glyph_font.cpp, from the glyphs in
// web/fonts/badabb.glyphs) against the desktop's, Allegro's TTF addon with
// FreeType reading data/fonts/badabb.ttf: every text the game writes, in
// every colour it writes in, the same pixels at the same places; and a
// missing or damaged glyph file is no font at all, as a damaged TTF is.

#include "screens/screens.h"
#include "web/glyph_font.h"

#include <gtest/gtest.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// loadGlyphFont() is given a TTF's name; glyphFileOf() turns that into the name of the file
// holding the glyphs.
const std::string glyphFont = std::string(MORVADEL_SOURCE_DIR) + "/web/fonts/badabb.ttf";
const std::string ttfFont = std::string(MORVADEL_DATA_DIR) + "/fonts/badabb.ttf";

// Memory bitmaps need no display, so the tests draw without a window. The standard file interface
// makes Allegro read the font paths from disk, whatever interface was set on this thread before.
class GlyphFont : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_ttf_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        al_set_standard_file_interface();
    }
};

std::vector<std::uint8_t> pixelsOf(ALLEGRO_BITMAP* bitmap) {
    const int width = al_get_bitmap_width(bitmap);
    const int height = al_get_bitmap_height(bitmap);
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    // Fixes the byte order to red, green, blue, alpha whatever format the bitmap has. Rows are
    // copied singly because the pitch may exceed width * 4 or be negative.
    ALLEGRO_LOCKED_REGION* region = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[std::size_t(y) * std::size_t(width) * 4],
                    static_cast<const char*>(region->data) + std::ptrdiff_t(y) * region->pitch, std::size_t(width) * 4);
    al_unlock_bitmap(bitmap);
    return pixels;
}

// TEXT centred on x as the screens write it, over a backdrop of stripes in
// every shade the text could blend with.
std::vector<std::uint8_t> drawn(const ALLEGRO_FONT* font, ALLEGRO_COLOR colour, const char* text) {
    ALLEGRO_BITMAP* target = al_create_bitmap(384, 64);
    al_set_target_bitmap(target);
    // The casts wrap, so red climbs through the even shades three times across the width and blue
    // starts again at x = 256. At x = 200, y = 10 the pixel is (144, 40, 55).
    for (int x = 0; x < 384; ++x)
        for (int y = 0; y < 64; ++y)
            al_put_pixel(x, y, al_map_rgb((unsigned char)(x * 2), (unsigned char)(y * 4), (unsigned char)(255 - x)));
    al_draw_text(font, colour, 192.0f, 4.0f, ALLEGRO_ALIGN_CENTRE, text);
    std::vector<std::uint8_t> pixels = pixelsOf(target);
    al_set_target_bitmap(nullptr);
    al_destroy_bitmap(target);
    return pixels;
}

// Loads both fonts at size 50 and takes the TTF addon's results as the expected ones, first for
// whole texts, then for single glyphs and the line metrics.
TEST_F(GlyphFont, WritesEveryTextOfTheGameAsTheTtfAddonDoes) {
    ALLEGRO_FONT* ttf = al_load_ttf_font(ttfFont.c_str(), 50, 0);
    ALLEGRO_FONT* glyphs = loadGlyphFont(glyphFont.c_str(), 50, 0);
    ASSERT_NE(ttf, nullptr);
    ASSERT_NE(glyphs, nullptr) << "no font from " << glyphFileOf(glyphFont);
    // The labels, the mark, every figure and clocks as the play and results
    // screens write them; "T" kerns against the letter after it.
    std::vector<std::string> texts(std::begin(fontTexts), std::end(fontTexts));
    texts.insert(texts.end(), {"0:00", "0:15", "10:05", "99:59", "17", "To", "Te"});
    const ALLEGRO_COLOR colours[] = {al_map_rgb(0, 0, 0), al_map_rgb(255, 50, 0), al_map_rgb(255, 0, 0),
                                     al_map_rgb(255, 255, 255)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Texts are centred by their width, so a wrong width would also shift the pixels compared
        // next.
        EXPECT_EQ(al_get_text_width(glyphs, text.c_str()), al_get_text_width(ttf, text.c_str()));
        // The vectors are compared inside EXPECT_TRUE so that a failure prints a short message,
        // not two dumps of 98,304 bytes.
        for (const ALLEGRO_COLOR& colour : colours)
            EXPECT_TRUE(drawn(glyphs, colour, text.c_str()) == drawn(ttf, colour, text.c_str())) << "pixels differ";
    }
    for (const char* text : fontTexts)
        for (const char* c = text; *c; ++c) {
            // Each character's bounding box: x, y, width and height.
            int ours[4] = {}, theirs[4] = {};
            EXPECT_TRUE(al_get_glyph_dimensions(glyphs, *c, &ours[0], &ours[1], &ours[2], &ours[3]));
            al_get_glyph_dimensions(ttf, *c, &theirs[0], &theirs[1], &theirs[2], &theirs[3]);
            EXPECT_TRUE(std::equal(std::begin(ours), std::end(ours), std::begin(theirs))) << "glyph '" << *c << "'";
        }
    EXPECT_EQ(al_get_font_line_height(glyphs), al_get_font_line_height(ttf));
    EXPECT_EQ(al_get_font_ascent(glyphs), al_get_font_ascent(ttf));
    EXPECT_EQ(al_get_font_descent(glyphs), al_get_font_descent(ttf));
    al_destroy_font(glyphs);
    al_destroy_font(ttf);
}

// A file that cannot be opened gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One way to spoil a glyph file. apply gets its own copy of the intact bytes and returns what to
// write, where an empty result means no file at all; size is the font size then asked for.
struct Damage {
    const char* name;
    std::function<std::string(std::string)> apply;
    int size;
};

std::ostream& operator<<(std::ostream& os, const Damage& d) { return os << d.name; }

// Where a chunk's data starts in a PNG file.
std::size_t chunkData(const std::string& png, const char* type) {
    // A PNG chunk is a four-byte length, a four-byte type, then the data: a type found at 37 has
    // its data at 41.
    return png.find(type) + 4;
}

// Each entry spoils one thing, and no checksum is recomputed afterwards. The last leaves the bytes
// intact and asks for size 49 instead of 50.
const Damage damages[] = {
    {"missing", [](std::string) { return std::string(); }, 50},
    {"cut to half its length", [](std::string b) { return b.substr(0, b.size() / 2); }, 50},
    {"a metric changed", [](std::string b) {
         // The searched label is nine characters long, so this hits the first character of the
         // value behind it. Flipping the lowest bit turns one digit into another, 2 into 3 or 9
         // into 8, so the text still reads as a number.
         b[b.find("glyph 84 ") + 9] ^= 1;
         return b;
     }, 50},
    {"image data inverted", [](std::string b) {
         // Inverts 64 bytes, starting 16 into the data so that the compressed stream's header
         // stays intact.
         for (std::size_t i = chunkData(b, "IDAT") + 16; i < chunkData(b, "IDAT") + 80; ++i)
             b[i] = char(~b[i]);
         return b;
     }, 50},
    {"no metrics", [](std::string b) {
         const std::size_t at = b.find("tEXt");
         // The type becomes zEXt. Its lower-case first letter still marks the chunk as ancillary,
         // one that a PNG decoder may skip if it does not know it.
         b[at] = 'z';
         return b;
     }, 50},
    {"another size", [](std::string b) { return b; }, 49},
};

class DamagedGlyphs : public GlyphFont, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedGlyphs, AreNoFont) {
    // mkdtemp() writes the unique name over the X's, so this must be a writable array.
    char folder[] = "/tmp/morvadel-glyphs.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string font = std::string(folder) + "/badabb.ttf";
    const std::string damaged = GetParam().apply(contents(glyphFileOf(glyphFont)));
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the font is loaded.
    if (!damaged.empty())
        std::ofstream(glyphFileOf(font), std::ios::binary) << damaged;
    ALLEGRO_FONT* loaded = loadGlyphFont(font.c_str(), GetParam().size, 0);
    // EXPECT rather than ASSERT, so a failure still reaches the clean-up below.
    EXPECT_EQ(loaded, nullptr);
    if (loaded)
        al_destroy_font(loaded);
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Every, DamagedGlyphs, ::testing::ValuesIn(damages));

}  // namespace
