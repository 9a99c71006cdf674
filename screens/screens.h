#pragma once
// What each screen draws, one frame at a time, over the background.

void drawMainMenu();
void drawDifficultySelect();
void drawAbout();
void drawPlay();
void drawResults();
// Draws the sound toggle and starts or stops the music to match the setting.
void drawSoundToggle();

// Everything the screens write in the font: the results' two labels, the
// mark of a penalty, and the figures and colon of every count and clock.
inline constexpr const char* errorsLabel = "Total de Erros:";
inline constexpr const char* timeLabel = "Tempo Total:";
inline constexpr const char* penaltyMark = "+5s";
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
