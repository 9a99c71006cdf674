// Allegro makes the game DPI aware, so Windows scales nothing of it: the
// window takes the scale of the monitor it opens on, the primary one, where
// Allegro centres it. Windows before 8.1 knows one DPI for every monitor.

#include "app/window_scale.h"

#include <windows.h>
#include <shellscalingapi.h>

double desktopDpi() {
    UINT dpi = 0;
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        // Looked up, not linked: the game still starts where there is none.
        const auto getDpiForMonitor = reinterpret_cast<decltype(&GetDpiForMonitor)>(
            reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT dpiY = 0;
        if (getDpiForMonitor
            && getDpiForMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI, &dpi, &dpiY)
                   != S_OK)
            dpi = 0;
        FreeLibrary(shcore);
    }
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = UINT(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? double(dpi) : standardDpi;
}
