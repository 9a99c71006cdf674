#include "app/globals.h"
#include "app/input.h"
#include "assets/sprite_store.h"

#include <cassert>
#include <cstddef>
#include <string_view>

namespace {

struct Names {
    const char* const* first;
    const char* const* last;
    const char* const* begin() const { return first; }
    const char* const* end() const { return last; }
};

template <std::size_t N>
Names names(const char* const (&list)[N]) {
    return {list, list + N};
}

// The buttons each screen tests, in the order a press tests them.
Names buttonsOf(Screen s) {
    static const char* const mainMenu[] = {"startNoFocus", "aboutNoFocus", "soundOn"};
    static const char* const difficultySelect[] = {"easyNoFocus",   "mediumNoFocus", "hardNoFocus",
                                                   "insaneNoFocus", "back",          "soundOn"};
    static const char* const backOnly[] = {"back"};
    switch (s) {
    case MainMenu: return names(mainMenu);
    case DifficultySelect: return names(difficultySelect);
    case About:
    case Results: return names(backOnly);
    case Play: break;
    }
    return {nullptr, nullptr};
}

// A misspelt button would light nothing and take no press, unnoticed.
Sprite& button(const char* name) {
    assert(isImageName(name) && "a button that start-up never loads");
    return lookupSprite(name);
}

void updateHover(int x, int y) {
    for (const char* name : buttonsOf(screen))
        button(name).updateFocus(x, y);
}

// The first lit button of the current screen, or nullptr.
const char* pressedButton() {
    for (const char* name : buttonsOf(screen))
        if (button(name).isFocused())
            return name;
    return nullptr;
}

bool is(const char* button, const char* name) {
    return button && std::string_view(button) == name;
}

// The game clock counts from the press that starts the game: the opening
// lasts two whole seconds and every second on the clock is one of play.
// A tick already queued from before the restart belongs to no game second.
void restartGameClock() {
    al_stop_timer(playTimer);
    gameClockStartedAt = al_get_time();
    al_start_timer(playTimer);
}

void startGame(int difficulty) {
    currentCard = game.start(difficulty);
    restartGameClock();
    changeScreen(Play);
}

void pressOnDifficultySelect(const char* button) {
    // Preset for the play screen on every press; only a level button leads there.
    lastAnswerCorrect = true;
    openingPhase = true;
    fadeMode = FirstPictureFade;
    fadeFrame = 0;
    static const char* const levels[] = {"easyNoFocus", "mediumNoFocus", "hardNoFocus", "insaneNoFocus"};
    for (int level = 0; level < 4; ++level)
        if (is(button, levels[level]))
            return startGame(level);
    if (is(button, "back"))
        changeScreen(MainMenu);
    else if (is(button, "soundOn"))
        soundEnabled = !soundEnabled;
}

}  // namespace

void onMouseMove(int x, int y) {
    pointerSeen = true;
    pointerX = x;
    pointerY = y;
    updateHover(x, y);
}

void onMouseLeave() {
    pointerSeen = false;
    for (auto& entry : spriteStore)
        entry.second.clearFocus();
}

void onMouseDown() {
    const char* button = pressedButton();
    switch (screen) {
    case MainMenu:
        if (is(button, "startNoFocus"))
            changeScreen(DifficultySelect);
        else if (is(button, "aboutNoFocus"))
            changeScreen(About);
        else if (is(button, "soundOn"))
            soundEnabled = !soundEnabled;
        break;
    case DifficultySelect:
        pressOnDifficultySelect(button);
        break;
    case About:
        if (button)
            changeScreen(MainMenu);
        break;
    case Results:
        if (button)
            changeScreen(DifficultySelect);
        break;
    case Play:
        break;
    }
}

void changeScreen(Screen next) {
    screen = next;
    if (pointerSeen)
        updateHover(pointerX, pointerY);
}
