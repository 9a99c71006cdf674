/*
 * Finds windows on an X display, reads their titles, owners and pixels, and sends them pointer,
 * key and close events. Lookups walk the server's window tree and yield plain ids, which a
 * GameWindow then wraps together with the place and size it measures once. Input goes through
 * XTest to the server, not to a window, so where it lands depends on the pointer and the keyboard
 * focus at that moment. Xlib's error handler is one per process: opening a connection installs one
 * that ignores errors, and failures then show in return values.
 */
#include "support/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A window that goes away between finding and reading it is an ordinary
// event here, not a reason for Xlib to end the test program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

std::string titleOf(Display* display, Window w) {
    std::string title;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in units of four bytes, so up to 1024 bytes are read. A property of
    // another type comes back with no items, which leaves the title empty for the WM_NAME fallback
    // below.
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
        if (items == 1 && format == 32)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        // Xlib hands out format 32 items as unsigned longs, even where a long has 64 bits, hence
        // the cast above; the buffer is ours to free whether or not it held a usable item.
        XFree(data);
    }
    return pid;
}

// Depth first: each child is tested before its own descendants, and `from` itself is not tested. A
// window that fails the test is still searched below, since a window manager may have put the
// wanted one inside a frame.
Window search(Display* display, Window from, const std::string& title, pid_t owner) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, from, &root, &parent, &children, &count))
        return None;
    // Copied so that Xlib's list is freed before the recursion and no return path has to do it.
    std::vector<Window> list(children, children + count);
    if (children)
        XFree(children);
    for (Window w : list) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable
            && titleOf(display, w) == title) {
            const pid_t pid = pidOf(display, w);
            // A window that names no process is accepted on its title alone, whatever owner was
            // asked for.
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
    case Key::Enter: return XK_Return;
    }
    return NoSymbol;
}

}  // namespace

namespace {

// An Xlib error handler takes no user data, so the refusal reaches the MapGate constructor through
// this variable.
bool redirectRefused = false;
int noteRefusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        redirectRefused = true;
    return 0;
}

}  // namespace

std::string textProperty(_XDisplay* display, XWindowId window, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &items, &after, &data)
            == Success
        && data) {
        // Any property type is accepted, but only byte strings are kept; they are returned
        // undecoded.
        if (format == 8)
            text.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return text;
}

MapGate::MapGate(const XConnection& x) : display(x.get()) {
    if (!display)
        return;
    // Cleared first, since an earlier gate's refusal would otherwise still stand.
    redirectRefused = false;
    XSetErrorHandler(noteRefusal);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
    // Errors arrive asynchronously. This waits until the server has dealt with the selection, so a
    // BadAccess, sent when another client already holds the redirect, reaches noteRefusal before
    // the handler is changed back.
    XSync(display, False);
    XSetErrorHandler(ignoreXError);
    granted = !redirectRefused;
}

// Takes one event off the queue. XNextEvent blocks when there is none, so callers check XPending
// first. Events other than the two requests are dropped.
bool MapGate::handle(Appearance& request) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ConfigureRequest) {
        const XConfigureRequestEvent& asked = event.xconfigurerequest;
        XWindowChanges changes{};
        changes.x = asked.x;
        changes.y = asked.y;
        changes.width = asked.width;
        changes.height = asked.height;
        changes.border_width = asked.border_width;
        changes.sibling = asked.above;
        changes.stack_mode = asked.detail;
        // The value mask names the fields the window really asked for; Xlib ignores the others
        // copied above.
        XConfigureWindow(display, asked.window, unsigned(asked.value_mask), &changes);
        XSync(display, False);
        return false;
    }
    if (event.type != MapRequest)
        return false;
    const Window window = event.xmaprequest.window;
    // Read while the window still waits: this is the title it appears with.
    request.window = window;
    request.wmName = textProperty(display, window, "WM_NAME");
    request.netWmName = textProperty(display, window, "_NET_WM_NAME");
    XMapWindow(display, window);
    XSync(display, False);
    return true;
}

// Returns at the first map request and leaves later events queued for the next call. The limit
// stretches on a busy machine, and with a zero limit the queue is not looked at.
MapGate::Appearance MapGate::nextMap(milliseconds timeout) {
    Deadline deadline(timeout);
    Appearance request;
    while (!deadline.passed()) {
        while (XPending(display))
            if (handle(request))
                return request;
        pause(milliseconds(2));
    }
    return {};
}

// Runs for plain clock time, unlike nextMap, because this is a duration and not a limit. Windows
// that ask to be mapped meanwhile are mapped, but their titles are discarded.
void MapGate::serve(milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    Appearance ignored;
    do {
        while (XPending(display))
            handle(ignored);
        pause(milliseconds(2));
    } while (Clock::now() < deadline);
}

XConnection::XConnection(const std::string& name) {
    // Set before connecting, and it holds for the whole process, not just this connection.
    XSetErrorHandler(ignoreXError);
    display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
}

bool XConnection::hasXTest() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}

std::vector<XWindowId> XConnection::topLevelWindowsOf(pid_t pid) const {
    std::vector<XWindowId> found;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Asking for pid 0 would match the windows that name no process, as pidOf returns 0 for
        // them.
        if (pidOf(display, children[i]) == pid && XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable)
            found.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

std::string XConnection::title(XWindowId window) const { return titleOf(display, window); }

XWindowId XConnection::gameWindowOf(pid_t pid, Size size) const {
    for (XWindowId w : topLevelWindowsOf(pid)) {
        const GameWindow shown(display, w);
        // Measured afresh for each candidate; a window that has gone by now measures 0 x 0 and
        // does not match.
        if (title(w) == "Morvadel" && shown.width() == size.w && shown.height() == size.h)
            return w;
    }
    return None;
}

XConnection::~XConnection() {
    if (display)
        XCloseDisplay(display);
}

XWindowId XConnection::waitForWindow(const std::string& title, pid_t owner, milliseconds timeout) const {
    Window found = None;
    // Each poll overwrites the result, so after a timeout it holds None from the last search.
    waitUntil(timeout, [&] { return (found = search(display, DefaultRootWindow(display), title, owner)) != None; });
    return found;
}

GameWindow::GameWindow(_XDisplay* connection, XWindowId found) : display(connection), window(found) {
    Window root = None, child = None;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth)) {
        size = {int(w), int(h)};
        // XGetGeometry gives the position relative to the parent, which may be a window manager's
        // frame. Translating the window's own corner (0, 0) gives its place on the root window
        // instead. Neither place nor size is updated later, so a window that moves or is resized
        // needs a new GameWindow.
        XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child);
    }
}

Image GameWindow::capture() const { return capture({0, 0, size.w, size.h}); }

Image GameWindow::capture(const Rect& area) const {
    // The server refuses an area that reaches outside the window, which also ends in an empty
    // image.
    XImage* shot = XGetImage(display, window, area.x, area.y, unsigned(area.w), unsigned(area.h), AllPlanes, ZPixmap);
    if (!shot)
        return {};
    Image out(area.w, area.h);
    // The common layout, 0xRRGGBB in a little-endian 32-bit word, is copied straight from memory;
    // others go through the slower XGetPixel.
    const bool plain = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xFF0000
                       && shot->green_mask == 0xFF00 && shot->blue_mask == 0xFF;
    for (int y = 0; y < area.h; ++y) {
        for (int x = 0; x < area.w; ++x) {
            unsigned long p;
            if (plain) {
                std::uint32_t word;
                std::memcpy(&word, shot->data + std::size_t(y) * std::size_t(shot->bytes_per_line) + std::size_t(x) * 4, 4);
                p = word;
            } else {
                p = XGetPixel(shot, x, y);
            }
            auto channel = [p](unsigned long mask) {
                // With an empty mask the loop below would never find a set bit to stop at.
                if (!mask)
                    return std::uint8_t(0);
                unsigned long v = p & mask;
                while (!(mask & 1)) {
                    mask >>= 1;
                    v >>= 1;
                }
                // Both are shifted down by now, so the mask is the channel's largest value. For a
                // five-bit channel of 16 this gives 16 * 255 / 31 = 131; an eight-bit channel
                // keeps its value.
                return std::uint8_t(v * 255 / mask);
            };
            // Alpha is left at its default of 255, opaque.
            out.at(x, y) = {channel(shot->red_mask), channel(shot->green_mask), channel(shot->blue_mask)};
        }
    }
    XDestroyImage(shot);
    return out;
}

void GameWindow::takeKeyboardFocus() {
    // XTest keys go to the window with the focus, so this belongs before pressKey. Should the
    // window go away, the focus falls back to whichever window is under the pointer.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void GameWindow::movePointer(int x, int y) {
    // Screen -1 means the one the pointer is on. XTest takes root coordinates, so the corner
    // measured at construction is added.
    XTestFakeMotionEvent(display, -1, rootX + x, rootY + y, CurrentTime);
    XSync(display, False);
}

void GameWindow::pressButton(int button) {
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XSync(display, False);
}

void GameWindow::releaseButton(int button) {
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XSync(display, False);
}

// Holds the button for at least 30 ms, whereas tap releases its key at once. Neither moves the
// pointer first.
void GameWindow::click(int button) {
    pressButton(button);
    pause(milliseconds(30));
    releaseButton(button);
}

void GameWindow::pressKey(Key key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysymOf(key)), True, CurrentTime);
    XSync(display, False);
}

void GameWindow::releaseKey(Key key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysymOf(key)), False, CurrentTime);
    XSync(display, False);
}

void GameWindow::tap(Key key) {
    pressKey(key);
    releaseKey(key);
}

// Only asks: the program decides what to do with the message, and this returns without waiting for
// the window to close.
void GameWindow::requestClose() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

