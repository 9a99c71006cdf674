#pragma once
// The main menu and what its start button opens, as a player's pointer meets
// them in a game window of any size: a point of the game's 384 x 512 pixels
// is where the window shows it, scaled to the window's size.

#include "support/x_display.h"

#include <functional>

struct MenuVisit {
    Image menu;        // still, the pointer over no button
    Image lit;         // the pointer on the start button, lit up
    Image difficulty;  // what a click there opened, still
};

// Empty images from the first that did not come (the game ENDED, or the
// screen did not change or did not settle in time).
MenuVisit visitMenus(GameWindow& window, const std::function<bool()>& ended);

// The window pixel that shows game pixel (x, y).
int windowX(const GameWindow& window, int x);
int windowY(const GameWindow& window, int y);
