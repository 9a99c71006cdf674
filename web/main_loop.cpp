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

#include "app/globals.h"
#include "app/shell.h"
#include "web/data_files.h"

#include <emscripten/emscripten.h>

EM_JS(void, tellPageFirstFrame, (), { Module['morvadelFirstFrame'](); });
EM_JS(void, tellPagePressWaits, (int waits), {
    if (Module['morvadelPressWaits'])
        Module['morvadelPressWaits'](waits !== 0);
});

namespace {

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
        if (!handleEvent(event)) {
            emscripten_cancel_main_loop();
            return;
        }
    }
    showPressWaiting(held);
    if (redrawPending) {
        redrawPending = false;
        al_clear_to_color(al_map_rgb(0, 0, 0));
        drawFrame();
        if (!firstFrameDrawn) {
            firstFrameDrawn = true;
            tellPageFirstFrame();
        }
    }
}

}  // namespace

void mainLoop() {
    // Does not return: main's stack is given up and the browser calls
    // onRefresh from its animation frames.
    emscripten_set_main_loop(onRefresh, 0, 1);
}
