// A failed start as a player meets it who started the game from the
// desktop's menu, where the error stream reaches no terminal: a dialog says
// why, and the game ends once it is closed. From a terminal, and where no
// display can be reached, the line on the error stream is all there is, as
// it always was.

#include "support/archive_damage.h"
#include "support/child_process.h"
#include "support/failure_dialog.h"
#include "support/game_sandbox.h"
#include "support/startup_messages.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto dialogLimit = 20s;
constexpr auto endLimit = 20s;

struct Failure {
    const char* name;
    void (*prepare)(GameSandbox&);
    const char* line;  // all the game writes
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }

const Failure failures[] = {
    {"NoArchive", [](GameSandbox&) {}, "failed to initialize the ttf font!\n"},
    {"DamagedPicture",
     [](GameSandbox& sandbox) {
         std::string picture = readBytes(fs::path(MORVADEL_DATA_DIR) / "images/image2.png");
         picture.resize(picture.size() / 2);
         sandbox.packArchiveReplacing({{"images/image2.png", picture}});
     },
     "failed to load image2 image"},
};

class FailedStart : public ::testing::TestWithParam<Failure> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-test-env.sh";
        ASSERT_TRUE(x.ok());
        GetParam().prepare(sandbox);
    }

    XConnection x;
    GameSandbox sandbox;
};

TEST_P(FailedStart, OffATerminalShowsWhyInADialogAndEndsOnceItIsClosed) {
    ChildProcess game(sandbox.launch(sandbox.gameDir()));
    FailureDialog dialog;
    waitUntil(dialogLimit, [&] { return game.hasEnded() || (dialog = failureDialogOf(x, game.pid())).window != 0; });
    ASSERT_NE(dialog.window, 0U) << "no dialog; the game: " << game.describeEnd() << ", stderr: " << game.stderrText();
    EXPECT_EQ(dialog.title, failureDialogTitle(GetParam().line));
    // Drawn, in the toolkit's colours rather than the black of a window
    // that shows nothing.
    const GameWindow shown(x.get(), dialog.window);
    EXPECT_TRUE(waitUntil(dialogLimit, [&] { return showsAnythingButBlack(dialog.shot = shown.capture()); }));
    if (HasFailure())
        dialog.shot.writePng(std::string(MORVADEL_BUILD_DIR) + "/failure-dialog-" + GetParam().name + ".png");
    // The line comes first; the game waits for the player.
    EXPECT_EQ(game.stderrText(), GetParam().line);
    pause(1s);
    ASSERT_FALSE(game.hasEnded()) << "ended before the player closed the dialog: " << game.describeEnd();

    ASSERT_TRUE(closeFailureDialog(x, game.pid(), dialog, dialogLimit)) << "Enter did not close the dialog";
    ASSERT_TRUE(game.waitForEnd(endLimit)) << "still running once the dialog was closed";
    EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
    EXPECT_EQ(game.exitStatus(), 0);
    EXPECT_EQ(game.stderrText(), GetParam().line);
}

TEST_P(FailedStart, FromATerminalWritesTheLineAloneAndEndsByItself) {
    Launch launch = sandbox.launch(sandbox.gameDir());
    launch.errorToTerminal = true;
    ChildProcess game(launch);
    // A dialog would hold the game until closed.
    bool dialogShown = false;
    const bool ended = waitUntil(endLimit, [&] {
        dialogShown = dialogShown || failureDialogOf(x, game.pid()).window != 0;
        return game.hasEnded();
    });
    ASSERT_TRUE(ended) << "still running; stderr so far: " << game.stderrText();
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
    EXPECT_EQ(game.exitStatus(), 0);
    EXPECT_EQ(game.stderrText(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedStart, ::testing::ValuesIn(failures),
                         [](const ::testing::TestParamInfo<Failure>& c) { return std::string(c.param.name); });

// An X authority file with one cookie for any display, as a display manager
// gives its server: a client without it is refused.
void writeAuthority(const fs::path& file) {
    auto field = [](const std::string& bytes) {
        return std::string{char(bytes.size() >> 8), char(bytes.size() & 0xff)} + bytes;
    };
    std::string cookie;
    std::random_device random;
    for (int i = 0; i < 16; ++i)
        cookie += char(random() & 0xff);
    const std::string anyAddress = "\xff\xff";
    std::ofstream(file, std::ios::binary) << anyAddress + field("") + field("") + field("MIT-MAGIC-COOKIE-1")
                                                 + field(cookie);
}

enum class Unreachable { NoneNamed, Refusing };

void PrintTo(Unreachable c, std::ostream* out) { *out << (c == Unreachable::NoneNamed ? "NoneNamed" : "Refusing"); }

class NoDisplay : public ::testing::TestWithParam<Unreachable> {
protected:
    // The game, its error stream a pipe or a terminal, with no display it
    // can reach; it must end by itself.
    std::string endsBySelf(bool toTerminal) {
        Launch launch = sandbox.launch(sandbox.gameDir());
        launch.errorToTerminal = toTerminal;
        launch.env.set("XAUTHORITY", (sandbox.dir() / "no-authority").string());
        if (GetParam() == Unreachable::NoneNamed)
            launch.env.unset("DISPLAY");
        else
            launch.env.set("DISPLAY", server->name());
        ChildProcess game(launch);
        EXPECT_TRUE(game.waitForEnd(endLimit)) << (toTerminal ? "from a terminal" : "off a terminal")
                                               << ": still running; stderr so far: " << game.stderrText();
        EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
        EXPECT_EQ(game.exitStatus(), 0);
        return game.stderrText();
    }

    GameSandbox sandbox;
    std::unique_ptr<PrivateXServer> server;
};

TEST_P(NoDisplay, TheGameEndsAtOnceWithTheLineAsFromATerminal) {
    if (GetParam() == Unreachable::Refusing) {
        const fs::path authority = sandbox.dir() / "server-authority";
        writeAuthority(authority);
        server = std::make_unique<PrivateXServer>(XServerOptions{{800, 600}, 0, "", {"-auth", authority.string()}});
        ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";
        setenv("XAUTHORITY", (sandbox.dir() / "no-authority").c_str(), 1);
        ASSERT_FALSE(XConnection(server->name()).ok()) << "the server let a client without its cookie in";
    }
    const std::string offTerminal = endsBySelf(false);
    const std::string fromTerminal = endsBySelf(true);
    // Xlib may say first why it was refused, as it always did.
    EXPECT_EQ(offTerminal, fromTerminal);
    const ReadFailure read = lastStartupFailure(offTerminal);
    ASSERT_NE(read.failure, nullptr) << "no line of the game's: " << offTerminal;
    EXPECT_EQ(read.failure->kind, StartupKind::Input) << offTerminal;
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay, ::testing::Values(Unreachable::NoneNamed, Unreachable::Refusing),
                         [](const ::testing::TestParamInfo<Unreachable>& c) {
                             return std::string(c.param == Unreachable::NoneNamed ? "NoneNamed" : "Refusing");
                         });

}  // namespace
