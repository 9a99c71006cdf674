/*
 * Copies both strings of a window's class hint, then frees each with XFree, because Xlib allocates
 * them for the caller to release.
 */
#include "window_class.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

WindowClass windowClassOf(const XConnection& x, XWindowId window) {
    WindowClass found;
    XClassHint hint{};
    if (!XGetClassHint(x.get(), window, &hint))
        return found;
    if (hint.res_name) {
        found.instance = hint.res_name;
        XFree(hint.res_name);
    }
    if (hint.res_class) {
        found.name = hint.res_class;
        XFree(hint.res_class);
    }
    return found;
}
