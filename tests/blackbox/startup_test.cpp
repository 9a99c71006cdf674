// The built game as a player starts it: a copy of the executable in a fresh
// folder with an archive packed for the case, run as its own process on the
// test display, watched only through its window, its output and its exit.

#include "support/game_sandbox.h"
#include "support/child_process.h"
#include "support/failure_dialog.h"
#include "support/game_end.h"
#include "support/startup_messages.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Generous for the sanitizer build; they stretch on a busy machine, and a
// hang still fails.
constexpr auto windowLimit = 20s;
constexpr auto selfEndLimit = 20s;

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-test-env.sh";
        ASSERT_TRUE(x.ok()) << "cannot open the X display " << std::getenv("DISPLAY");
    }

    // Waits for the game window, found by its title, then checks that the
    // game stays up as the only window of its process with the menu drawn,
    // and that a close request ends it cleanly.
    void expectRunsUntilClosed(ChildProcess& game) {
        XWindowId window = 0;
        const bool titled = waitUntil(windowLimit, [&] {
            for (XWindowId w : x.topLevelWindowsOf(game.pid()))
                if (x.title(w) == "Morvadel")
                    window = w;
            return window != 0 || game.hasEnded();
        });
        ASSERT_TRUE(titled && window != 0)
            << "no window titled Morvadel within the limit; the game: " << game.describeEnd()
            << ", stderr: " << game.stderrText();
        ASSERT_FALSE(waitUntil(1s, [&] { return game.hasEnded(); }))
            << "the game ended by itself: " << game.describeEnd() << ", stderr: " << game.stderrText();
        EXPECT_EQ(x.topLevelWindowsOf(game.pid()), std::vector<XWindowId>{window});
        GameWindow shown(x.get(), window);
        EXPECT_EQ(std::make_pair(shown.width(), shown.height()), std::make_pair(384, 512));
        // Start-up leaves a black frame; only the main loop draws the menu.
        EXPECT_TRUE(waitUntil(windowLimit, [&] { return showsAnythingButBlack(shown.capture()); }))
            << "the window stayed black";
        EXPECT_FALSE(game.hasEnded()) << game.describeEnd();
        expectEndsOnCloseRequest(game, shown);
    }

    XConnection x;
    GameSandbox sandbox;
};

TEST_F(StartUp, CompleteArchiveOpensOneMorvadelWindowThatRunsUntilClosed) {
    sandbox.packArchive();
    ChildProcess game(sandbox.launch(sandbox.gameDir()));
    expectRunsUntilClosed(game);
}

TEST_F(StartUp, MissingArchiveReportsTheFontAndEndsByItself) {
    ChildProcess game(sandbox.launch(sandbox.gameDir()));
    expectReportsAndEnds(game, "failed to initialize the ttf font!\n");
}

TEST_F(StartUp, NoSoundOutputAnywhereReportsAudioLastAndEndsByItself) {
    sandbox.packArchive();
    Launch launch = sandbox.launch(sandbox.gameDir());
    launch.env = sandbox.withoutSound();
    ChildProcess game(launch);
    const FailureDialog shown = answerFailureDialog(x, game, selfEndLimit);
    EXPECT_EQ(shown.title, failureDialogTitle("failed to initialize audio!\n"));
    ASSERT_TRUE(game.waitForEnd(selfEndLimit)) << "still running; stderr so far: " << game.stderrText();
    EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
    EXPECT_EQ(game.exitStatus(), 0);
    // ALSA and OpenAL print their own complaints first; the game's word is last.
    const std::string err = game.stderrText();
    EXPECT_TRUE(endsWith(err, "failed to initialize audio!\n")) << "stderr: " << err;
}

// The archive is found beside the executable, never in the working
// directory, and arguments are ignored. Each decoy folder holds an archive
// that would change the outcome if the game read it.
TEST_F(StartUp, CompleteStartUpIgnoresWorkingDirectoryAndArguments) {
    sandbox.packArchive();
    const fs::path decoy = sandbox.makeDir("decoy");
    sandbox.packArchiveTo(decoy / "data.dat", {"fonts/badabb.ttf"});
    for (const fs::path& place : {decoy, fs::path("/")}) {
        SCOPED_TRACE("working directory " + place.string());
        ChildProcess game(sandbox.launch(place, {"--foo", "bar"}));
        expectRunsUntilClosed(game);
    }
}

TEST_F(StartUp, MissingImageReportIgnoresWorkingDirectoryAndArguments) {
    sandbox.packArchive({"images/system/logo.png"});
    const fs::path decoy = sandbox.makeDir("decoy");
    sandbox.packArchiveTo(decoy / "data.dat");
    ChildProcess game(sandbox.launch(decoy, {"--foo", "bar"}));
    expectReportsAndEnds(game, "failed to load logo image");
}

struct MissingFiles {
    const char* name;
    std::vector<std::string> paths;  // left out of the archive
    const char* message;             // all the game writes
};

std::ostream& operator<<(std::ostream& os, const MissingFiles& c) { return os << c.name; }

class StartUpWithout : public StartUp, public ::testing::WithParamInterface<MissingFiles> {};

// The first step that misses its file reports it and stops the rest, so
// one run names one file at most; images are named in their load order and
// without a newline.
TEST_P(StartUpWithout, ReportsTheFirstMissingFileAloneAndEndsByItself) {
    sandbox.packArchive(GetParam().paths);
    ChildProcess game(sandbox.launch(sandbox.gameDir()));
    expectReportsAndEnds(game, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveFiles, StartUpWithout,
    ::testing::Values(
        MissingFiles{"FontBeforeMusicAndImages",
                     {"fonts/badabb.ttf", "sounds/sound.ogg", "images/system/logo.png"},
                     "failed to initialize the ttf font!\n"},
        MissingFiles{"MusicBeforeImages", {"sounds/sound.ogg", "images/image2.png"},
                     "failed to load audio clip sample!\n"},
        MissingFiles{"AllImagesBackgroundFirst", {"images/"}, "failed to load background image"},
        MissingFiles{"Logo", {"images/system/logo.png"}, "failed to load logo image"},
        MissingFiles{"LogoBeforePicture", {"images/image2.png", "images/system/logo.png"},
                     "failed to load logo image"},
        MissingFiles{"Picture", {"images/image2.png"}, "failed to load image2 image"},
        MissingFiles{"PictureBeforeAboutInfo", {"images/system/aboutInfo.png", "images/image3.png"},
                     "failed to load image3 image"},
        MissingFiles{"BackLast", {"images/system/back.png"}, "failed to load back image"}),
    [](const ::testing::TestParamInfo<MissingFiles>& row) { return std::string(row.param.name); });

}  // namespace
