#include "assets/ttf_loader.h"

#include "assets/file_bytes.h"

#include "screens/screens.h"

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

// The width of the glyph Allegro would render for C, as FreeType's renderer
// sizes its bitmap: the hinted outline's box, rounded out to whole pixels.
// Zero where there is no outline to render.
long glyphWidth(FT_Face face, char c) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(c))), FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return 0;
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    return ((box.xMax + 63) / 64) - (box.xMin >= 0 ? box.xMin / 64 : (box.xMin - 63) / 64);
}

bool everyGlyphFitsAPage(const std::vector<unsigned char>& font, int size) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool fits = FT_New_Memory_Face(library, font.data(), FT_Long(font.size()), 0, &face) == 0;
    if (fits) {
        setSize(face, size);
        for (const char* text : fontTexts)
            for (const char* c = text; fits && *c; ++c)
                fits = glyphWidth(face, *c) <= ttfGlyphWidthLimit;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return fits;
}

}  // namespace

ALLEGRO_FONT* loadTtf(const char* filename, int size, int flags) {
    ALLEGRO_FILE* file = al_fopen(filename, "rb");
    if (!file)
        return nullptr;
    const std::vector<unsigned char> font = fileBytes(file, ttfFileLimit);
    al_fclose(file);
    if (font.empty() || !everyGlyphFitsAPage(font, size))
        return nullptr;
    return al_load_ttf_font(filename, size, flags);
}

bool useTtfLoader() { return al_register_font_loader(".ttf", loadTtf); }
