#pragma once
// The life of the process: start-up, the main loop, shutdown.

#include "app/startup_failures.h"

#include <allegro5/allegro.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Runs the start-up steps in order; the first failing step reports its
// message and stops the rest. The outcome is in startupFailed.
void initialise();
// Writes the step's message unchanged to the standard error stream (an
// image's names SUBJECT), shows it where the player looks, and marks
// start-up as failed.
void reportError(StartupStep step, std::string_view subject = {});
// Tells a player who has no terminal that start-up failed and waits until
// they have seen it: each platform has its own (a message box on Windows,
// a sentence on the browser's page, a dialog from the Linux game when the
// error stream reaches no terminal; nothing from a program that runs
// start-up in its own process, app/failure_notice.cpp).
void showStartupFailure(const StartupFailure& failure, const std::string& message);
// From here on, the window system going away under the game (the desktop
// session ending) ends it at once, with status 0, whatever it is doing: each
// platform has its own (on Linux, X's handler of a lost connection; nothing
// on Windows and in the browser, which end the game themselves).
void endWithDisplayServer();

// Where the game's files come from, and how a font and a sound become what
// Allegro draws and plays: each platform has its own. The desktop and
// Windows (app/data_archive.cpp) read data.dat through PhysFS, FreeType and
// the audio codecs; the browser (web/data_files.cpp) reads each file as the
// page fetched it, fonts as glyphs rendered when the site was built and
// sounds as the browser decoded them.
//
// Makes the game's data the root of every later file read: on the desktop,
// changes into the executable's directory and mounts data.dat there.
void mountArchive();
// Lets al_load_font read the game's font file, and refuse it as damaged
// where it cannot draw every character the screens write (fontTexts):
// missing, a text would vanish unnoticed. False if it cannot.
bool initFontReader();
// Lets al_load_sample read the game's music file; false if it cannot.
bool initSoundReader();
// Lets al_load_bitmap read the game's pictures with the game's own PNG
// reader; false if it cannot. The desktop and Windows set up the image
// addon as well; the page, which reads no other format, leaves it out.
bool initImageReader();

// A step of start-up: FILES, the paths in the data it reads (none for a
// step that sets up Allegro, the display or a reader), and RUN, which
// returns false when its failure ends start-up at once.
struct LoadStep {
    std::vector<std::string> files;
    std::function<bool()> run;
};
// The whole of start-up, in order: Allegro with its keyboard, mouse and
// timers, the display, the data's root, each reader's set-up with the font,
// the music and every image of the layout, then the window's events.
std::vector<LoadStep> loadSteps();
// Runs the steps in their order until one returns false, and returns false
// then. The desktop and Windows run them all now; the browser runs them in
// the page's main loop, a few each refresh, so that no task of start-up
// freezes the page: first those whose files are already there (the main
// menu's), and each of the others once its files have arrived (in their
// order where they arrive together); a press waits for those of the screens
// it can lead to.
bool runLoadSteps(std::vector<LoadStep> steps);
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
