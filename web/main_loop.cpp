// The browser's main loop: the page calls it once per display refresh, and it
// returns to the browser in between. The game's timers keep their own pace
// (Allegro counts their ticks from the elapsed time on every look at the
// queue), so the clock runs as on the desktop; only the frames are paced by
// the display, at most one per refresh.
//
// Start-up's steps run here, a few each refresh, those whose files have come
// in: the first frame, the main menu, once the steps it needs have run, and
// no event is handled before it. The rest of the data arrives after the
// menu; a press waits, with every event after it, until the screens it can
// lead to have their pictures, so that no screen is ever drawn with one
// missing, and the page shows it waits. A file that proves missing or
// damaged ends the game as it would have at start-up.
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

EM_JS(void, tellPageFirstFrame, (), { Module['morvadelFirstFrame'](); });
EM_JS(void, tellPagePressWaits, (int waits), {
    if (Module['morvadelPressWaits'])
        Module['morvadelPressWaits'](waits !== 0);
});

namespace {

// Whether the last frame drawn would be drawn the same again: until an
// event, or a change the clock's tick or a start-up step (the music, a
// picture) makes to the state it was drawn from.
bool stillFrame = false;
// How often a still screen looks at the queue: soon enough that the pointer
// lights a button at once, to the eye.
constexpr int stillLookMs = 50;
bool lookingSlowly = false;
bool firstFrameDrawn = false;
bool pressWaiting = false;

void showPressWaiting(bool waits) {
    if (waits != pressWaiting)
        tellPagePressWaits(waits ? 1 : 0);
    pressWaiting = waits;
}

void end() {
    showPressWaiting(false);
    emscripten_cancel_main_loop();
    shutdown();
}

// Start-up's steps still to run keep the loop on every refresh, where they
// run a few at a time.
void lookSlowlyWhileStill() {
    if (stillFrame && !lookingSlowly && !loadStepsWaiting()) {
        lookingSlowly = true;
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, stillLookMs);
    }
}

void draw() {
    if (lookingSlowly) {
        lookingSlowly = false;
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
    }
    redrawPending = false;
    al_clear_to_color(al_map_rgb(0, 0, 0));
    drawFrame();
    stillFrame = !drawnStateChanged();
    if (!firstFrameDrawn) {
        firstFrameDrawn = true;
        tellPageFirstFrame();
    }
}

void onRefresh() {
    if (!runArrivedLoadSteps())
        return end();
    if (menuStepsWaiting())
        return;
    ALLEGRO_EVENT event;
    bool held = false;
    while (al_peek_next_event(eventQueue, &event)) {
        if (event.type == ALLEGRO_EVENT_MOUSE_BUTTON_DOWN && pressMustWait()) {
            held = true;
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
    showPressWaiting(held);
    if (drawnStateChanged())
        stillFrame = false;
    if (!redrawPending || stillFrame)
        return lookSlowlyWhileStill();
    draw();
}

}  // namespace

void mainLoop() {
    // Does not return: main's stack is given up and the browser calls
    // onRefresh from its animation frames.
    emscripten_set_main_loop(onRefresh, 0, 1);
}
