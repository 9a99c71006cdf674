#pragma once
// What the X server shows of a process: its top-level windows, their titles
// and sizes, their pixels, and a close request sent as a window manager
// sends it. Other test programs may have game windows open on the same
// server at the same time, so windows are told apart by _NET_WM_PID.
// Xlib stays out of this header: its macros clash with GoogleTest's names.

#include <sys/types.h>

#include <string>
#include <vector>

struct _XDisplay;
using Window = unsigned long;  // Xlib's XID

class XSession {
public:
    // Opens $DISPLAY; isOpen() tells whether that worked.
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool isOpen() const { return display != nullptr; }

    // The mapped children of the root window that belong to `pid`.
    std::vector<Window> topLevelWindowsOf(pid_t pid);
    std::string title(Window window);
    // Width and height, or 0 x 0 when the window is gone.
    std::pair<int, int> size(Window window);
    // Whether any pixel of the window is not black; false when it cannot be read.
    bool showsAnythingButBlack(Window window);
    // WM_PROTOCOLS / WM_DELETE_WINDOW, the window close button's message.
    void requestClose(Window window);

private:
    std::string textProperty(Window window, const char* name);

    _XDisplay* display = nullptr;
};
