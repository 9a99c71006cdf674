/*
 * A function-local static runs start-up on the first call; later calls, even after a failure,
 * return the remembered result.
 */
#include "bench/game_startup.h"

#include "app/globals.h"
#include "app/shell.h"

#include <cstdlib>

bool gameReady() {
    static const bool ok = [] {
        initialise();
        if (startupFailed)
            return false;
        al_stop_timer(drawTimer);
        al_stop_timer(playTimer);
        soundEnabled = false;
        std::atexit(shutdown);
        return true;
    }();
    return ok;
}
