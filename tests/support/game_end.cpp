/*
 * Checks how a game process ends, after a failed start or on a close request. Both checks wait for
 * the end first, because the exit status and the complete error text can be relied on only from
 * then on.
 */
#include "support/game_end.h"
#include "support/failure_dialog.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>

void expectReportsAndEnds(ChildProcess& game, const std::string& message) {
    const XConnection x;
    ASSERT_TRUE(x.ok()) << "no X display: run under tools/with-test-env.sh";
    const FailureDialog shown = answerFailureDialog(x, game, std::chrono::seconds(20));
    if (shown.window == 0)
        ADD_FAILURE() << "no dialog said why; the game: " << game.describeEnd();
    else
        EXPECT_EQ(shown.title, failureDialogTitle(message));
    ASSERT_TRUE(game.waitForEnd(std::chrono::seconds(10))) << "still running; stderr so far: " << game.stderrText();
    EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
    EXPECT_EQ(game.exitStatus(), 0);
    EXPECT_EQ(game.stderrText(), message);
    // Signal 0 delivers nothing and only asks whether the group exists. ESRCH means that no member
    // is left.
    const bool groupGone = ::kill(-game.pid(), 0) == -1 && errno == ESRCH;
    EXPECT_TRUE(groupGone) << "a process of the game outlived it";
}

void expectEndsOnCloseRequest(ChildProcess& game, GameWindow& window) {
    window.requestClose();
    ASSERT_TRUE(game.waitForEnd(std::chrono::seconds(10))) << "a close request did not end the game";
    EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
    EXPECT_EQ(game.exitStatus(), 0);
    EXPECT_EQ(game.stderrText(), "");
}
