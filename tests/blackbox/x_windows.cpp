/*
 * Finds another process's windows on the X server and reads their titles, sizes and pixels, or
 * asks them to close. topLevelWindowsOf turns a process id into window ids, which the other public
 * methods take. They share the one connection opened by the constructor and do not check it
 * themselves, so callers ask isOpen() first. With the error handler set, a window that has gone
 * makes a request fail, and the reading methods then answer with an empty, zero or false result.
 */
#include "blackbox/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

// A window may vanish between two requests when its game ends; Xlib's
// default handler would then end the whole test program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XSession::XSession() {
    display = XOpenDisplay(nullptr);
    // Xlib keeps one error handler for the whole program, so this one also covers connections
    // opened elsewhere.
    if (display)
        XSetErrorHandler(ignoreXError);
}

XSession::~XSession() {
    if (display)
        XCloseDisplay(display);
}

std::vector<Window> XSession::topLevelWindowsOf(pid_t pid) {
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success
            && data) {
            // Xlib hands over format 32 items as longs, 8 bytes each on 64-bit Linux, hence the
            // cast through long.
            const bool ours = format == 32 && items == 1 && pid_t(*reinterpret_cast<long*>(data)) == pid;
            XFree(data);
            XWindowAttributes attributes;
            if (ours && XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found.push_back(children[i]);
        }
    }
    if (children)
        XFree(children);
    return found;
}

std::string XSession::textProperty(Window window, const char* name) {
    const Atom property = XInternAtom(display, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length counts 4-byte units, so at most 4096 bytes are read and a longer text is cut.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success
        && data) {
        if (format == 8)
            text.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return text;
}

std::string XSession::title(Window window) {
    const std::string modern = textProperty(window, "_NET_WM_NAME");
    return modern.empty() ? textProperty(window, "WM_NAME") : modern;
}

std::pair<int, int> XSession::size(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {0, 0};
    return {attributes.width, attributes.height};
}

bool XSession::showsAnythingButBlack(Window window) {
    const auto [width, height] = size(window);
    if (width <= 0 || height <= 0)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    // Bits outside the colour masks may be set in a black pixel: with masks that join to 0xffffff,
    // the pixel 0xff000000 still counts as black.
    const unsigned long colourBits = image->red_mask | image->green_mask | image->blue_mask;
    bool lit = false;
    for (int y = 0; y < height && !lit; ++y)
        for (int x = 0; x < width && !lit; ++x)
            lit = (XGetPixel(image, x, y) & colourBits) != 0;
    XDestroyImage(image);
    return lit;
}

void XSession::requestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // No reply is awaited here, so without the flush the message could stay in Xlib's buffer.
    XFlush(display);
}
