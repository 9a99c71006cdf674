#include "assets/ttf_loader.h"

#include "assets/file_bytes.h"
#include "assets/texts.h"

#include <allegro5/allegro_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

namespace {

// The face at SIZE as Allegro sets it: pixels of height, or of the real
// dimension for a size below zero.
void setSize(FT_Face face, int size) {
    if (size > 0) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        return;
    }
    FT_Size_RequestRec request = {FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long(-size) * 64, 0, 0};
    FT_Request_Size(face, &request);
}

// Whether the glyph Allegro would render for C has an outline, and one that
// fits a page: its width as FreeType's renderer sizes the bitmap, the
// hinted outline's box rounded out to whole pixels.
bool drawable(FT_Face face, char c) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(c))), FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    const auto pixelsOut = [](FT_Pos low, FT_Pos high) {
        return (high + 63) / 64 - (low >= 0 ? low / 64 : (low - 63) / 64);
    };
    const long width = pixelsOut(box.xMin, box.xMax);
    return box.xMax > box.xMin && box.yMax > box.yMin && width <= ttfGlyphWidthLimit;
}

bool outlinesDrawEveryCharacter(const std::vector<unsigned char>& font, int size) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool draws = FT_New_Memory_Face(library, font.data(), FT_Long(font.size()), 0, &face) == 0;
    if (draws) {
        setSize(face, size);
        draws = drawsEveryCharacter([face](char c) { return drawable(face, c); });
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return draws;
}

}  // namespace

ALLEGRO_FONT* loadTtf(const char* filename, int size, int flags) {
    ALLEGRO_FILE* file = al_fopen(filename, "rb");
    if (!file)
        return nullptr;
    const std::vector<unsigned char> font = fileBytes(file, ttfFileLimit);
    al_fclose(file);
    if (font.empty() || !outlinesDrawEveryCharacter(font, size))
        return nullptr;
    return al_load_ttf_font(filename, size, flags);
}

bool useTtfLoader() { return al_register_font_loader(".ttf", loadTtf); }
