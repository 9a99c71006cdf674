#pragma once
// What the mouse, the keyboard and the game clock do.

#include "app/globals.h"

void onMouseMove(int x, int y);
// The pointer went out of the window: nothing is under it any more.
void onMouseLeave();
void onMouseDown();
void onKeyDown(int keycode);
void onKeyUp(int keycode);
void onClockTick();
void onAnswer(bool yes);

// Every change of screen goes through here, so the new screen's buttons
// light up as the pointer stands now, not as an earlier visit left them.
void changeScreen(Screen next);
