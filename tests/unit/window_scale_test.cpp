// The window's size at a desktop's scale, and which game pixel each window
// pixel shows (and the pointer over it stands on).

#include "app/window_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(WindowScale, TheWindowIsTheGamesSizeTimesTheDesktopsScaleAbove100Percent) {
    struct Case {
        double dpi;
        int width, height;
    };
    for (const Case& c : {Case{72, 384, 512}, Case{96, 384, 512}, Case{120, 480, 640}, Case{144, 576, 768},
                          Case{168, 672, 896}, Case{192, 768, 1024}, Case{288, 1152, 1536}, Case{100, 400, 533}}) {
        const WindowSize size = windowSizeFor(c.dpi);
        EXPECT_EQ(size.width, c.width) << c.dpi << " dpi";
        EXPECT_EQ(size.height, c.height) << c.dpi << " dpi";
    }
}

// Sharp and even: game pixels follow each other across the window, each
// shown by the whole number of window pixels just below or above the scale,
// the first and the last at the window's edges; unscaled, each is itself.
TEST(WindowScale, EachGamePixelIsShownByAsManyWindowPixelsAsTheScaleRoundedUpOrDown) {
    for (const int frame : {384, 512}) {
        for (const int size : {frame, frame * 5 / 4, frame * 3 / 2, frame * 7 / 4, frame * 2, frame * 3}) {
            const double scale = double(size) / frame;
            std::vector<int> shown(std::size_t(frame), 0);
            int previous = 0;
            for (int p = 0; p < size; ++p) {
                const int pixel = framePixel(p, size, frame);
                ASSERT_GE(pixel, previous) << "window pixel " << p << " of " << size;
                ASSERT_LE(pixel, previous + 1) << "window pixel " << p << " of " << size;
                ASSERT_LT(pixel, frame);
                ++shown[std::size_t(pixel)];
                previous = pixel;
            }
            for (int pixel = 0; pixel < frame; ++pixel) {
                EXPECT_GE(shown[std::size_t(pixel)], int(std::floor(scale))) << pixel << " at " << size;
                EXPECT_LE(shown[std::size_t(pixel)], int(std::ceil(scale))) << pixel << " at " << size;
            }
            // A pointer held outside the window is outside the game too.
            EXPECT_LT(framePixel(-1, size, frame), 0);
            EXPECT_GE(framePixel(size, size, frame), frame);
        }
    }
    // On the line between two game pixels the later one shows.
    EXPECT_EQ(framePixel(1, 576, 384), 1);
    EXPECT_EQ(framePixel(0, 576, 384), 0);
    EXPECT_EQ(framePixel(2, 576, 384), 1);
}

}  // namespace
