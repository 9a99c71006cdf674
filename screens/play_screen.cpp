#include "app/globals.h"
#include "app/input.h"
#include "assets/sprite_store.h"
#include "assets/texts.h"
#include "screens/screens.h"

#include <cassert>
#include <cstdio>
#include <iterator>

namespace {

constexpr int openingSeconds = 2;
constexpr int transitionFrames = 10;

// Every new card arrives over ten tinted frames and one empty frame, so even
// a repeated picture is seen to arrive. The first card of a game comes in
// from a near-white tint, every later one towards full colour.
void drawPicture() {
    const int card = currentCard.get();
    assert(card >= 0 && card < int(std::size(pictureNames)) && "the card on screen has no picture");
    assert((fadeMode == NoFade || fadeMode == FirstPictureFade || fadeMode == NextPictureFade) &&
           "a fade mode the play screen does not know");
    const char* name = pictureNames[card];
    if (fadeMode == NoFade) {
        drawSprite(name);
        return;
    }
    const int f = ++fadeFrame;
    if (f > transitionFrames) {
        fadeMode = NoFade;
        fadeFrame = 0;
        return;
    }
    // f runs from 1 to 10 here, so the tint's components stay within a byte.
    const auto shade = static_cast<unsigned char>(fadeMode == FirstPictureFade ? 255 - f : 245 + f);
    const auto alpha = static_cast<unsigned char>(f);
    const Sprite& sprite = lookupSprite(name);
    al_draw_tinted_bitmap(sprite.getBitmap(), al_map_rgba(shade, shade, shade, alpha),
                          float(sprite.getX()), float(sprite.getY()), 0);
}

void drawText(const TextPlace& place, const char* text) {
    al_draw_text(font, allegroColour(place.colour), float(place.x), float(place.y), ALLEGRO_ALIGN_CENTRE, text);
}

void drawQuestion() {
    drawSprite("gameQuestion");
    drawSprite("noYes");
}

void drawRunning(int seconds) {
    drawSprite("noYes");
    char text[32];
    std::snprintf(text, sizeof text, "%u", game.score().errors());
    drawText(playErrors, text);
    drawText(playClock, clockText(seconds).text);
}

// The first card stands alone for two seconds; then the clock restarts and
// the first card to judge comes in. A frame that arrives late still ends it.
void endOpening() {
    game.resetScore();
    currentCard = game.front();
    fadeMode = NextPictureFade;
    openingPhase = false;
}

}  // namespace

void drawPlay() {
    if (game.isOver()) {
        game.abandon();
        changeScreen(Results);
        return;
    }
    const int seconds = game.score().seconds();
    drawPicture();
    if (openingPhase && seconds >= openingSeconds) {
        endOpening();
        drawQuestion();
    } else if (seconds <= openingSeconds) {
        if (!openingPhase)
            drawQuestion();
    } else {
        drawRunning(seconds);
    }
    if (!lastAnswerCorrect)
        drawText(playPenalty, penaltyMark);
}
