#include "support/failure_dialog.h"
#include "support/startup_messages.h"

// GoogleTest before Xlib, whose macros (None, Bool...) would clash with it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool isDialog(Display* display, Window window) {
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 16, False,
                           XA_ATOM, &type, &format, &items, &after, &data)
            == Success
        && data) {
        const auto* types = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; format == 32 && i < items; ++i)
            found = found || types[i] == dialog;
        XFree(data);
    }
    return found;
}

}  // namespace

std::string failureDialogTitle(const std::string& line) { return "Morvadel: " + reasonOf(line); }

FailureDialog failureDialogOf(const XConnection& x, pid_t game) {
    for (XWindowId window : x.topLevelWindowsOf(game))
        if (isDialog(x.get(), window))
            return {window, x.title(window), {}};
    return {};
}

bool closeFailureDialog(const XConnection& x, pid_t game, const FailureDialog& dialog, milliseconds limit) {
    // A key pressed before the toolkit has taken the focus is lost: pressed
    // again until the dialog goes.
    const auto gone = [&] { return failureDialogOf(x, game).window != dialog.window; };
    return waitUntil(limit, [&] {
        GameWindow answered(x.get(), dialog.window);
        answered.takeKeyboardFocus();
        answered.tap(Key::Enter);
        return waitUntil(milliseconds(1000), gone);
    });
}

FailureDialog answerFailureDialog(const XConnection& x, ChildProcess& game, milliseconds limit) {
    FailureDialog shown;
    waitUntil(limit, [&] { return game.hasEnded() || (shown = failureDialogOf(x, game.pid())).window != 0; });
    if (shown.window == 0)
        return shown;
    // The dialog's own colours rather than the black of a window not yet drawn.
    waitUntil(limit, [&] { return showsAnythingButBlack(shown.shot = GameWindow(x.get(), shown.window).capture()); });
    EXPECT_TRUE(closeFailureDialog(x, game.pid(), shown, limit)) << "the dialog \"" << shown.title << "\" stayed";
    return shown;
}
