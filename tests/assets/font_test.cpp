// The game's font carries only the glyphs the game writes with it: every
// character of every text it draws must be there, under the face's own name.

#include "assets/texts.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>
#include <string>

namespace {

class GameFont : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        ASSERT_EQ(FT_New_Face(library, MORVADEL_DATA_DIR "/fonts/badabb.ttf", 0, &face), 0);
    }
    void TearDown() override {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

TEST_F(GameFont, HasAGlyphForEveryCharacterTheGameDraws) {
    std::set<char> characters;
    for (const char* text : fontTexts)
        for (const char* c = text; *c; ++c) {
            characters.insert(*c);
            EXPECT_NE(FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(*c))), 0u)
                << "no glyph for '" << *c << "' of \"" << text << "\"";
        }
    // Nothing else: one glyph per drawn character, and the undefined glyph.
    EXPECT_EQ(face->num_glyphs, FT_Long(characters.size() + 1));
    EXPECT_EQ(FT_Get_Char_Index(face, 'x'), 0u);
    EXPECT_STREQ(face->family_name, "eurofurence classic");
    EXPECT_TRUE(FT_HAS_KERNING(face));
}

}  // namespace
