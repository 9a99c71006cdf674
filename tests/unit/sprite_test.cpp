// The hover test of a sprite: which pointer positions light a button.

#include "assets/sprite.h"

#include <gtest/gtest.h>

#include <allegro5/allegro.h>

#include <string>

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

std::string at(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

TEST_F(SpriteTest, ANewSpriteReportsItsPlaceAndItsBitmapsSizeAndIsNotLit) {
    const Sprite sprite(50, 300, button);
    EXPECT_FALSE(sprite.isFocused());
    EXPECT_EQ(sprite.getX(), 50);
    EXPECT_EQ(sprite.getY(), 300);
    EXPECT_EQ(sprite.getWidth(), 100);
    EXPECT_EQ(sprite.getHeight(), 40);
    EXPECT_EQ(sprite.getBitmap(), button);
}

// A 100x40 button at (50,300) answers from x 50 to 150 and y 300 to 340,
// both ends included; one pixel further on any side is off it.
TEST_F(SpriteTest, EveryEdgeIsInsideAndOnePixelBeyondIsOutside) {
    struct Row {
        int x, y;
        bool lit;
    };
    const Row rows[] = {
        // corners
        {50, 300, true}, {150, 300, true}, {50, 340, true}, {150, 340, true},
        // edge midpoints and the middle
        {50, 320, true}, {150, 320, true}, {100, 300, true}, {100, 340, true}, {100, 320, true},
        // just off each edge
        {49, 300, false}, {151, 300, false}, {50, 299, false}, {50, 341, false},
        {49, 320, false}, {151, 320, false}, {100, 299, false}, {100, 341, false},
        // just off each corner, diagonally
        {49, 299, false}, {151, 299, false}, {49, 341, false}, {151, 341, false},
        // far away
        {0, 0, false}, {383, 511, false}, {-100, -100, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(at(row.x, row.y));
        // From lit and from unlit: each move decides afresh.
        for (bool litBefore : {false, true}) {
            Sprite sprite(50, 300, button);
            sprite.updateFocus(litBefore ? 100 : 0, litBefore ? 320 : 0);
            ASSERT_EQ(sprite.isFocused(), litBefore);
            sprite.updateFocus(row.x, row.y);
            EXPECT_EQ(sprite.isFocused(), row.lit) << (litBefore ? "after a lit position" : "after an unlit one");
        }
    }
}

TEST_F(SpriteTest, ALaterPositionOffTheButtonClearsItsLight) {
    Sprite sprite(132, 380, button);
    sprite.updateFocus(140, 390);
    EXPECT_TRUE(sprite.isFocused());
    sprite.updateFocus(140, 390);
    EXPECT_TRUE(sprite.isFocused()) << "staying on it keeps it lit";
    sprite.updateFocus(131, 390);
    EXPECT_FALSE(sprite.isFocused());
    sprite.updateFocus(232, 420);
    EXPECT_TRUE(sprite.isFocused());
    sprite.updateFocus(233, 420);
    EXPECT_FALSE(sprite.isFocused());
}

// Without a bitmap a sprite is 0x0 and answers at its own point only.
TEST_F(SpriteTest, ASpriteWithoutBitmapIsLitOnlyAtItsPoint) {
    Sprite sprite(10, 20, nullptr);
    EXPECT_EQ(sprite.getWidth(), 0);
    EXPECT_EQ(sprite.getHeight(), 0);
    EXPECT_EQ(sprite.getBitmap(), nullptr);
    struct Row {
        int x, y;
        bool lit;
    };
    const Row rows[] = {{10, 20, true}, {11, 20, false}, {9, 20, false}, {10, 21, false}, {10, 19, false}, {11, 21, false}};
    for (const Row& row : rows) {
        sprite.updateFocus(row.x, row.y);
        EXPECT_EQ(sprite.isFocused(), row.lit) << at(row.x, row.y);
    }
}

// What the store hands out for a name it never loaded.
TEST_F(SpriteTest, TheEmptySpriteIsAnUnlitPointAtTheOrigin) {
    Sprite sprite;
    EXPECT_FALSE(sprite.isFocused());
    EXPECT_EQ(sprite.getX(), 0);
    EXPECT_EQ(sprite.getY(), 0);
    EXPECT_EQ(sprite.getWidth(), 0);
    EXPECT_EQ(sprite.getHeight(), 0);
    EXPECT_EQ(sprite.getBitmap(), nullptr);
    sprite.updateFocus(1, 0);
    EXPECT_FALSE(sprite.isFocused());
    sprite.updateFocus(0, 0);
    EXPECT_TRUE(sprite.isFocused());
}

}  // namespace
