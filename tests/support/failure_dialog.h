#pragma once
// The dialog in which the game, started where its error stream reaches no
// terminal (from the desktop's menu, or by a test), says why it could not
// start; it ends once the player has closed it. The tests find it among the
// game's windows, read its title and close it as a player would: Enter,
// with the dialog focused.

#include "support/child_process.h"
#include "support/image.h"
#include "support/x_display.h"

#include <string>

struct FailureDialog {
    XWindowId window = 0;  // 0: none was shown
    std::string title;
    Image shot;  // the dialog once drawn
};

// The title of the dialog for the game's LINE on its error stream.
std::string failureDialogTitle(const std::string& line);

// The dialog the game of that process shows now, if any (its shot empty).
FailureDialog failureDialogOf(const XConnection& x, pid_t game);

// Presses Enter on the dialog until it has gone; false if it stays up to
// the limit.
bool closeFailureDialog(const XConnection& x, pid_t game, const FailureDialog& dialog, milliseconds limit);

// Waits until the game has ended or shows its dialog, and closes the dialog
// once it is drawn. What it showed: window 0 when the game ended without a
// dialog or the limit passed. A closing that fails fails the calling test.
FailureDialog answerFailureDialog(const XConnection& x, ChildProcess& game, milliseconds limit);
