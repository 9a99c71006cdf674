/*
 * Draws one frame of the results, labels and figures from one copy of the score, then the back
 * button.
 */
#include "app/globals.h"
#include "assets/sprite_store.h"
#include "assets/texts.h"
#include "screens/screens.h"

#include <cstdio>

namespace {

void drawCentred(const TextRow& row, const char* text) {
    // The x passed is the text's middle, so a row of any width stays centred.
    al_draw_text(font, allegroColour(row.colour), displayWidth / 2.0f, float(row.y), ALLEGRO_ALIGN_CENTRE, text);
}

}  // namespace

void drawResults() {
    const Score score = game.score();
    char text[32];
    drawCentred(resultsErrorsLabel, errorsLabel);
    drawCentred(resultsTimeLabel, timeLabel);
    std::snprintf(text, sizeof text, "%u", score.errors());
    drawCentred(resultsErrors, text);
    drawCentred(resultsTime, clockText(score.seconds()).text);
    drawSprite("back");
}
