#pragma once
// Shared ground of the screen tests: the real game started in this process on
// the test display, frames drawn into an off-screen canvas so they can be read
// back, references drawn the same way from the images themselves, and a
// player that knows which answer is right.

#include "app/globals.h"
#include "app/input.h"
#include "app/shell.h"
#include "assets/sprite_store.h"
#include "assets/texts.h"
#include "screens/screens.h"
#include "support/image.h"
#include "support/private_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where a sprite sits and how big its image is, as the game knows it.
Rect rectOf(const char* sprite);
// The smallest rectangle holding both.
Rect unite(const Rect& a, const Rect& b);

// The number of pixels of the rectangle (clipped to the frames) that differ
// in any channel.
int countDifferences(const Image& a, const Image& b, const Rect& area);

// The game started in this process, as main() starts it, on the test display.
class GameOnDisplay : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame as the main loop draws it (clear to black, drawFrame), caught
    // on the canvas instead of the window so that it can be read back.
    Image drawGameFrame();
    // Anything drawn the same way onto the same canvas, for references.
    Image render(const std::function<void()>& draw);
    // The image of that sprite at its own place, as the reference painter.
    static void paint(const char* sprite);
    // A text in the game's font at its place of the screens' table, centred
    // on its x or across the window.
    static void paint(const TextPlace& place, const std::string& text);
    static void paint(const TextRow& row, const std::string& text);

    // Passes when the area is identical; on failure writes both frames as PNG
    // into the build directory for a person to look at.
    ::testing::AssertionResult sameArea(const Image& actual, const Image& expected, const Rect& area,
                                        const std::string& label);
    // Passes when the area differs, so that a comparison built on those two
    // references can tell them apart at all.
    ::testing::AssertionResult differentArea(const Image& a, const Image& b, const Rect& area,
                                             const std::string& label);
    // Into that folder of the build directory.
    void saveFrame(const Image& frame, const std::string& label, const std::string& folder = "screen-failures");

    // The pointer as the main loop reports it.
    static void moveTo(int x, int y) { onMouseMove(x, y); }
    static void pressAt(int x, int y) {
        onMouseMove(x, y);
        onMouseDown();
    }
    static void pressOn(const char* sprite);

    // Starts a game through the real level button on the difficulty
    // selection, as a player does.
    void startThroughButton(const char* levelButton);
    // Lets two seconds pass and draws one frame, which ends the opening.
    void passOpening();
    // Plays a whole easy game, started through the easy button, answering
    // every card right, and draws the frame that hands over to the results.
    void playEasyGameToResults();

    ALLEGRO_BITMAP* canvas = nullptr;
    PrivateSink* sink = nullptr;
};

// Plays the running game through the keyboard handler, knowing the card shown
// before the one on screen, so it can answer right or wrong on purpose.
class Player {
public:
    // Call right after the game started: the card on screen is the first one.
    Player() : previous(currentCard) {}
    // Presses RIGHT or LEFT so that the answer is right or wrong; checks that
    // the game judged it so.
    void answer(bool right);
    // Answers every card left right.
    void finish();

private:
    Card previous;
};

std::string buildDir();
// For messages.
const char* screenName(Screen s);
