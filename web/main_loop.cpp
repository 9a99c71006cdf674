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
#include "web/data_files.h"
#include "web/drawn_state.h"

#include <emscripten/emscripten.h>

namespace {

// Whether the last frame drawn would be drawn the same again: until an
// event, or a change the clock's tick or a start-up step (the music, a
// picture) makes to the state it was drawn from.
bool stillFrame = false;
// How often a still screen looks at the queue: soon enough that the pointer
// lights a button at once, to the eye.
constexpr int stillLookMs = 50;
bool lookingSlowly = false;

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
    if (drawnStateChanged())
        stillFrame = false;
    if (!redrawPending || stillFrame) {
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
    al_clear_to_color(al_map_rgb(0, 0, 0));
    drawFrame();
    stillFrame = !drawnStateChanged();
}

}  // namespace

void mainLoop() {
    // Does not return: main's stack is given up and the browser calls
    // onRefresh from its animation frames.
    emscripten_set_main_loop(onRefresh, 0, 1);
}
