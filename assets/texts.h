#pragma once
// Everything the screens write in the font, where and in which colour. The
// screens draw from these tables, the font readers refuse a font that cannot
// draw them, and the tests compose what a screen should show from them.

#include <allegro5/allegro.h>

#include <cstdio>

struct TextColour {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

inline ALLEGRO_COLOR allegroColour(const TextColour& colour) {
    return al_map_rgb(colour.red, colour.green, colour.blue);
}

// A text centred on X, its top at Y.
struct TextPlace {
    int x;
    int y;
    TextColour colour;
};

// A text centred across the window, its top at Y.
struct TextRow {
    int y;
    TextColour colour;
};

inline constexpr const char* errorsLabel = "Total de Erros:";
inline constexpr const char* timeLabel = "Tempo Total:";
inline constexpr const char* penaltyMark = "+5s";

// The play screen's top line, left to right: the error count, the clock and
// the penalty mark.
inline constexpr TextPlace playErrors{64, 0, {255, 0, 0}};
inline constexpr TextPlace playClock{277, 0, {255, 255, 255}};
inline constexpr TextPlace playPenalty{352, 0, {255, 50, 0}};

// The results screen, top to bottom.
inline constexpr TextRow resultsTimeLabel{64, {0, 0, 0}};
inline constexpr TextRow resultsTime{128, {255, 50, 0}};
inline constexpr TextRow resultsErrorsLabel{256, {0, 0, 0}};
inline constexpr TextRow resultsErrors{320, {255, 50, 0}};

// A clock as the screens write it: minutes, a colon and two-digit seconds
// ("10:05"). In a buffer of its own, so that drawing a frame allocates
// nothing.
struct ClockText {
    char text[32];
};

inline ClockText clockText(int seconds) {
    ClockText clock;
    std::snprintf(clock.text, sizeof clock.text, "%d:%02d", seconds / 60, seconds % 60);
    return clock;
}

// Everything the screens write in the font: the results' two labels, the
// mark of a penalty, and the figures and colon of every count and clock.
inline constexpr const char* fontTexts[] = {errorsLabel, timeLabel, penaltyMark, "0123456789:"};

// Whether DRAWS holds for every character the screens write but the space,
// which has nothing to draw: a font for which it does not is damaged, as
// surely as a missing one, since a text would vanish unnoticed.
template <typename Draws>
bool drawsEveryCharacter(Draws draws) {
    for (const char* text : fontTexts)
        for (const char* c = text; *c; ++c)
            if (*c != ' ' && !draws(*c))
                return false;
    return true;
}
