// Asks a window to close as a window manager's close button does
// (WM_DELETE_WINDOW), the way the tests ask the game's window, for a script
// that drives the game from outside a test program (tools/release-check.sh).
//
//   request_close WINDOW     (the window's id, as xdotool prints it)

#include "support/x_display.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: request_close WINDOW\n";
        return 2;
    }
    char* end = nullptr;
    const XWindowId window = std::strtoul(argv[1], &end, 0);
    if (*end != '\0' || window == 0) {
        std::cerr << "request_close: no window id in '" << argv[1] << "'\n";
        return 2;
    }
    XConnection x;
    if (!x.ok()) {
        std::cerr << "request_close: no X display (DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
                  << ")\n";
        return 1;
    }
    GameWindow(x.get(), window).requestClose();
    return 0;
}
