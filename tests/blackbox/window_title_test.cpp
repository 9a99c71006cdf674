// The window's title as a task bar shows it from the window's first
// appearance on: the built game on an X server of its own, whose window
// manager is the test itself, reading the title at the very map request.

#include "support/game_sandbox.h"
#include "support/child_process.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

TEST(WindowTitle, IsMorvadelFromTheFirstMapAndStaysSoOnceStartUpIsDone) {
    Launch server;
    server.program = "Xvfb";
    server.args = {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"};
    ChildProcess xServer(server);
    std::string number;
    waitUntil(10000ms, [&] {
        const std::string out = xServer.stdoutText();
        number = out.substr(0, out.find('\n'));
        return out.find('\n') != std::string::npos || xServer.hasEnded();
    });
    ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
    const std::string displayName = ":" + number;
    {
        XConnection x(displayName);
        ASSERT_TRUE(x.ok());
        MapGate gate(x);
        ASSERT_TRUE(gate.ok()) << "another client manages the private display's windows";

        GameSandbox sandbox;
        sandbox.packArchive();
        Launch launch = sandbox.launch(sandbox.gameDir());
        launch.env = quietLeakCheck(launch.env);
        launch.env.set("DISPLAY", displayName);
        ChildProcess game(launch);

        const MapGate::Appearance first = gate.nextMap(20000ms);
        ASSERT_NE(first.window, 0ul) << "no window asked to be mapped; the game: " << game.describeEnd() << ", "
                                     << game.stderrText();
        EXPECT_EQ(first.wmName, "Morvadel") << "WM_NAME at the first map";
        EXPECT_EQ(first.netWmName, "Morvadel") << "_NET_WM_NAME at the first map";

        // Start-up sets the title once more when everything is loaded; the
        // main menu shows after that.
        GameWindow window(x.get(), first.window);
        bool drawn = false;
        for (int i = 0; i < 400 && !drawn && !game.hasEnded(); ++i) {
            gate.serve(50ms);
            drawn = showsAnythingButBlack(window.capture());
        }
        ASSERT_TRUE(drawn) << "the menu never showed; the game: " << game.describeEnd() << ", " << game.stderrText();
        EXPECT_EQ(textProperty(x.get(), first.window, "WM_NAME"), "Morvadel");
        EXPECT_EQ(textProperty(x.get(), first.window, "_NET_WM_NAME"), "Morvadel");

        window.requestClose();
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            gate.serve(50ms);
            ended = game.hasEnded();
        }
        EXPECT_TRUE(ended) << "a close request did not end the game";
        EXPECT_EQ(game.exitStatus(), 0) << game.describeEnd();
    }
    xServer.terminate(5000ms);
}

}  // namespace
