#pragma once
// What the game's frames are drawn from, for the page's main loop
// (web/main_loop.cpp), which draws no frame that would be the same as the
// last one. The floor under the page's first frame (bench/web/floor.cpp) has
// its own.

#include <allegro5/allegro.h>

// Takes a look at the state drawFrame reads and writes, but the pictures
// themselves, which never change once loaded; true if it differs from the
// last look.
bool drawnStateChanged();
// Whether EVENT is one of the timers' ticks, which change the state only
// through what they count (and so through what drawnStateChanged sees).
bool isTick(const ALLEGRO_EVENT& event);
