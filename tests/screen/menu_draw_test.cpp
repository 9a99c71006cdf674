// What the menus show: each two-state button lit exactly while the pointer is
// on it, the sound toggle by the setting, the about screen without it, back
// always alike; and the lit buttons following the pointer across screen
// changes, so that what is shown is what a press acts on.

#include "screen/screen_support.h"

#include <algorithm>
#include <sstream>

namespace {

struct TwoState {
    const char* noFocus;
    const char* focus;
};

const std::vector<TwoState> mainMenuButtons = {{"startNoFocus", "startFocus"}, {"aboutNoFocus", "aboutFocus"}};
const std::vector<TwoState> levelButtons = {{"easyNoFocus", "easyFocus"},
                                            {"mediumNoFocus", "mediumFocus"},
                                            {"hardNoFocus", "hardFocus"},
                                            {"insaneNoFocus", "insaneFocus"}};

bool under(const char* sprite, int x, int y) {
    const Rect r = rectOf(sprite);
    return r.x <= x && x <= r.right() && r.y <= y && y <= r.bottom();
}

class MenuDrawing : public GameOnDisplay {
protected:
    // The menu as a player should see it with the pointer at (x, y): each
    // two-state button lit when the pointer is on it, back and the toggle
    // drawn plainly, the toggle by the setting.
    Image expectedMenu(Screen s, int x, int y) {
        return render([&] {
            paint("background");
            const std::vector<TwoState>& buttons = s == MainMenu ? mainMenuButtons : levelButtons;
            paint(s == MainMenu ? "logo" : "selectDifficulty");
            for (const TwoState& b : buttons)
                paint(under(b.noFocus, x, y) ? b.focus : b.noFocus);
            if (s == DifficultySelect)
                paint("back");
            paint(soundEnabled ? "soundOn" : "soundOff");
        });
    }

    Image expectedAbout() {
        return render([] {
            paint("background");
            paint("aboutInfo");
            paint("back");
        });
    }

    ::testing::AssertionResult showsMenuFor(int x, int y, const std::string& label) {
        const Image frame = drawGameFrame();
        return sameArea(frame, expectedMenu(screen, x, y), {0, 0, displayWidth, displayHeight}, label);
    }
};

TEST_F(MenuDrawing, EveryButtonLooksDifferentLitAndTheSoundToggleOnFromOff) {
    // A player could not see a hover or the setting otherwise; and the other
    // tests, comparing frames, could not fail for showing the wrong image.
    const Rect whole{0, 0, displayWidth, displayHeight};
    for (const auto* buttons : {&mainMenuButtons, &levelButtons})
        for (const TwoState& b : *buttons) {
            const Image plain = render([&] { paint(b.noFocus); });
            const Image lit = render([&] { paint(b.focus); });
            EXPECT_TRUE(differentArea(plain, lit, unite(rectOf(b.noFocus), rectOf(b.focus)), b.noFocus));
        }
    const Image on = render([] { paint("soundOn"); });
    const Image off = render([] { paint("soundOff"); });
    EXPECT_TRUE(differentArea(on, off, rectOf("soundOn"), "soundOn/soundOff"));
    const Image about = expectedAbout();
    const Image aboutWithToggle = render([] {
        paint("background");
        paint("aboutInfo");
        paint("back");
        paint("soundOn");
    });
    EXPECT_TRUE(differentArea(about, aboutWithToggle, whole, "about with a toggle"));
}

TEST_F(MenuDrawing, EachButtonIsLitExactlyWhileThePointerIsOnItAndTheToggleFollowsTheSetting) {
    struct Row {
        Screen screen;
        const char* target;  // the sprite the pointer goes to; nullptr: nowhere near a button
    };
    const std::vector<Row> rows = {
        {MainMenu, nullptr},           {MainMenu, "startNoFocus"},        {MainMenu, "aboutNoFocus"},
        {MainMenu, "soundOn"},         {DifficultySelect, nullptr},       {DifficultySelect, "easyNoFocus"},
        {DifficultySelect, "mediumNoFocus"}, {DifficultySelect, "hardNoFocus"}, {DifficultySelect, "insaneNoFocus"},
        {DifficultySelect, "back"},    {DifficultySelect, "soundOn"},
    };
    for (const Row& row : rows)
        for (bool sound : {true, false}) {
            std::ostringstream label;
            label << screenName(row.screen) << "-" << (row.target ? row.target : "nowhere") << "-sound"
                  << (sound ? "On" : "Off");
            SCOPED_TRACE(label.str());
            soundEnabled = sound;
            changeScreen(row.screen);
            int x = 0;
            int y = 0;
            if (row.target) {
                const Rect r = rectOf(row.target);
                x = r.x + r.w / 2;
                y = r.y + r.h / 2;
            }
            moveTo(x, y);
            EXPECT_TRUE(showsMenuFor(x, y, label.str()));
            // A second frame with nothing changed shows the same.
            EXPECT_TRUE(showsMenuFor(x, y, label.str() + "-again"));
        }
}

TEST_F(MenuDrawing, ButtonGoesBackToPlainOnTheFrameAfterThePointerLeaves) {
    changeScreen(MainMenu);
    const Rect start = rectOf("startNoFocus");
    moveTo(start.x + 10, start.y + 10);
    EXPECT_TRUE(showsMenuFor(start.x + 10, start.y + 10, "on-start"));
    moveTo(start.right() + 1, start.y + 10);
    EXPECT_TRUE(showsMenuFor(start.right() + 1, start.y + 10, "just-off-start"));
}

TEST_F(MenuDrawing, AboutScreenShowsItsTextAndBackAloneWhateverThePointerAndSound) {
    changeScreen(About);
    const Rect back = rectOf("back");
    const Rect toggle = rectOf("soundOn");
    const struct {
        int x, y;
    } pointers[] = {{0, 0}, {back.x + back.w / 2, back.y + back.h / 2}, {toggle.x + 2, toggle.y + 2}};
    for (bool sound : {true, false})
        for (const auto& p : pointers) {
            std::ostringstream label;
            label << "about-" << p.x << "-" << p.y << (sound ? "-soundOn" : "-soundOff");
            SCOPED_TRACE(label.str());
            soundEnabled = sound;
            moveTo(p.x, p.y);
            EXPECT_TRUE(sameArea(drawGameFrame(), expectedAbout(), {0, 0, displayWidth, displayHeight}, label.str()));
        }
    EXPECT_FALSE(musicPlaying);
}

// The screen a press leads to lights its buttons at once as the pointer
// stands, so a button lit on an earlier visit is neither shown lit nor
// pressed.
class ScreenChange : public MenuDrawing {};

TEST_F(ScreenChange, LevelButtonPressedLastTimeIsNotLitWhenTheSelectionComesBack) {
    startThroughButton("easyNoFocus");
    ASSERT_TRUE(lookupSprite("easyNoFocus").isFocused());
    // Leave the game and come back through the start button.
    onKeyUp(ALLEGRO_KEY_ESCAPE);
    ASSERT_EQ(screen, MainMenu);
    const Rect start = rectOf("startNoFocus");
    // A point of the start button away from every level button.
    int x = -1;
    int y = -1;
    for (int py = start.y; py <= start.bottom() && x < 0; ++py)
        for (int px = start.x; px <= start.right() && x < 0; ++px) {
            bool clear = true;
            for (const TwoState& b : levelButtons)
                clear = clear && !under(b.noFocus, px, py) && !under("back", px, py) && !under("soundOn", px, py);
            if (clear) {
                x = px;
                y = py;
            }
        }
    ASSERT_GE(x, 0) << "every point of the start button is on a level button";
    pressAt(x, y);
    ASSERT_EQ(screen, DifficultySelect);
    EXPECT_TRUE(showsMenuFor(x, y, "levels-after-start"));
    onMouseDown();
    EXPECT_EQ(screen, DifficultySelect) << "a press away from every button started a game";
    EXPECT_TRUE(game.isOver());
}

TEST_F(ScreenChange, ButtonUnderThePointerIsLitAtOnceOnTheNewScreenAndAPressThereActsOnIt) {
    // A point of the start button that is also on a level button of the next
    // screen, if the layout has one.
    const Rect start = rectOf("startNoFocus");
    for (int level = 0; level < 4; ++level) {
        const TwoState& b = levelButtons[std::size_t(level)];
        const Rect r = rectOf(b.noFocus);
        const int x = std::max(start.x, r.x);
        const int y = std::max(start.y, r.y);
        if (x > std::min(start.right(), r.right()) || y > std::min(start.bottom(), r.bottom()))
            continue;
        SCOPED_TRACE(b.noFocus);
        game.abandon();
        changeScreen(MainMenu);
        pressAt(x, y);
        ASSERT_EQ(screen, DifficultySelect);
        EXPECT_TRUE(showsMenuFor(x, y, std::string("lit-at-once-") + b.noFocus));
        onMouseDown();
        EXPECT_EQ(screen, Play);
        EXPECT_EQ(game.difficulty(), level);
        return;
    }
    GTEST_SKIP() << "no level button shares a point with the start button in this art";
}

TEST_F(ScreenChange, DoubleClickOnResultsBackGoesToTheSelectionAndThenToTheMenuNeverIntoAGame) {
    // The previous game was started with the easy button, which stayed lit
    // while the game ran.
    ASSERT_NO_FATAL_FAILURE(playEasyGameToResults());
    ASSERT_TRUE(lookupSprite("easyNoFocus").isFocused());

    const Rect back = rectOf("back");
    const int x = back.x + back.w / 2;
    const int y = back.y + back.h / 2;
    moveTo(x, y);
    onMouseDown();
    EXPECT_EQ(screen, DifficultySelect);
    onMouseDown();
    EXPECT_EQ(screen, MainMenu) << "the second press should hit back on the selection";
    EXPECT_TRUE(game.isOver()) << "a game started";
    EXPECT_TRUE(showsMenuFor(x, y, "menu-after-double-click"));
}

}  // namespace
