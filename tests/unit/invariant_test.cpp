// What the game asserts rather than hopes: a slip that would otherwise draw
// nothing or read past a table stops the program at once. The builds that
// run the tests keep these assertions.

#include "app/globals.h"
#include "assets/layout.h"
#include "assets/sprite_store.h"
#include "screens/screens.h"

#include <gtest/gtest.h>

namespace {

TEST(StatedInvariants, ImageNamesAreThoseStartUpLoads) {
    for (const Placement& place : layout)
        EXPECT_EQ(isImageName(place.name), place.name != std::string_view(playPictures)) << place.name;
    for (const char* picture : {"image0", "image1", "image2", "image3"})
        EXPECT_TRUE(isImageName(picture)) << picture;
    for (const char* stranger : {"", "nowhere", "image4", "image", "image00", "Back", "backX", "startFocusX"})
        EXPECT_FALSE(isImageName(stranger)) << stranger;
}

struct Slip {
    const char* what;
    void (*commit)();
    const char* complaint;
};

const Slip slips[] = {
    {"a misspelt image", [] { drawSprite("startNoFocs"); }, "start-up never loads"},
    {"the none card on the play screen",
     [] {
         game.start(0);
         currentCard = Card();
         fadeMode = NoFade;
         drawPlay();
     },
     "has no picture"},
    {"a fade mode out of its three values",
     [] {
         currentCard = game.start(0);
         fadeMode = FadeMode(2);
         drawPlay();
     },
     "fade mode"},
};

TEST(StatedInvariants, ASlipStopsTheProgramWithItsReason) {
    // The game's media library runs threads of its own once started: a fresh
    // process for every slip.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const Slip& slip : slips)
        EXPECT_DEATH(slip.commit(), slip.complaint) << slip.what;
}

}  // namespace
