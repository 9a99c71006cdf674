// The floor under the page's first frame: what any page showing this game
// must do before it draws, and no more. It installs Allegro and the add-ons
// the game installs, creates the game's display and then draws cleared
// frames in the page's own main loop (web/main_loop.cpp), with no data to
// download or read: a frame once, then again after each event. It is linked as the game is (morvadel_web_page in
// web/CMakeLists.txt); bench/web/bench.mjs measures the two side by side.

#include "app/globals.h"
#include "app/shell.h"
#include "web/data_files.h"
#include "web/drawn_state.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_font.h>

#include <cstdio>
#include <cstdlib>

// The two pieces of the game's state that the main loop reads.
ALLEGRO_EVENT_QUEUE* eventQueue = nullptr;
bool redrawPending = true;

namespace {

ALLEGRO_TIMER* frames = nullptr;
ALLEGRO_DISPLAY* window = nullptr;

bool fail(const char* what) {
    std::fprintf(stderr, "floor: %s\n", what);
    return false;
}

// In the order the game's start-up takes them.
bool start() {
    if (!al_install_system(ALLEGRO_VERSION_INT, std::atexit) || !al_install_keyboard() || !al_install_mouse())
        return fail("cannot install Allegro");
    if (!(frames = al_create_timer(1.0 / 120)))
        return fail("cannot create the timer");
    al_set_new_window_title("Morvadel");
    if (!(window = al_create_display(displayWidth, displayHeight)))
        return fail("cannot create the display");
    // The page reads the game's font, music and pictures through readers of
    // its own (web/data_files.cpp), which need no add-on beyond these.
    al_init_font_addon();
    if (!al_install_audio() || !al_reserve_samples(1))
        return fail("cannot initialise the add-ons");
    if (!(eventQueue = al_create_event_queue()))
        return fail("cannot create the event queue");
    al_register_event_source(eventQueue, al_get_display_event_source(window));
    al_register_event_source(eventQueue, al_get_timer_event_source(frames));
    al_register_event_source(eventQueue, al_get_keyboard_event_source());
    al_register_event_source(eventQueue, al_get_mouse_event_source());
    al_start_timer(frames);
    return true;
}

}  // namespace

// The floor has no data to wait for, and its cleared frame never changes:
// it is drawn again only after an event, as the game's still screens are.
bool runArrivedLoadSteps() { return true; }
bool drawnStateChanged() { return false; }
bool isTick(const ALLEGRO_EVENT& event) { return event.type == ALLEGRO_EVENT_TIMER && event.timer.source == frames; }
bool loadStepsWaiting() { return false; }
bool menuStepsWaiting() { return false; }
bool pressMustWait() { return false; }
void shutdown() {}

bool handleEvent(const ALLEGRO_EVENT& event) {
    if (event.type == ALLEGRO_EVENT_DISPLAY_CLOSE)
        return false;
    if (event.type == ALLEGRO_EVENT_TIMER)
        redrawPending = true;
    return true;
}

// The main loop has cleared the frame already.
void drawFrame() {
    al_flip_display();
}

int main() {
    if (!start())
        return 1;
    mainLoop();
    return 0;
}
