#pragma once
// How a game the tests started must end: by itself after a failed start, or
// on a close request once it runs.

#include "support/child_process.h"
#include "support/x_display.h"

#include <string>

// A game that cannot start: it must write `message` and nothing more, show
// it in its dialog (its error stream is no terminal), end once the dialog is
// closed with status 0 without a main loop, and leave no process of its own
// behind.
void expectReportsAndEnds(ChildProcess& game, const std::string& message);

// A close request, as a window manager sends it, ends the running game with
// status 0 and nothing on its error stream.
void expectEndsOnCloseRequest(ChildProcess& game, GameWindow& window);
