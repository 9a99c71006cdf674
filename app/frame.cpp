/*
 * Turns Allegro events into calls to the input handlers and draws the frame of the current screen.
 * A tick of drawTimer only sets redrawPending; mainLoop calls drawFrame later, once the queue is
 * empty, so no drawing happens while an event is handled.
 */
#include "app/globals.h"
#include "app/input.h"
#include "app/shell.h"
#include "app/window_scale.h"
#include "assets/sprite_store.h"
#include "screens/screens.h"

bool handleEvent(const ALLEGRO_EVENT& event) {
    switch (event.type) {
    case ALLEGRO_EVENT_TIMER:
        // A playTimer tick still queued from before the clock's restart is dropped by its
        // timestamp: after a restart at 12.5, one stamped 12.3 counts for nothing.
        if (event.timer.source == drawTimer)
            redrawPending = true;
        else if (event.timer.source == playTimer && event.timer.timestamp >= gameClockStartedAt)
            onClockTick();
        break;
    case ALLEGRO_EVENT_DISPLAY_CLOSE:
        return false;
    case ALLEGRO_EVENT_MOUSE_AXES:
        onMouseMove(gameX(event.mouse.x), gameY(event.mouse.y));
        break;
    case ALLEGRO_EVENT_MOUSE_LEAVE_DISPLAY:
        onMouseLeave();
        break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
        onMouseDown();
        break;
    case ALLEGRO_EVENT_KEY_DOWN:
        onKeyDown(event.keyboard.keycode);
        break;
    case ALLEGRO_EVENT_KEY_UP:
        onKeyUp(event.keyboard.keycode);
        break;
    default:
        break;
    }
    return true;
}

void drawFrame() {
    drawSprite("background");
    switch (screen) {
    case MainMenu: drawMainMenu(); break;
    case DifficultySelect: drawDifficultySelect(); break;
    case Play: drawPlay(); break;
    case About: drawAbout(); break;
    case Results: drawResults(); break;
    }
    showFrame();
}
