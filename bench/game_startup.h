#pragma once
// One start-up for a whole benchmark run, the game's own, from data.dat
// beside the executable. The timers are stopped so that no event piles up
// unread, and the music stays off so that its mixing thread is not billed to
// what is measured. False when start-up failed.
bool gameReady();
