#pragma once
// The life of the process: start-up, the main loop, shutdown.

#include "app/startup_failures.h"

#include <allegro5/allegro.h>

#include <string>
#include <string_view>

// Runs the start-up steps in order; the first failing step reports its
// message and stops the rest. The outcome is in startupFailed.
void initialise();
// Writes the step's message unchanged to the standard error stream (an
// image's names SUBJECT), shows it where the player looks, and marks
// start-up as failed.
void reportError(StartupStep step, std::string_view subject = {});
// Tells a player who has no terminal that start-up failed and waits until
// they have seen it: each platform has its own (a message box on Windows,
// a sentence on the browser's page, nothing on Linux, where the game's line
// on the error stream reaches the terminal it was started from).
void showStartupFailure(const StartupFailure& failure, const std::string& message);
// Changes into the executable's directory and mounts data.dat there as the
// root of every later file read.
void mountArchive();
// Releases whatever start-up created; safe after a start-up that stopped at
// any step.
void shutdown();

// Handles events until the window is closed; draws a frame whenever one is
// due and no event waits.
void mainLoop();
// Passes one event to the input handlers or marks a frame as due; returns
// false when the window was closed.
bool handleEvent(const ALLEGRO_EVENT& event);
// Background, the current screen, flip.
void drawFrame();
