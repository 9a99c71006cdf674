#include "app/globals.h"
#include "app/input.h"

void onKeyDown(int keycode) {
    if (screen != Play)
        return;
    // No answer before the first card to judge is on screen, and none for a
    // card that no longer exists once the last one has been judged.
    if (openingPhase || game.isOver())
        return;
    if (keycode == ALLEGRO_KEY_LEFT)
        onAnswer(false);
    else if (keycode == ALLEGRO_KEY_RIGHT)
        onAnswer(true);
}

void onAnswer(bool yes) {
    lastAnswerCorrect = game.answer(yes);
    currentCard = game.front();
    openingPhase = false;
    fadeMode = NextPictureFade;
    fadeFrame = 0;
}

void onKeyUp(int keycode) {
    if (keycode != ALLEGRO_KEY_ESCAPE)
        return;
    if (!game.isOver())
        game.abandon();
    changeScreen(MainMenu);
}

void onClockTick() {
    if (!game.isOver())
        game.tick();
}
