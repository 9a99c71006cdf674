// The hover test of a sprite: which pointer positions light a button.

#include "assets/sprite.h"

#include <gtest/gtest.h>

#include <allegro5/allegro.h>

#include <string>
#include <vector>

namespace {

// Memory bitmaps: the sizes are real Allegro bitmaps', with no display.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(al_init());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        button = al_create_bitmap(100, 40);
        ASSERT_NE(button, nullptr);
    }
    void TearDown() override { al_destroy_bitmap(button); }

    ALLEGRO_BITMAP* button = nullptr;
};

struct Point {
    int x, y;
    bool lit;
};

// A sprite answers from its top left corner to one pixel past its bitmap's
// size, both ends included; one pixel further on any side is off it. Each
// move decides afresh, whether the sprite was lit before or not.
TEST_F(SpriteTest, IsLitFromItsCornerToOnePixelPastItsSizeWhereverThePointerWasBefore) {
    struct Case {
        const char* what;
        Sprite sprite;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {"a 100x40 button at (50,300)",
         Sprite(50, 300, button),
         {// corners
          {50, 300, true}, {150, 300, true}, {50, 340, true}, {150, 340, true},
          // edge midpoints and the middle
          {50, 320, true}, {150, 320, true}, {100, 300, true}, {100, 340, true}, {100, 320, true},
          // just off each edge
          {49, 300, false}, {151, 300, false}, {50, 299, false}, {50, 341, false},
          {49, 320, false}, {151, 320, false}, {100, 299, false}, {100, 341, false},
          // just off each corner, diagonally
          {49, 299, false}, {151, 299, false}, {49, 341, false}, {151, 341, false},
          // far away
          {0, 0, false}, {383, 511, false}, {-100, -100, false}}},
        {"no bitmap at (10,20): its point alone",
         Sprite(10, 20, nullptr),
         {{10, 20, true}, {11, 20, false}, {9, 20, false}, {10, 21, false}, {10, 19, false}, {11, 21, false}}},
        // What the store hands out for a name it never loaded.
        {"the empty sprite: the origin alone", Sprite(), {{0, 0, true}, {1, 0, false}, {0, 1, false}, {-1, -1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.sprite.isFocused()) << "a new sprite is lit";
        for (const Point& point : c.points) {
            SCOPED_TRACE("(" + std::to_string(point.x) + "," + std::to_string(point.y) + ")");
            for (bool litBefore : {false, true}) {
                Sprite sprite = c.sprite;
                sprite.updateFocus(sprite.getX() - (litBefore ? 0 : 1), sprite.getY());
                ASSERT_EQ(sprite.isFocused(), litBefore);
                sprite.updateFocus(point.x, point.y);
                EXPECT_EQ(sprite.isFocused(), point.lit) << (litBefore ? "after a lit position" : "after an unlit one");
            }
        }
    }
}

}  // namespace
