#pragma once
// The files of the data each screen reads, and the screens a press on one
// leads to: the browser's page fetches a screen's files before a press may
// lead there, and its site build names the first screen's in the page.

#include "app/globals.h"

#include <string>
#include <vector>

// The images a menu screen draws over the background, in their order: an
// image alone, or a button whose lit image stands in for it while lit.
struct MenuImage {
    const char* name;
    const char* lit;
};

inline constexpr MenuImage mainMenuImages[] = {
    {"logo", nullptr},
    {"startNoFocus", "startFocus"},
    {"aboutNoFocus", "aboutFocus"},
};
inline constexpr MenuImage difficultyImages[] = {
    {"selectDifficulty", nullptr},
    {"easyNoFocus", "easyFocus"},
    {"mediumNoFocus", "mediumFocus"},
    {"hardNoFocus", "hardFocus"},
    {"insaneNoFocus", "insaneFocus"},
    {"back", nullptr},
};
inline constexpr MenuImage aboutImages[] = {
    {"aboutInfo", nullptr},
    {"back", nullptr},
};

// The files S draws from, the background's first, each once.
std::vector<std::string> filesOf(Screen s);

// The screens a press on S can lead to (a key only answers in play, or
// leaves for the main menu).
std::vector<Screen> nextScreens(Screen s);
