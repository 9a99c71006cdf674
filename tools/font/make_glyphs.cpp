// Renders the game's font as the desktop draws it, for the browser edition:
// every glyph of the texts the game writes, as Allegro's TTF addon (with
// FreeType) rasterises it at the game's size, side by side in one PNG image,
// and the metrics the addon places them by (offsets, advances, kerning) in a
// text chunk of the same file. web/glyph_font.cpp draws text from it.
//
//   make_glyphs FONT.ttf SIZE OUT.glyphs
//
// Each glyph keeps the two transparent pixels around it that the addon's
// glyph cache keeps, so that both draw the same pixels the same way.

#define ALLEGRO_UNSTABLE
#include "screens/screens.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int border = 2;

struct Placed {
    int codepoint;
    ALLEGRO_GLYPH glyph;
    int x;  // the glyph's left edge in the image, border excluded
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "make_glyphs: %s\n", why.c_str());
    std::exit(1);
}

std::set<int> drawnCharacters() {
    std::set<int> characters;
    for (const char* text : fontTexts)
        for (const char* c = text; *c; ++c)
            characters.insert(static_cast<unsigned char>(*c));
    return characters;
}

// Coverage, as the addon's cache holds it: white with the coverage as
// alpha, premultiplied.
std::vector<png_byte> coverage(const std::vector<Placed>& placed, int width, int height) {
    std::vector<png_byte> pixels(std::size_t(width) * std::size_t(height) * 2, 0);
    for (std::size_t i = 0; i < pixels.size(); i += 2)
        pixels[i] = 255;
    for (const Placed& p : placed) {
        const ALLEGRO_GLYPH& g = p.glyph;
        if (!g.bitmap)
            continue;
        ALLEGRO_LOCKED_REGION* region =
            al_lock_bitmap_region(g.bitmap, g.x, g.y, g.w, g.h, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
        if (!region)
            fail("cannot read the glyph cache");
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const auto* rgba = static_cast<const unsigned char*>(region->data) + y * region->pitch + x * 4;
                if (rgba[0] != rgba[3] || rgba[1] != rgba[3] || rgba[2] != rgba[3])
                    fail("a glyph that is not white");
                pixels[(std::size_t(y + border) * std::size_t(width) + std::size_t(p.x + x)) * 2 + 1] = rgba[3];
            }
        al_unlock_bitmap(g.bitmap);
    }
    return pixels;
}

std::string metrics(const ALLEGRO_FONT* font, int size, const std::vector<Placed>& placed) {
    std::ostringstream out;
    out << "size " << size << "\nheight " << al_get_font_line_height(font) << "\nascent " << al_get_font_ascent(font)
        << "\ndescent " << al_get_font_descent(font) << "\n";
    // glyph CODEPOINT X Y W H OFFSET_X OFFSET_Y ADVANCE, X and Y in the image
    for (const Placed& p : placed)
        out << "glyph " << p.codepoint << " " << p.x << " " << border << " " << p.glyph.w << " " << p.glyph.h << " "
            << p.glyph.offset_x << " " << p.glyph.offset_y << " " << p.glyph.advance << "\n";
    for (const Placed& a : placed)
        for (const Placed& b : placed) {
            const int kerning = al_get_glyph_advance(font, a.codepoint, b.codepoint) -
                                al_get_glyph_advance(font, a.codepoint, ALLEGRO_NO_KERNING);
            if (kerning != 0)
                out << "kerning " << a.codepoint << " " << b.codepoint << " " << kerning << "\n";
        }
    return out.str();
}

void writePng(const char* path, const std::vector<png_byte>& pixels, int width, int height, const std::string& text) {
    FILE* file = std::fopen(path, "wb");
    if (!file)
        fail(std::string("cannot write ") + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        fail("libpng could not write the image");
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>("glyphs");
    chunk.text = const_cast<char*>(text.c_str());
    png_set_text(png, info, &chunk, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + std::size_t(y) * std::size_t(width) * 2);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        fail("usage: make_glyphs FONT.ttf SIZE OUT.glyphs");
    const int size = std::atoi(argv[2]);
    if (!al_init() || !al_init_font_addon() || !al_init_ttf_addon())
        fail("cannot start Allegro");
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    // As the game loads it: size in pixels, no flags.
    ALLEGRO_FONT* font = al_load_ttf_font(argv[1], size, 0);
    if (!font)
        fail(std::string("cannot read ") + argv[1]);
    std::vector<Placed> placed;
    int width = 0;
    int height = 0;
    for (int codepoint : drawnCharacters()) {
        Placed p{codepoint, {}, width + border};
        if (!al_get_glyph(font, -1, codepoint, &p.glyph))
            fail("no glyph for " + std::to_string(codepoint));
        // A glyph with nothing to draw (a space) has its offsets only here.
        int boxWidth = 0, boxHeight = 0;
        al_get_glyph_dimensions(font, codepoint, &p.glyph.offset_x, &p.glyph.offset_y, &boxWidth, &boxHeight);
        if (!p.glyph.bitmap)
            p.glyph.w = p.glyph.h = 0;
        placed.push_back(p);
        width += p.glyph.w + 2 * border;
        height = std::max(height, p.glyph.h + 2 * border);
    }
    writePng(argv[3], coverage(placed, width, height), width, height, metrics(font, size, placed));
    al_destroy_font(font);
    return 0;
}
