#pragma once
// Where every image sits on the display, in the order start-up loads them.
// Start-up, the tests that compose what a screen should show, and the art
// generator, which sizes the buttons around these places, all read this one
// table.

#include <cassert>
#include <string_view>

// The display's size in the game's pixels, which every edition draws at.
constexpr int displayWidth = 384;
constexpr int displayHeight = 512;

struct Placement {
    const char* name;
    int x;
    int y;
};

// The four play pictures share one place and load together, under this name.
constexpr const char* playPictures = "pictures";

constexpr Placement layout[] = {
    {"background", 0, 0},
    {"logo", 0, 0},
    {"icon", 0, 0},
    {"startNoFocus", 50, 300},
    {"startFocus", 45, 297},
    {"aboutNoFocus", 132, 380},
    {"aboutFocus", 127, 377},
    {"soundOn", 340, 480},
    {"soundOff", 340, 480},
    {"easyNoFocus", 143, 167},
    {"easyFocus", 138, 163},
    {"mediumNoFocus", 131, 245},
    {"mediumFocus", 124, 238},
    {"hardNoFocus", 132, 324},
    {"hardFocus", 125, 319},
    {"insaneNoFocus", 124, 406},
    {"insaneFocus", 117, 400},
    {playPictures, 65, 160},
    {"aboutInfo", 0, 0},
    {"gameQuestion", 0, 0},
    {"selectDifficulty", 0, 0},
    {"noYes", 0, 439},
    {"back", 5, 470},
};

constexpr Placement placementOf(std::string_view name) {
    for (const Placement& place : layout)
        if (name == place.name)
            return place;
    assert(false && "an image without a place");
    return {nullptr, 0, 0};
}
