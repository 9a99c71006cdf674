/*
 * Copies the globals that a frame depends on into one value and compares it with the copy kept
 * from the previous call. The main loop calls this before drawing, to catch changes made by events
 * or load steps, and again after drawFrame, to catch what drawing itself changed, such as a fade's
 * step. Each call replaces the kept copy, so an extra call between those two would swallow a
 * change.
 */
#include "web/drawn_state.h"

#include "app/globals.h"
#include "assets/sprite_store.h"

#include <vector>

namespace {

struct DrawnState {
    Screen screen;
    FadeMode fadeMode;
    int fadeFrame;
    bool openingPhase;
    bool lastAnswerCorrect;
    int card;
    int front;
    int seconds;
    unsigned errors;
    bool over;
    bool soundEnabled;
    bool musicPlaying;
    const void* music;
    const void* font;
    // One flag per stored sprite; vectors of different length are unequal, so a sprite added
    // unfocused still counts as a change.
    std::vector<bool> focus;

    bool operator==(const DrawnState& other) const {
        return screen == other.screen && fadeMode == other.fadeMode && fadeFrame == other.fadeFrame &&
               openingPhase == other.openingPhase && lastAnswerCorrect == other.lastAnswerCorrect &&
               card == other.card && front == other.front && seconds == other.seconds &&
               errors == other.errors && over == other.over && soundEnabled == other.soundEnabled &&
               musicPlaying == other.musicPlaying && music == other.music && font == other.font &&
               focus == other.focus;
    }
};

DrawnState drawnState() {
    // Filled by position: the order must match the struct's, and a new field also needs its own
    // test in operator==.
    DrawnState state{screen,
                     fadeMode,
                     fadeFrame,
                     openingPhase,
                     lastAnswerCorrect,
                     currentCard.get(),
                     game.front().get(),
                     game.score().seconds(),
                     game.score().errors(),
                     game.isOver(),
                     soundEnabled,
                     musicPlaying,
                     music,
                     font,
                     {}};
    // A start-up step that loads a picture adds to the store.
    state.focus.reserve(spriteStore.size());
    for (const auto& entry : spriteStore)
        state.focus.push_back(entry.second.isFocused());
    return state;
}

DrawnState lastLook;

}  // namespace

bool drawnStateChanged() {
    DrawnState now = drawnState();
    const bool changed = !(now == lastLook);
    lastLook = std::move(now);
    return changed;
}

bool isTick(const ALLEGRO_EVENT& event) {
    // The type is tested first because event.timer is meaningful only for timer events.
    return event.type == ALLEGRO_EVENT_TIMER && (event.timer.source == drawTimer || event.timer.source == playTimer);
}
