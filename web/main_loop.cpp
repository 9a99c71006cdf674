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

#include "app/globals.h"
#include "app/shell.h"
#include "web/data_files.h"

#include <emscripten/emscripten.h>

namespace {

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
        if (!handleEvent(event)) {
            emscripten_cancel_main_loop();
            return;
        }
    }
    if (redrawPending) {
        redrawPending = false;
        al_clear_to_color(al_map_rgb(0, 0, 0));
        drawFrame();
    }
}

}  // namespace

void mainLoop() {
    // Does not return: main's stack is given up and the browser calls
    // onRefresh from its animation frames.
    emscripten_set_main_loop(onRefresh, 0, 1);
}
