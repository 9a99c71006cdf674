#include "app/globals.h"
#include "assets/sprite_store.h"
#include "screens/screen_files.h"
#include "screens/screens.h"

#include <cstddef>

namespace {

// A button's lit image stands in for it while its own area is lit (the
// hover flag is the unlit image's).
template <std::size_t count>
void drawImages(const MenuImage (&images)[count]) {
    for (const MenuImage& image : images)
        drawSprite(image.lit && lookupSprite(image.name).isFocused() ? image.lit : image.name);
}

}  // namespace

void drawMainMenu() {
    drawImages(mainMenuImages);
    drawSoundToggle();
}

void drawDifficultySelect() {
    drawImages(difficultyImages);
    drawSoundToggle();
}

void drawAbout() { drawImages(aboutImages); }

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
