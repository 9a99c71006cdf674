// The browser's main loop: the page calls it once per display refresh, and it
// returns to the browser in between. The game's timers keep their own pace
// (Allegro counts their ticks from the elapsed time on every look at the
// queue), so the clock runs as on the desktop; only the frames are paced by
// the display, at most one per refresh.
//
// The main menu is drawn before the rest of the data has arrived: each
// refresh first runs the start-up steps whose files came in since, and a
// press waits, with every event after it, until all of them have run, so that
// no screen is ever drawn with a picture missing. A file that proves missing
// or damaged ends the game as it would have at start-up.
//
// A frame that left the game's state as it found it would be drawn again the
// same until something else changes that state: an event other than a frame
// tick, or a state that the clock's tick or a start-up step changed. Until
// then the canvas keeps the last frame, and the loop looks at the queue a few
// times a second instead of on every refresh: the browser then has no
// animation frame to prepare, and a phone's battery is spared while the
// screen stays still.

#include "app/globals.h"
#include "app/shell.h"
#include "assets/sprite_store.h"
#include "web/data_files.h"

#include <emscripten/emscripten.h>

#include <vector>

namespace {

// Everything drawFrame reads or writes but the pictures themselves, which
// never change once loaded: whether a frame changed the state is whether it
// changed this.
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
    state.focus.reserve(spriteStore.size());
    for (const auto& entry : spriteStore)
        state.focus.push_back(entry.second.isFocused());
    return state;
}

// Whether the last frame drawn would be drawn the same again, and the state
// it left: a start-up step that loads the music or a picture changes that.
bool stillFrame = false;
DrawnState shown;
// How often a still screen looks at the queue: soon enough that the pointer
// lights a button at once, to the eye.
constexpr int stillLookMs = 50;
bool lookingSlowly = false;

bool isTick(const ALLEGRO_EVENT& event) {
    return event.type == ALLEGRO_EVENT_TIMER && (event.timer.source == drawTimer || event.timer.source == playTimer);
}

void end() {
    emscripten_cancel_main_loop();
    shutdown();
}

void onRefresh() {
    if (!runArrivedLoadSteps())
        return end();
    ALLEGRO_EVENT event;
    while (al_peek_next_event(eventQueue, &event)) {
        if (event.type == ALLEGRO_EVENT_MOUSE_BUTTON_DOWN && loadStepsWaiting()) {
            redrawPending = true;
            break;
        }
        al_drop_next_event(eventQueue);
        if (!isTick(event))
            stillFrame = false;
        if (!handleEvent(event)) {
            emscripten_cancel_main_loop();
            return;
        }
    }
    if (!redrawPending || (stillFrame && drawnState() == shown)) {
        if (stillFrame && !lookingSlowly) {
            lookingSlowly = true;
            emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, stillLookMs);
        }
        return;
    }
    if (lookingSlowly) {
        lookingSlowly = false;
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
    }
    redrawPending = false;
    const DrawnState before = drawnState();
    al_clear_to_color(al_map_rgb(0, 0, 0));
    drawFrame();
    shown = drawnState();
    stillFrame = shown == before;
}

}  // namespace

void mainLoop() {
    // Does not return: main's stack is given up and the browser calls
    // onRefresh from its animation frames.
    emscripten_set_main_loop(onRefresh, 0, 1);
}
