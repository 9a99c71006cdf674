/*
 * Writes the game's error count and time as centred lines beneath their labels, then draws the
 * back sprite.
 */
#include "app/globals.h"
#include "assets/sprite_store.h"
#include "screens/screens.h"

#include <cstdio>

namespace {

// `y` is the top of the text, not its baseline.
void drawCentred(ALLEGRO_COLOR colour, int y, const char* text) {
    al_draw_text(font, colour, displayWidth / 2.0f, float(y), ALLEGRO_ALIGN_CENTRE, text);
}

}  // namespace

void drawResults() {
    const ALLEGRO_COLOR label = al_map_rgb(0, 0, 0);
    const ALLEGRO_COLOR value = al_map_rgb(255, 50, 0);
    const Score score = game.score();
    char text[32];
    drawCentred(label, 256, errorsLabel);
    drawCentred(label, 64, timeLabel);
    std::snprintf(text, sizeof text, "%u", score.errors());
    drawCentred(value, 320, text);
    // Minutes do not roll over into hours: 65 seconds gives 1:05, 3600 gives 60:00.
    std::snprintf(text, sizeof text, "%d:%02d", score.seconds() / 60, score.seconds() % 60);
    drawCentred(value, 128, text);
    drawSprite("back");
}
