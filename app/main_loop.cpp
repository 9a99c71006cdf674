#include "app/globals.h"
#include "app/shell.h"

void mainLoop() {
    ALLEGRO_EVENT event;
    for (;;) {
        al_wait_for_event(eventQueue, &event);
        if (!handleEvent(event))
            return;
        // Input comes first: ticks that pile up behind events make one frame.
        if (redrawPending && al_is_event_queue_empty(eventQueue)) {
            redrawPending = false;
            al_clear_to_color(al_map_rgb(0, 0, 0));
            drawFrame();
        }
    }
}
