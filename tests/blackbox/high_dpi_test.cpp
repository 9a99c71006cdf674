// The game on a screen scaled above 100 %, as GNOME, KDE and Xfce tell X
// programs: the Xft.dpi resource of an X server of the test's own. The
// window takes the desktop's scale, shows the screens of a 96 dpi desktop
// scaled, and takes a click where the start button is drawn.

#include "support/child_process.h"
#include "support/game_sandbox.h"
#include "support/menu_visit.h"
#include "support/x_display.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

// Large enough for the window at 200 % whole, which a capture needs.
constexpr Size screenSize{1600, 1200};

// The game on an X server of its own, through the main menu to the
// difficulty selection.
struct Visited {
    std::string problem;  // empty when the game showed its window
    Size window;
    MenuVisit screens;
};

Visited visitOn(int serverDpi, const std::string& resources) {
    Visited visited;
    PrivateXServer server({screenSize, serverDpi, resources, {}});
    if (!server.problem().empty()) {
        visited.problem = server.problem();
        return visited;
    }
    XConnection x(server.name());
    if (!x.ok()) {
        visited.problem = "no connection to " + server.name();
        return visited;
    }
    GameSandbox sandbox;
    sandbox.packArchive();
    Launch launch = sandbox.launch(sandbox.gameDir());
    launch.env = quietLeakCheck(launch.env);
    launch.env.set("DISPLAY", server.name());
    ChildProcess game(launch);
    const XWindowId found = x.waitForWindow("Morvadel", game.pid(), 30s);
    if (!found) {
        visited.problem = "no window; the game: " + game.describeEnd() + ", " + game.stderrText();
        return visited;
    }
    GameWindow window(x.get(), found);
    visited.window = {window.width(), window.height()};
    visited.screens = visitMenus(window, [&] { return game.hasEnded(); });
    return visited;
}

struct Scale {
    const char* name;
    int serverDpi;       // what the screen's size in millimetres says
    const char* xftDpi;  // what the desktop asks; nullptr: nothing
    Size window;
};
void PrintTo(const Scale& s, std::ostream* out) { *out << s.name; }

class HighDpi : public ::testing::TestWithParam<Scale> {
protected:
    // The screens of an unscaled desktop, once for all the cases.
    static void SetUpTestSuite() { unscaled = visitOn(96, ""); }
    static inline Visited unscaled;
};

TEST_P(HighDpi, TheWindowTakesTheDesktopsScaleAndShowsTheScreensScaledAndClickable) {
    ASSERT_EQ(unscaled.problem, "");
    ASSERT_FALSE(unscaled.screens.difficulty.empty()) << "the start button opened nothing at 96 dpi";
    ASSERT_EQ(std::make_pair(unscaled.window.w, unscaled.window.h), std::make_pair(384, 512));
    const Scale& scale = GetParam();
    const Visited scaled = visitOn(scale.serverDpi, scale.xftDpi ? std::string("Xft.dpi: ") + scale.xftDpi : "");
    ASSERT_EQ(scaled.problem, "");
    std::cout << "  window " << scaled.window.w << "x" << scaled.window.h << "\n";
    ASSERT_EQ(std::make_pair(scaled.window.w, scaled.window.h), std::make_pair(scale.window.w, scale.window.h));

    // The menu, the start button lit under the pointer, and the difficulty
    // selection (the hard level lit: the pointer stays where it clicked).
    const std::pair<const char*, Image MenuVisit::*> screens[] = {
        {"menu", &MenuVisit::menu}, {"lit", &MenuVisit::lit}, {"difficulty", &MenuVisit::difficulty}};
    for (const auto& [name, screen] : screens) {
        const Image& shown = scaled.screens.*screen;
        ASSERT_FALSE(shown.empty()) << "no still " << name << " screen";
        const Image expected = (unscaled.screens.*screen).scaledSharp(scale.window.w, scale.window.h);
        const int differing = shown.differingPixels(expected);
        EXPECT_EQ(differing, 0) << "pixels of the " << name << " screen unlike the 96 dpi one scaled";
        if (differing) {
            const std::string stem = std::string(MORVADEL_BUILD_DIR) + "/high-dpi-" + scale.name + "-" + name;
            shown.writePng(stem + ".png");
            expected.writePng(stem + "-expected.png");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, HighDpi,
    ::testing::Values(Scale{"XftDpi192", 192, "192", {768, 1024}}, Scale{"XftDpi144", 144, "144", {576, 768}},
                      // The screen's own size says nothing of the desktop's scale.
                      Scale{"ScreenOf192DpiWithoutXftDpi", 192, nullptr, {384, 512}}),
    [](const ::testing::TestParamInfo<Scale>& s) { return std::string(s.param.name); });

}  // namespace
