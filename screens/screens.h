#pragma once
// What each screen draws, one frame at a time, over the background, and the
// texts it writes (assets/texts.h).

#include "assets/texts.h"

void drawMainMenu();
void drawDifficultySelect();
void drawAbout();
void drawPlay();
void drawResults();
// Draws the sound toggle and starts or stops the music to match the setting.
void drawSoundToggle();
