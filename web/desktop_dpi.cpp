#include "app/window_scale.h"

// The canvas keeps the game's size: the page scales it to the browser
// window and the device's pixels itself (page.js).
double desktopDpi() { return standardDpi; }
