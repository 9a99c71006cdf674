// A press of the mouse acts on the button under the pointer, and only there:
// every button's rectangle is probed at its centre, its four corners (the
// right and bottom edges included) and one pixel beyond each side.

#include "screen/screen_support.h"

#include <sstream>

namespace {

// What a press is expected to do. Nothing appears in no table row; it is the expectation for
// probes that miss the button.
enum class Effect { Nothing, Goto, ToggleSound, StartLevel };

struct Button {
    const char* sprite;
    Effect effect;
    // Rows for ToggleSound name their own screen here, but the check ignores it and expects the
    // menu's screen to stay.
    Screen target;  // Goto
    // Zero in rows with another effect is filler, since the level is compared only after a
    // StartLevel press.
    int level;      // StartLevel
};

struct ScreenButtons {
    Screen screen;
    std::vector<Button> buttons;
};

// The expected behaviour, keyed by screen as well as sprite because one sprite can lead to
// different places: "back" goes to MainMenu from About but to DifficultySelect from Results.
const std::vector<ScreenButtons>& menus() {
    static const std::vector<ScreenButtons> table = {
        {MainMenu,
         {{"startNoFocus", Effect::Goto, DifficultySelect, 0},
          {"aboutNoFocus", Effect::Goto, About, 0},
          {"soundOn", Effect::ToggleSound, MainMenu, 0}}},
        {DifficultySelect,
         {{"easyNoFocus", Effect::StartLevel, Play, 0},
          {"mediumNoFocus", Effect::StartLevel, Play, 1},
          {"hardNoFocus", Effect::StartLevel, Play, 2},
          {"insaneNoFocus", Effect::StartLevel, Play, 3},
          {"back", Effect::Goto, MainMenu, 0},
          {"soundOn", Effect::ToggleSound, DifficultySelect, 0}}},
        {About, {{"back", Effect::Goto, MainMenu, 0}}},
        {Results, {{"back", Effect::Goto, DifficultySelect, 0}}},
    };
    return table;
}

struct Probe {
    const char* where;
    int x;
    int y;
    bool inside;
};

// Each outside probe misses on one axis only, keeping the centre coordinate on the other, so a
// single wrong edge shows up alone. With x = 10 and w = 5, cx is 12 and the left probe is at 9.
// right() and bottom() are taken as the last coordinates still inside.
std::vector<Probe> probesAround(const Rect& r) {
    const int cx = r.x + r.w / 2;
    const int cy = r.y + r.h / 2;
    return {
        {"centre", cx, cy, true},
        {"top left corner", r.x, r.y, true},
        {"top right corner", r.right(), r.y, true},
        {"bottom left corner", r.x, r.bottom(), true},
        {"bottom right corner", r.right(), r.bottom(), true},
        {"left of it", r.x - 1, cy, false},
        {"right of it", r.right() + 1, cy, false},
        {"above it", cx, r.y - 1, false},
        {"below it", cx, r.bottom() + 1, false},
    };
}

// Both ends are inclusive, matching the corner probes above.
bool within(const Rect& r, int x, int y) { return r.x <= x && x <= r.right() && r.y <= y && y <= r.bottom(); }

class MenuPress : public GameOnDisplay {
protected:
    // Puts the game on that screen with nothing running, the sound as given
    // and the play presets spoilt, so a press shows what it sets.
    void prepare(Screen s, bool sound) {
        // Has to leave isOver() true, because rows that start no level check exactly that after
        // the press.
        game.abandon();
        soundEnabled = sound;
        lastAnswerCorrect = false;
        openingPhase = false;
        fadeMode = NoFade;
        fadeFrame = 7;
        changeScreen(s);
    }
};

TEST_F(MenuPress, EachButtonActsOnItsWholeRectangleEdgesIncludedAndNotOnePixelBeyond) {
    int rows = 0;
    for (const ScreenButtons& menu : menus()) {
        for (const Button& button : menu.buttons) {
            const Rect r = rectOf(button.sprite);
            // A rectangle without width would put left, centre and right probes on top of each
            // other, and the row would prove little.
            ASSERT_GT(r.w, 0) << button.sprite;
            for (const Probe& probe : probesAround(r)) {
                // A point beyond one button must not be inside a neighbour, or
                // the row would test the neighbour instead.
                if (!probe.inside) {
                    // The list includes the button itself, so this also confirms that the probe is
                    // outside its own rectangle.
                    for (const Button& other : menu.buttons)
                        ASSERT_FALSE(within(rectOf(other.sprite), probe.x, probe.y))
                            << "the art now overlaps: " << probe.where << " " << button.sprite << " is on "
                            << other.sprite;
                }
                // Both starting states are needed to see the toggle work in each direction and
                // every other press leave the sound alone.
                for (bool soundBefore : {true, false}) {
                    std::ostringstream row;
                    row << screenName(menu.screen) << ": press " << probe.where << " " << button.sprite << " at ("
                        << probe.x << "," << probe.y << "), sound " << (soundBefore ? "on" : "off");
                    SCOPED_TRACE(row.str());
                    ++rows;
                    // Repeated for each row, since the press before may have changed the screen,
                    // flipped the sound or started a game.
                    prepare(menu.screen, soundBefore);
                    pressAt(probe.x, probe.y);

                    // A miss expects Nothing, so hits and misses go through the same checks below.
                    const Effect effect = probe.inside ? button.effect : Effect::Nothing;
                    const Screen expectedScreen =
                        effect == Effect::Goto || effect == Effect::StartLevel ? button.target : menu.screen;
                    EXPECT_EQ(screenName(screen), std::string(screenName(expectedScreen)));
                    EXPECT_EQ(soundEnabled, effect == Effect::ToggleSound ? !soundBefore : soundBefore);
                    if (effect == Effect::StartLevel) {
                        EXPECT_FALSE(game.isOver());
                        EXPECT_EQ(game.difficulty(), button.level);
                        EXPECT_EQ(game.score().seconds(), 0);
                        EXPECT_EQ(game.score().errors(), 0u);
                        EXPECT_TRUE(currentCard.get() >= 0 && currentCard.get() <= 3) << currentCard.get();
                    } else {
                        EXPECT_TRUE(game.isOver()) << "a game started";
                    }
                    // Depends on the screen and not on the effect, so misses, "back" and the sound
                    // button count too. prepare() left other values, such as fadeFrame 7, so the 0
                    // must come from the press.
                    if (menu.screen == DifficultySelect) {
                        // Every press there readies the play screen, level or not.
                        EXPECT_TRUE(lastAnswerCorrect);
                        EXPECT_TRUE(openingPhase);
                        EXPECT_EQ(fadeMode, 1);
                        EXPECT_EQ(fadeFrame, 0);
                    }
                }
            }
        }
    }
    // Two sound states, nine probes and 11 buttons (3, 6, 1 and 1 per menu) give 198 rows. A
    // button or probe added above must be counted here too.
    EXPECT_EQ(rows, 2 * 9 * (3 + 6 + 1 + 1));
}

TEST_F(MenuPress, LevelButtonsDealTwentyMoreCardsPerLevel) {
    // easy 31 cards, each level 20 more; the first is shown, not judged.
    const char* levels[] = {"easyNoFocus", "mediumNoFocus", "hardNoFocus", "insaneNoFocus"};
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(levels[level]);
        prepare(DifficultySelect, true);
        pressOn(levels[level]);
        ASSERT_EQ(screen, Play);
        Player player;
        passOpening();
        int judged = 0;
        // The limit of 1000 ends the loop if the game never finishes; the count check then fails
        // instead of the test hanging.
        while (!game.isOver() && judged < 1000) {
            player.answer(true);
            ++judged;
        }
        // One less than the cards dealt: 30 answers for level 0, 90 for level 3.
        EXPECT_EQ(judged, 20 * level + 30);
    }
}

TEST_F(MenuPress, PressesOnThePlayScreenDoNothingWhereverThePointerIs) {
    startThroughButton("easyNoFocus");
    // A copy taken before the presses, so that a newly dealt card would be noticed.
    const Card shown = currentCard;
    // Nothing is reset between presses: the same game has to survive a press at the centre of
    // every menu button in turn.
    for (const ScreenButtons& menu : menus())
        for (const Button& button : menu.buttons) {
            SCOPED_TRACE(button.sprite);
            const Rect r = rectOf(button.sprite);
            pressAt(r.x + r.w / 2, r.y + r.h / 2);
            EXPECT_EQ(screen, Play);
            EXPECT_TRUE(soundEnabled);
            EXPECT_FALSE(game.isOver());
            EXPECT_EQ(game.difficulty(), 0);
            EXPECT_EQ(currentCard, shown);
        }
}

TEST_F(MenuPress, APressWithoutAnyPointerMovementDoesNothing) {
    // Nothing is lit before the pointer was ever seen.
    for (Screen s : {MainMenu, DifficultySelect, About, Results}) {
        SCOPED_TRACE(screenName(s));
        prepare(s, true);
        // Called directly because pressAt() takes a position; no round of this loop may give the
        // pointer one beforehand.
        onMouseDown();
        EXPECT_EQ(screen, s);
        EXPECT_TRUE(soundEnabled);
        EXPECT_TRUE(game.isOver());
    }
}

}  // namespace
