#pragma once
// The game's pixels on a screen scaled above 100 %. The game draws, places
// and tests everything in its 384 x 512 pixels; there the window is larger by
// the desktop's scale, as every other program's is, each frame is drawn at
// the game's size into frameBitmap, then scaled onto the window, and the
// pointer is mapped back. At 100 % nothing of this runs: frames are drawn
// onto the window itself.
//
// The scale is the exact one, dots per inch over 96: 576 x 768 at 150 %, as
// large as the desktop draws everything else. It is sharp: a window pixel
// shows the one game pixel under its centre, so the pictures' hard edges and
// colours stay as drawn, and at 200 % every game pixel is simply four.

#include <allegro5/allegro.h>

// The dots per inch of a desktop at 100 %.
constexpr double standardDpi = 96;

// The dots per inch the desktop asks programs to draw at, for the screen the
// window opens on; standardDpi where it asks nothing. Each platform has its
// own: Xft.dpi on X11 (x11/), the monitor's DPI on Windows (windows/); the
// page (web/) fits its canvas to the browser window itself.
double desktopDpi();

struct WindowSize {
    int width = 0;
    int height = 0;
};
// The game's size scaled by DPI / 96 when that is above 1, else the game's.
WindowSize windowSizeFor(double dpi);

// Makes frameBitmap where the window is larger than the game; false when
// the window cannot hold it.
bool createFrameBitmap();

// The game pixel (of FRAME along that axis) shown at window pixel P of a
// window SIZE pixels long: the one whose scaled area holds P's centre, the
// later one where that centre falls on the line between two.
int framePixel(int p, int size, int frame);
// Where a pointer at window pixel (x, y) is, in the game's pixels.
int gameX(int x);
int gameY(int y);

// Shows the frame drawn: flips the window, after scaling frameBitmap onto
// it where there is one (drawing goes on into frameBitmap).
void showFrame();
