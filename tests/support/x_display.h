#pragma once
// A test's hands and eyes on an X display: game windows found by title or by
// process (_NET_WM_PID: other test programs may have game windows open on the
// same server), the pointer and keyboard driven through XTest, captures of a
// window's pixels, and a close request sent as a window manager sends it.

#include "support/child_process.h"
#include "support/image.h"
#include "support/waiting.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Xlib's macros (None, Bool, Status...) clash with GoogleTest's names, so
// only the .cpp files see the X headers.
struct _XDisplay;
using XWindowId = unsigned long;

// The keys the game listens to, and the one that answers a dialog.
enum class Key { Left, Right, Escape, Enter };

class XConnection {
public:
    // Opens that display, $DISPLAY when empty; check ok().
    explicit XConnection(const std::string& name = "");
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return display != nullptr; }
    _XDisplay* get() const { return display; }
    bool hasXTest() const;

    // The viewable children of the root window that belong to `pid`.
    std::vector<XWindowId> topLevelWindowsOf(pid_t pid) const;
    std::string title(XWindowId window) const;
    // A viewable window with that title (and, when it says so, of that
    // process; any process for owner 0). 0 when none shows up in time.
    XWindowId waitForWindow(const std::string& title, pid_t owner, milliseconds timeout) const;
    // The game's own window among that process's: titled "Morvadel" and of
    // the game's size (or the size it takes on a screen scaled above
    // 100 %), not a message box of the same title. 0 when none.
    XWindowId gameWindowOf(pid_t pid, Size size = {384, 512}) const;

private:
    _XDisplay* display = nullptr;
};

// Stands in for the window manager of a display that has none (a private
// X server): a window that asks to be mapped is held back until its titles
// have been read, then mapped; moves and resizes are granted as asked. Only
// one client of a display can do this.
class MapGate {
public:
    explicit MapGate(const XConnection& x);
    bool ok() const { return granted; }

    struct Appearance {
        XWindowId window = 0;  // 0: no request in time
        std::string wmName;    // WM_NAME and _NET_WM_NAME as the window asked to be mapped
        std::string netWmName;
    };
    // Serves the display until a window asks to be mapped, and maps it.
    Appearance nextMap(milliseconds timeout);
    // Serves whatever the display's windows ask for, for that long.
    void serve(milliseconds duration);

private:
    // True when the event was a map request, which it then fills in.
    bool handle(Appearance& request);

    _XDisplay* display;
    bool granted = false;
};

// A text property of a window as stored (WM_NAME, _NET_WM_NAME...); empty
// when the window has none.
std::string textProperty(_XDisplay* display, XWindowId window, const char* property);

class GameWindow {
public:
    GameWindow(_XDisplay* connection, XWindowId found);

    XWindowId id() const { return window; }
    int width() const { return size.w; }
    int height() const { return size.h; }
    // The window's top left corner on the root window.
    int left() const { return rootX; }
    int top() const { return rootY; }

    // An empty image when the window cannot be read (gone, unmapped).
    Image capture() const;
    Image capture(const Rect& area) const;

    void takeKeyboardFocus();
    // Window coordinates; the pointer moves on the root window like a hand's.
    void movePointer(int x, int y);
    // Buttons 1 (left), 2 (middle) and 3 (right).
    void pressButton(int button = 1);
    void releaseButton(int button = 1);
    void click(int button = 1);  // press and release where the pointer stands
    void pressKey(Key key);
    void releaseKey(Key key);
    void tap(Key key);  // press and release
    // What the window manager sends when the close box is clicked.
    void requestClose();

private:
    _XDisplay* display;
    XWindowId window;
    int rootX = 0;
    int rootY = 0;
    Size size;
};
