// GNOME, KDE and Xfce tell X programs their scale in the Xft.dpi resource,
// which they load into the server's resource database as xrdb does. The
// screen's size in millimetres is no guide: a laptop at 100 % may report
// 150 dpi or more, so without the resource the game keeps its own size.

#include "app/window_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>

double desktopDpi() {
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return standardDpi;  // nor will Allegro open one: start-up reports that
    double dpi = standardDpi;
    if (const char* resources = XResourceManagerString(x)) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
            const double asked = std::strtod(value.addr, nullptr);
            if (asked > 0)
                dpi = asked;
        }
        XrmDestroyDatabase(database);
    }
    XCloseDisplay(x);
    return dpi;
}
