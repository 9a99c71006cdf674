// What the game asserts rather than hopes: a slip that would otherwise draw
// nothing or read past a table stops the program at once. The builds that
// run the tests keep these assertions.

#include "app/globals.h"
#include "assets/layout.h"
#include "assets/sprite_store.h"
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace {

// What the drawing code may name is what start-up can load from the
// archive: the catalogued files and the play pictures. Every place of the
// layout must be one of them (or the pictures' shared place), or start-up
// would load, and the screens draw, an image that has no file.
TEST(StatedInvariants, ImageNamesAreTheCataloguedImagesAndThePictures) {
    std::set<std::string> loadable(std::begin(pictureNames), std::end(pictureNames));
    for (const auto& [name, path] : imageCatalogue)
        loadable.insert(name);
    std::set<std::string> candidates = loadable;
    for (const Placement& place : layout)
        candidates.insert(place.name);
    for (const char* stranger : {"", "nowhere", "image4", "image", "image00", "Back", "backX", "startFocusX"})
        candidates.insert(stranger);

    std::set<std::string> accepted;
    for (const std::string& name : candidates)
        if (isImageName(name))
            accepted.insert(name);
    EXPECT_EQ(accepted, loadable);
    for (const Placement& place : layout)
        EXPECT_TRUE(loadable.count(place.name) || place.name == std::string_view(playPictures)) << place.name;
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
