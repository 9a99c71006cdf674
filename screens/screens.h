#pragma once
// What each screen draws, one frame at a time, over the background.

void drawMainMenu();
void drawDifficultySelect();
void drawAbout();
void drawPlay();
void drawResults();
// Draws the sound toggle and starts or stops the music to match the setting.
void drawSoundToggle();
