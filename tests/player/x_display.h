#pragma once
// The player's hands and eyes: the X display of the test environment, the
// game's window found on it by title, the pointer and keyboard driven through
// XTest, and captures of the window's pixels.

#include "player/image.h"

#include <sys/types.h>

#include <chrono>
#include <string>

// Xlib's macros (None, Bool, Status...) clash with GoogleTest's names, so
// only the .cpp files see the X headers.
struct _XDisplay;
using XWindowId = unsigned long;

// The keys the game listens to.
enum class Key { Left, Right, Escape };

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double secondsBetween(Clock::time_point from, Clock::time_point to);
void pause(milliseconds how_long);

class XConnection {
public:
    XConnection();  // opens $DISPLAY; check ok()
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return display != nullptr; }
    _XDisplay* get() const { return display; }

    // A viewable window with that title (and, when it says so, of that
    // process).
    // 0 when none shows up in time.
    XWindowId waitForWindow(const std::string& title, pid_t owner, milliseconds timeout) const;

private:
    _XDisplay* display = nullptr;
};

// The pointer, the keyboard focus and the sound sink of a display serve one
// player at a time: ctest may run several of these tests at once on the same
// test environment. Held from construction to destruction.
class DisplayTurn {
public:
    explicit DisplayTurn(milliseconds timeout);
    ~DisplayTurn();
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;
    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};

class GameWindow {
public:
    GameWindow(_XDisplay* display, XWindowId window);

    XWindowId id() const { return window; }
    int width() const { return size.w; }
    int height() const { return size.h; }

    // An empty image when the window cannot be read (gone, unmapped).
    Image capture() const;
    Image capture(const Rect& area) const;

    void takeKeyboardFocus();
    // Window coordinates; the pointer moves on the root window like a hand's.
    void movePointer(int x, int y);
    void pressButton();
    void releaseButton();
    void click();  // press and release where the pointer stands
    void pressKey(Key key);
    void releaseKey(Key key);
    // What the window manager sends when the close box is clicked.
    void requestClose();

private:
    _XDisplay* display;
    XWindowId window;
    int rootX = 0;
    int rootY = 0;
    Size size;
};
