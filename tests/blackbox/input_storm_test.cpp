// The real executable in its real window under a storm of pointer moves,
// clicks on every button and key presses sent through XTest, on whatever
// screen each one lands: the game keeps running, and a close request still
// ends it with status 0 and nothing on its error stream (under the sanitizer
// build, no memory error).

#include "support/archive_damage.h"
#include "support/child_process.h"
#include "support/game_end.h"
#include "support/game_sandbox.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Button {
    const char* image;  // in images/system/
    int x;
    int y;
};

// Every button of every screen, where the game places it.
const Button buttons[] = {
    {"startNoFocus", 50, 300},  {"aboutNoFocus", 132, 380},  {"soundOn", 340, 480},
    {"easyNoFocus", 143, 167},  {"mediumNoFocus", 131, 245}, {"hardNoFocus", 132, 324},
    {"insaneNoFocus", 124, 406}, {"back", 5, 470},
};

// The centre of a button, from the size of its image in the data folder.
std::pair<int, int> centreOf(const Button& b) {
    const std::string png = readBytes(fs::path(MORVADEL_DATA_DIR) / "images/system" / (std::string(b.image) + ".png"));
    auto side = [&](std::size_t at) {
        return int(std::uint32_t(std::uint8_t(png.at(at))) << 24 | std::uint32_t(std::uint8_t(png.at(at + 1))) << 16
                   | std::uint32_t(std::uint8_t(png.at(at + 2))) << 8 | std::uint8_t(png.at(at + 3)));
    };
    return {b.x + side(16) / 2, b.y + side(20) / 2};
}

TEST(InputStorm, RealWindowKeepsRunningAndClosesCleanly) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-test-env.sh";
    XConnection x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(x.hasXTest());
    GameSandbox sandbox;
    sandbox.packArchive();
    ChildProcess game(sandbox.launch(sandbox.gameDir()));
    const XWindowId found = x.waitForWindow("Morvadel", game.pid(), 20000ms);
    ASSERT_NE(found, 0u) << game.describeEnd() << " " << game.stderrText();
    GameWindow window(x.get(), found);
    window.takeKeyboardFocus();

    std::vector<std::pair<int, int>> centres;
    for (const Button& b : buttons)
        centres.push_back(centreOf(b));
    constexpr int events = 3000;
    std::mt19937 random(1612);
    std::map<std::string, int> counts;
    for (int i = 0; i < events; ++i) {
        const int kind = int(random() % 100);
        if (kind < 35) {
            window.movePointer(int(random() % 384), int(random() % 512));
            ++counts["pointer moves"];
        } else if (kind < 65) {
            const auto [cx, cy] = centres[random() % centres.size()];
            window.movePointer(cx, cy);
            window.click();
            ++counts["clicks on a button"];
        } else if (kind < 75) {
            window.click();
            ++counts["clicks elsewhere"];
        } else {
            const int pick = int(random() % 100);
            const Key key = pick < 3 ? Key::Escape : pick < 50 ? Key::Right : Key::Left;
            window.tap(key);
            ++counts[key == Key::Escape ? "Escape taps" : "arrow taps"];
        }
        // A hand's pace at most, so the game sees the screens change under it.
        if (i % 4 == 0)
            pause(milliseconds(2));
        if (i % 500 == 0) {
            ASSERT_FALSE(game.hasEnded()) << "after " << i << " events: " << game.describeEnd() << " "
                                          << game.stderrText();
        }
    }
    std::cout << "  " << events << " events:";
    for (const auto& [what, n] : counts)
        std::cout << " " << n << " " << what << ";";
    std::cout << "\n";
    pause(milliseconds(500));
    ASSERT_FALSE(game.hasEnded()) << game.describeEnd() << " " << game.stderrText();

    expectEndsOnCloseRequest(game, window);
}

}  // namespace
