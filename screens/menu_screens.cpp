#include "app/globals.h"
#include "assets/sprite_store.h"
#include "screens/screens.h"

namespace {

// A two-state button is a pair of images sharing a stem; the NoFocus one
// carries the hover flag and the Focus one replaces it while lit.
void drawButton(const char* noFocus, const char* focus) {
    drawSprite(lookupSprite(noFocus).isFocused() ? focus : noFocus);
}

}  // namespace

void drawMainMenu() {
    drawSprite("logo");
    drawButton("startNoFocus", "startFocus");
    drawButton("aboutNoFocus", "aboutFocus");
    drawSoundToggle();
}

void drawDifficultySelect() {
    drawSprite("selectDifficulty");
    drawButton("easyNoFocus", "easyFocus");
    drawButton("mediumNoFocus", "mediumFocus");
    drawButton("hardNoFocus", "hardFocus");
    drawButton("insaneNoFocus", "insaneFocus");
    drawSprite("back");
    drawSoundToggle();
}

void drawAbout() {
    drawSprite("aboutInfo");
    drawSprite("back");
}

void drawSoundToggle() {
    if (soundEnabled) {
        drawSprite("soundOn");
        // Where the music arrives after the first menu (runLoadSteps), the
        // first frame after it starts it.
        if (!musicPlaying && music) {
            al_play_sample(music, 1.0f, 0.0f, 1.0f, ALLEGRO_PLAYMODE_LOOP, &musicId);
            musicPlaying = true;
        }
    } else {
        drawSprite("soundOff");
        if (musicPlaying) {
            al_stop_sample(&musicId);
            musicPlaying = false;
        }
    }
}
