// The browser's main loop: the page calls it once per display refresh, and it
// returns to the browser in between. The game's timers keep their own pace
// (Allegro counts their ticks from the elapsed time on every look at the
// queue), so the clock runs as on the desktop; only the frames are paced by
// the display, at most one per refresh.

#include "app/globals.h"
#include "app/shell.h"

#include <emscripten/emscripten.h>

namespace {

void onRefresh() {
    ALLEGRO_EVENT event;
    while (al_get_next_event(eventQueue, &event)) {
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
