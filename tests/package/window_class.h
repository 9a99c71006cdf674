#pragma once
// The class a window gives the window manager (WM_CLASS): docks and task
// bars match it against the desktop entry to group a window under its
// launcher.

#include "support/x_display.h"

#include <string>

struct WindowClass {
    std::string instance;  // res_name
    std::string name;      // res_class
};

// Empty names when the window has no class.
WindowClass windowClassOf(const XConnection& x, XWindowId window);
