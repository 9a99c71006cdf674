/*
 * Finds a window by walking the X window tree, reads its pixels and sends it input as a user's
 * devices would. A test takes a DisplayTurn, opens an XConnection, polls with waitForWindow() and
 * builds a GameWindow from the result, which borrows the connection's display and must not outlive
 * it. Input methods end in XSync(), so the server has processed the request when they return,
 * though the game may not have handled the event yet.
 */
#include "player/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void pause(milliseconds how_long) { std::this_thread::sleep_for(how_long); }

namespace {

// A window that goes away between finding and reading it is an ordinary
// event here, not a reason for Xlib to end the test program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME when that is missing or
// empty. The length of 256 counts 32-bit units, so up to 1024 bytes are read.
std::string titleOf(Display* display, Window w) {
    std::string title;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, netName, 0, 256, False, utf8, &type, &format, &items, &after, &data) == Success
        && data) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// 0 when the window does not tell.
pid_t pidOf(Display* display, Window w) {
    Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, w, netPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast
        // to unsigned long.
        if (items == 1 && format == 32)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// Depth first, testing each window before its children. The recursion matters because a window
// manager may put the game's window inside a frame of its own. An unknown pid on either side
// leaves the title to decide alone.
Window search(Display* display, Window from, const std::string& title, pid_t owner) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, from, &root, &parent, &children, &count))
        return None;
    // Copied so that Xlib's array can be freed once, before the loop with its early returns and
    // recursion.
    std::vector<Window> list(children, children + count);
    if (children)
        XFree(children);
    for (Window w : list) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable
            && titleOf(display, w) == title) {
            const pid_t pid = pidOf(display, w);
            if (pid == 0 || owner == 0 || pid == owner)
                return w;
        }
        if (Window found = search(display, w, title, owner))
            return found;
    }
    return None;
}

KeySym keysymOf(Key key) {
    switch (key) {
    case Key::Left: return XK_Left;
    case Key::Right: return XK_Right;
    case Key::Escape: return XK_Escape;
    }
    return NoSymbol;
}

}  // namespace

XConnection::XConnection() {
    // The handler holds for the whole process. With it in place a request on a vanished window
    // reports failure through its return value, which the helpers above check.
    XSetErrorHandler(ignoreXError);
    display = XOpenDisplay(nullptr);
}

XConnection::~XConnection() {
    if (display)
        XCloseDisplay(display);
}

XWindowId XConnection::waitForWindow(const std::string& title, pid_t owner, milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    // Looks before checking the time, so even a zero timeout gets one search. The connection must
    // be ok().
    do {
        if (Window w = search(display, DefaultRootWindow(display), title, owner))
            return w;
        pause(milliseconds(20));
    } while (Clock::now() < deadline);
    return None;
}

DisplayTurn::DisplayTurn(milliseconds timeout) {
    std::string name = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // Makes the display name fit for a file name: ":0.1" becomes "_0_1", and a slash cannot lead
    // into another directory.
    for (char& c : name)
        if (c == ':' || c == '/' || c == '.')
            c = '_';
    const std::string path = "/tmp/morvadel-player" + name + ".lock";
    // Close-on-exec keeps a program started during the turn from inheriting the descriptor, which
    // would hold the lock after this object is gone.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    const auto deadline = Clock::now() + timeout;
    // A blocking flock() could not honour the timeout, so the lock is tried every 50 ms. On giving
    // up fd returns to -1, which held() reports.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (Clock::now() >= deadline) {
            close(fd);
            fd = -1;
            return;
        }
        pause(milliseconds(50));
    }
}

DisplayTurn::~DisplayTurn() {
    // Closing the descriptor also drops the lock; the file itself stays for the next player.
    if (fd >= 0)
        close(fd);
}

GameWindow::GameWindow(_XDisplay* display, XWindowId window) : display(display), window(window) {
    Window root = None, child = None;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth)) {
        size = {int(w), int(h)};
        // XGetGeometry() gives a position relative to the parent, which may be a frame, so the
        // window's own corner is translated to root coordinates for movePointer().
        XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child);
    }
}

Image GameWindow::capture() const { return capture({0, 0, size.w, size.h}); }

Image GameWindow::capture(const Rect& area) const {
    XImage* shot = XGetImage(display, window, area.x, area.y, unsigned(area.w), unsigned(area.h), AllPlanes, ZPixmap);
    if (!shot)
        return {};
    Image out(area.w, area.h);
    // The common 32-bit layout is read straight from memory; anything else goes through the slower
    // XGetPixel().
    const bool plain = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xFF0000
                       && shot->green_mask == 0xFF00 && shot->blue_mask == 0xFF;
    for (int y = 0; y < area.h; ++y) {
        for (int x = 0; x < area.w; ++x) {
            unsigned long p;
            if (plain) {
                std::uint32_t word;
                std::memcpy(&word, shot->data + std::size_t(y) * shot->bytes_per_line + std::size_t(x) * 4, 4);
                p = word;
            } else {
                p = XGetPixel(shot, x, y);
            }
            auto channel = [p](unsigned long mask) {
                if (!mask)
                    return std::uint8_t(0);
                unsigned long v = p & mask;
                // Shifts the mask down to its lowest set bit and scales to 0..255: a 5-bit channel
                // ends with mask 31, so 31 gives 255 and 16 gives 131.
                while (!(mask & 1)) {
                    mask >>= 1;
                    v >>= 1;
                }
                return std::uint8_t(v * 255 / mask);
            };
            out.at(x, y) = {channel(shot->red_mask), channel(shot->green_mask), channel(shot->blue_mask)};
        }
    }
    XDestroyImage(shot);
    return out;
}

void GameWindow::takeKeyboardFocus() {
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void GameWindow::movePointer(int x, int y) {
    // XTest takes root coordinates, so with rootX at 100 an x of 20 goes to 120. The -1 means the
    // screen the pointer is on, and CurrentTime, being 0, means no delay.
    XTestFakeMotionEvent(display, -1, rootX + x, rootY + y, CurrentTime);
    XSync(display, False);
}

void GameWindow::pressButton() {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
}

void GameWindow::releaseButton() {
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void GameWindow::click() {
    pressButton();
    pause(milliseconds(30));
    releaseButton();
}

// The key stays down until releaseKey(). XTest keys go to the window with the focus, so
// takeKeyboardFocus() comes first.
void GameWindow::pressKey(Key key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysymOf(key)), True, CurrentTime);
    XSync(display, False);
}

void GameWindow::releaseKey(Key key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysymOf(key)), False, CurrentTime);
    XSync(display, False);
}

// Only asks: the message goes to the client that created the window, which can then shut down in
// its own way, unlike with XKillClient().
void GameWindow::requestClose() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}
