// The display server going away under the game, as when the desktop session
// ends: the game ends at once, quietly and with status 0, on the main menu
// as in the middle of a game. Each case has an X server of its own.

#include "player/game_process.h"
#include "player/player.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

enum class Where { MainMenu, Playing };

void PrintTo(Where where, std::ostream* out) { *out << (where == Where::MainMenu ? "MainMenu" : "Playing"); }

class DisplayServerGone : public ::testing::TestWithParam<Where> {};

TEST_P(DisplayServerGone, EndsTheGameAtOnceWithStatusZeroAndNothingSaid) {
    PrivateXServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    GameProcess game;
    ASSERT_EQ(game.start(MORVADEL_EXE, {"DISPLAY=" + server.name()}), "");
    {
        // The test's own connection closes before the server goes.
        XConnection x(server.name());
        ASSERT_TRUE(x.ok());
        const XWindowId found = x.waitForWindow("Morvadel", game.pid(), milliseconds(20000));
        ASSERT_NE(found, 0u) << "no window: " << game.waitForExit(milliseconds(0)).describe() << "\n"
                             << game.errorOutput();
        GameWindow window(x.get(), found);
        Sightings sightings;
        Player player(window, sightings);
        player.takeUp(milliseconds(20000));
        if (GetParam() == Where::Playing) {
            player.startGame(Level::Easy);
            ASSERT_TRUE(player.onPlayScreen(window.capture())) << "no game under way";
        }
        ASSERT_TRUE(game.running()) << game.waitForExit(milliseconds(0)).describe() << "\n" << game.errorOutput();
    }
    ASSERT_TRUE(server.stop()) << "Xvfb did not end";
    // A second or two on a quiet machine; a hang is what this catches.
    const ExitStatus status = game.waitForExit(milliseconds(5000));
    ASSERT_TRUE(status.finished) << "the game outlived its display: " << game.errorOutput();
    EXPECT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0) << status.describe();
    // Neither Xlib's complaint nor a sanitizer's report.
    EXPECT_EQ(game.errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, DisplayServerGone, ::testing::Values(Where::MainMenu, Where::Playing),
                         [](const ::testing::TestParamInfo<Where>& c) {
                             return std::string(c.param == Where::MainMenu ? "MainMenu" : "Playing");
                         });

}  // namespace
