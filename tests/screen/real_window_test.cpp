// The game as a player meets it: the real executable in its own window on an
// X server of its own, driven by a real pointer and keyboard (XTest) and
// looked at through the window's pixels. The expected pictures are composed
// from the images in the very archive the game reads.

#include "assets/layout.h"
#include "support/child_process.h"
#include "support/image.h"
#include "support/private_sink.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_physfs.h>
#include <physfs.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int width = 384;
constexpr int height = 512;

// The number of pixels that differ by more than the rounding between the
// game's drawing and the composition here (measured: one level at most).
int mismatch(const Image& a, const Image& b, int tolerance = 2) {
    if (a.empty())
        return width * height;
    return a.differingPixels(b, tolerance);
}

void savePng(const Image& image, const std::string& label) {
    const std::string dir = std::string(MORVADEL_BUILD_DIR) + "/screen-failures";
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/RealWindow-" + label + ".png";
    if (image.writePng(path))
        std::fprintf(stderr, "saved %s\n", path.c_str());
}

// The images as the game reads them: from data.dat beside it.
class Archive {
public:
    Archive() {
        PHYSFS_init(nullptr);
        mounted = PHYSFS_mount(MORVADEL_BUILD_DIR "/data.dat", "/", 1) != 0;
        al_set_physfs_file_interface();
        al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    ~Archive() {
        for (auto& [name, bitmap] : images)
            al_destroy_bitmap(bitmap);
        al_restore_state(&state);
        al_set_standard_file_interface();
        PHYSFS_deinit();
    }
    bool ok() const { return mounted; }

    ALLEGRO_BITMAP* image(const std::string& name) {
        auto it = images.find(name);
        if (it != images.end())
            return it->second;
        ALLEGRO_BITMAP* b = al_load_bitmap(("images/system/" + name + ".png").c_str());
        images[name] = b;
        return b;
    }

private:
    bool mounted = false;
    ALLEGRO_STATE state;
    std::map<std::string, ALLEGRO_BITMAP*> images;
};

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, nullptr));
        ASSERT_TRUE(al_init_image_addon());
        archive = std::make_unique<Archive>();
        ASSERT_TRUE(archive->ok()) << "no data.dat in " MORVADEL_BUILD_DIR;

        // An X server of our own: other test programs running at the same
        // time move the pointer and stack windows on the shared one. It
        // writes the display number it picked to its standard output.
        Launch server;
        server.program = "Xvfb";
        server.args = {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"};
        ASSERT_NO_THROW(xServer = std::make_unique<ChildProcess>(server)) << "Xvfb could not be started";
        std::string number;
        waitUntil(milliseconds(10000), [&] {
            const std::string out = xServer->stdoutText();
            number = out.substr(0, out.find('\n'));
            return out.find('\n') != std::string::npos || xServer->hasEnded();
        });
        ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
        displayName = ":" + number;
        x = std::make_unique<XConnection>(displayName);
        ASSERT_TRUE(x->ok());
        ASSERT_TRUE(x->hasXTest());

        sink = std::make_unique<PrivateSink>("morvadel_screens");
        ASSERT_TRUE(sink->ok()) << "no PulseAudio server: run under tools/with-test-env.sh";
        // The exit status is what this test checks, and LeakSanitizer's would
        // replace it (see quietLeakCheck).
        Launch launch;
        launch.program = MORVADEL_EXE;
        launch.env = quietLeakCheck(Environment::inherited());
        launch.env.set("DISPLAY", displayName).set("PULSE_SINK", sink->name());
        ASSERT_NO_THROW(game = std::make_unique<ChildProcess>(launch));
        ASSERT_FALSE(game->hasEnded());
        const XWindowId found = x->waitForWindow("Morvadel", 0, milliseconds(15000));
        ASSERT_NE(found, 0ul) << "no window titled Morvadel appeared";
        window.emplace(x->get(), found);
        EXPECT_EQ(window->width(), width);
        EXPECT_EQ(window->height(), height);
    }

    void TearDown() override {
        window.reset();
        if (game)
            game->terminate(milliseconds(5000));
        game.reset();
        x.reset();
        if (xServer)
            xServer->terminate(milliseconds(5000));
        xServer.reset();
        sink.reset();
        archive.reset();
    }

    Image compose(const std::vector<std::string>& names) {
        ALLEGRO_BITMAP* canvas = al_create_bitmap(width, height);
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
        al_set_target_bitmap(canvas);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        for (const std::string& name : names) {
            ALLEGRO_BITMAP* b = archive->image(name);
            EXPECT_NE(b, nullptr) << name;
            const Placement place = placementOf(name);
            if (b)
                al_draw_bitmap(b, float(place.x), float(place.y), 0);
        }
        al_restore_state(&state);
        Image out(width, height);
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx) {
                Rgba& d = out.at(xx, yy);
                al_unmap_rgb(al_get_pixel(canvas, xx, yy), &d.r, &d.g, &d.b);
            }
        al_destroy_bitmap(canvas);
        return out;
    }

    // Main menu or difficulty selection with the pointer at (px, py) in the
    // window: a two-state button is lit while the pointer is on it.
    Image expectedMenu(bool levels, int px, int py, bool sound = true) {
        std::vector<std::string> names = {"background", levels ? "selectDifficulty" : "logo"};
        const std::vector<std::string> stems =
            levels ? std::vector<std::string>{"easy", "medium", "hard", "insane"}
                   : std::vector<std::string>{"start", "about"};
        for (const std::string& stem : stems)
            names.push_back(stem + (on(stem + "NoFocus", px, py) ? "Focus" : "NoFocus"));
        if (levels)
            names.push_back("back");
        names.push_back(sound ? "soundOn" : "soundOff");
        return compose(names);
    }

    bool on(const std::string& name, int px, int py) {
        ALLEGRO_BITMAP* b = archive->image(name);
        const Placement at = placementOf(name);
        return b && at.x <= px && px <= at.x + al_get_bitmap_width(b) && at.y <= py &&
               py <= at.y + al_get_bitmap_height(b);
    }

    std::pair<int, int> centre(const std::string& name) {
        ALLEGRO_BITMAP* b = archive->image(name);
        const Placement at = placementOf(name);
        return {at.x + al_get_bitmap_width(b) / 2, at.y + al_get_bitmap_height(b) / 2};
    }

    // Waits until the window shows `expected` (up to rounding) rather than
    // `other`; on a timeout saves both and the last capture.
    ::testing::AssertionResult shows(const Image& expected, const Image& other, const std::string& label,
                                     double seconds = 5) {
        const int apart = mismatch(expected, other);
        if (apart < 100)
            return ::testing::AssertionFailure() << label << ": the expected picture and the one it must not "
                                                 << "be are too alike (" << apart << " pixels apart)";
        Deadline deadline(std::chrono::duration_cast<milliseconds>(std::chrono::duration<double>(seconds)));
        Image last;
        int m = 1000;
        while (!deadline.passed()) {
            last = window->capture();
            m = mismatch(last, expected);
            if (m == 0)
                return ::testing::AssertionSuccess();
            pause(milliseconds(30));
        }
        savePng(last, label + "-window");
        savePng(expected, label + "-expected");
        return ::testing::AssertionFailure() << label << ": the window does not show the expected picture ("
                                             << m << " pixels differ)";
    }

    std::unique_ptr<Archive> archive;
    std::unique_ptr<PrivateSink> sink;
    std::unique_ptr<ChildProcess> xServer;
    std::unique_ptr<ChildProcess> game;
    std::string displayName;
    std::unique_ptr<XConnection> x;
    std::optional<GameWindow> window;
};

TEST_F(RealWindow, PointerLightsTheStartButtonAClickOpensTheLevelsAnyButtonActsAndEscapeReturns) {
    // Start with the pointer off the window.
    window->movePointer(window->left() + width + 20 < 800 ? width + 20 : -window->left(),
                        window->top() + height + 20 < 600 ? height + 20 : -window->top());
    const Image menuPlain = expectedMenu(false, -100, -100);
    const auto [sx, sy] = centre("startNoFocus");
    const Image menuStartLit = expectedMenu(false, sx, sy);
    ASSERT_TRUE(shows(menuPlain, menuStartLit, "menu"));

    window->movePointer(sx, sy);
    ASSERT_TRUE(shows(menuStartLit, menuPlain, "start-lit"));

    // A left click: the levels, lit as the pointer stands on them right away.
    window->click(1);
    const Image levels = expectedMenu(true, sx, sy);
    ASSERT_TRUE(shows(levels, menuStartLit, "levels"));

    // The right button acts like the left: back to the menu.
    const auto [bx, by] = centre("back");
    window->movePointer(bx, by);
    window->click(3);
    const Image menuFromBack = expectedMenu(false, bx, by);
    ASSERT_TRUE(shows(menuFromBack, expectedMenu(true, bx, by), "menu-by-right-button"));

    // So does the middle one: the about screen.
    const auto [ax, ay] = centre("aboutNoFocus");
    window->movePointer(ax, ay);
    const Image aboutLit = expectedMenu(false, ax, ay);
    ASSERT_TRUE(shows(aboutLit, menuFromBack, "about-lit"));
    window->click(2);
    const Image about = compose({"background", "aboutInfo", "back"});
    ASSERT_TRUE(shows(about, aboutLit, "about-by-middle-button"));

    // Escape returns to the menu, the pointer still on the about button.
    window->tap(Key::Escape);
    ASSERT_TRUE(shows(aboutLit, about, "menu-after-escape"));

    // The sound toggle by a right click shows the sound off.
    const auto [tx, ty] = centre("soundOn");
    window->movePointer(tx, ty);
    window->click(3);
    ASSERT_TRUE(shows(expectedMenu(false, tx, ty, false), expectedMenu(false, tx, ty, true), "sound-off"));

    // Closing the window ends the game, with status 0.
    window->requestClose();
    const auto closed = Clock::now();
    EXPECT_EQ(game->waitForEnd(milliseconds(20000)) && game->exitedNormally() ? game->exitStatus() : -1, 0)
        << "the game did not exit with status 0 within 20 s of the close request";
    std::printf("the game exited %.0f ms after the close request\n",
                std::chrono::duration<double, std::milli>(Clock::now() - closed).count());
}

TEST_F(RealWindow, PointerLeavingTheWindowUnlightsItsButtonAndIsForgottenAcrossScreenChanges) {
    ASSERT_LT(window->left() + width + 20, 800) << "no room right of the window to put the pointer";
    const int outsideX = width + 20;
    const int outsideY = height / 2;
    const Image menuPlain = expectedMenu(false, -100, -100);
    const auto [sx, sy] = centre("startNoFocus");
    const Image menuStartLit = expectedMenu(false, sx, sy);
    // The window bears its title before start-up is done: wait for the menu.
    window->movePointer(outsideX, outsideY);
    ASSERT_TRUE(shows(menuPlain, menuStartLit, "menu"));
    window->movePointer(sx, sy);
    ASSERT_TRUE(shows(menuStartLit, menuPlain, "start-lit"));

    // Out of the window: nothing is under the pointer any more.
    window->movePointer(outsideX, outsideY);
    EXPECT_TRUE(shows(menuPlain, menuStartLit, "start-unlit-after-leaving"));

    // Back in on the start button and through to the levels, where the
    // pointer stands on one of them.
    window->movePointer(sx, sy);
    ASSERT_TRUE(shows(menuStartLit, menuPlain, "start-lit-again"));
    window->click(1);
    const Image levelsLit = expectedMenu(true, sx, sy);
    const Image levelsPlain = expectedMenu(true, -100, -100);
    ASSERT_TRUE(shows(levelsLit, levelsPlain, "levels-lit-under-pointer"));
    window->movePointer(outsideX, outsideY);
    EXPECT_TRUE(shows(levelsPlain, levelsLit, "levels-unlit-after-leaving"));

    // A screen change with the pointer still outside lights nothing where
    // the pointer was last seen in the window.
    window->takeKeyboardFocus();
    window->tap(Key::Escape);
    EXPECT_TRUE(shows(menuPlain, menuStartLit, "menu-after-escape-unlit"));
    // A click outside the window does nothing either.
    window->click(1);
    pause(milliseconds(300));
    EXPECT_TRUE(shows(menuPlain, levelsPlain, "menu-after-click-outside", 1));

    // The next movement inside tests afresh.
    window->movePointer(sx, sy);
    EXPECT_TRUE(shows(menuStartLit, menuPlain, "start-lit-on-return"));
    window->movePointer(sx + 1, sy);
    window->click(1);
    EXPECT_TRUE(shows(expectedMenu(true, sx + 1, sy), menuStartLit, "levels-by-click-on-return"));
}

}  // namespace
