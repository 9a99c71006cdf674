// Whole games played in the real window, judged from the screen and the
// sound card alone.

#include "player/game_process.h"
#include "player/player.h"
#include "player/sound_monitor.h"
#include "player/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>

namespace {

struct Session {
    DisplayTurn turn{milliseconds(240000)};
    XConnection x;
    PrivateSink sink{"morvadel_player"};
    GameProcess game;
    std::optional<GameWindow> window;
    Sightings sightings;
    std::optional<Player> player;
    Image mainMenu;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.x.ok()) << "no X display: run under tools/with-test-env.sh";
        ASSERT_TRUE(s.turn.held()) << "another player kept this display for 4 minutes";
        ASSERT_TRUE(s.sink.ok()) << "no sound server: run under tools/with-test-env.sh";
        ASSERT_EQ(s.game.start(MORVADEL_EXE, {"PULSE_SINK=" + s.sink.name()}), "");
        const XWindowId found = s.x.waitForWindow("Morvadel", s.game.pid(), milliseconds(20000));
        ASSERT_NE(found, 0u) << "no window titled Morvadel; game: "
                             << s.game.waitForExit(milliseconds(0)).describe() << "\n" << s.game.errorOutput();
        s.window.emplace(s.x.get(), found);
        ASSERT_EQ(s.window->width(), areas::window.w);
        ASSERT_EQ(s.window->height(), areas::window.h);
        s.player.emplace(*s.window, s.sightings);
        ASSERT_EQ(s.player->readerProblem(), "");
        s.mainMenu = s.player->takeUp(milliseconds(20000));
        s.sightings.keep("main-menu", s.mainMenu);
    }

    void TearDown() override {
        // Every test ends the way a player does, by closing the window, and
        // the game must leave cleanly from wherever it was left.
        if (s.game.running() && s.window) {
            s.window->requestClose();
            const ExitStatus status = s.game.waitForExit(milliseconds(10000));
            EXPECT_TRUE(status.finished && status.exited && status.code == 0)
                << "closing the window: " << status.describe() << "\n" << s.game.errorOutput();
        }
        s.game.kill();
        if (HasFailure()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name();
            for (char& c : name)
                if (c == '/')
                    c = '_';
            const std::string dir = std::string(MORVADEL_BUILD_DIR) + "/player-failures/" + name;
            std::filesystem::remove_all(dir);
            s.sightings.save(dir);
            std::ofstream(dir + "/game-stderr.txt") << s.game.errorOutput();
            std::cerr << "screens of this failure: " << dir << "\n";
        }
    }

    Player& player() { return *s.player; }
    GameWindow& window() { return *s.window; }

    Session s;
};

struct GameCase {
    const char* name;
    Level level;
    int cards;           // cards to judge in a game without mistakes
    std::set<int> wrong; // answer numbers answered wrong on purpose
};

// ctest lists each case by its name, not its bytes.
void PrintTo(const GameCase& c, std::ostream* out) { *out << c.name; }

class WholeGame : public PlayerTest, public ::testing::WithParamInterface<GameCase> {};

TEST_P(WholeGame, TakesOneAnswerPerCardPlusOnePerMistakeAndScoresThem) {
    const GameCase& c = GetParam();
    const int mistakes = int(c.wrong.size());
    const int expectedAnswers = c.cards + mistakes;

    const Opening opening = player().startGame(c.level);
    EXPECT_TRUE(opening.startButtonLit) << "the start button did not light under the pointer";
    EXPECT_TRUE(opening.levelButtonLit) << "the level button did not light under the pointer";
    // The first picture stands alone until the clock has ticked twice. The
    // clock starts when the game takes the click, which it showed by the
    // first picture: a starved game takes it late, and later draws late
    // by about as much.
    EXPECT_GE(opening.aloneSeconds, 0.8);
    EXPECT_LE(opening.aloneSeconds, 2.6 + opening.pictureSeconds)
        << "first picture after " << opening.pictureSeconds << " s";
    // The opening ends on the frame after a tick, so the restarted clock
    // reaches its third second, and shows, about 3 s after the overlay.
    EXPECT_GE(opening.clockAfterSeconds, 2.5);
    EXPECT_LE(opening.clockAfterSeconds, 3.6 + opening.pictureSeconds)
        << "first picture after " << opening.pictureSeconds << " s";

    const GameRecord game = player().play(c.wrong, expectedAnswers + 3);
    ASSERT_TRUE(game.resultsShown) << "no results screen after " << game.answers.size() << " answers";
    EXPECT_EQ(int(game.answers.size()), expectedAnswers)
        << "the results came after this many answers (the play screen was there before each of them)";
    EXPECT_LE(game.distinctPictures, 4);

    int mistakesSoFar = 0;
    for (std::size_t i = 0; i < game.answers.size(); ++i) {
        const Answer& a = game.answers[i];
        const int n = int(i) + 1;
        SCOPED_TRACE("answer " + std::to_string(n) + ", clock read '" + a.clockText + "', errors read '"
                     + a.errorsText + "'");
        // The mark follows a wrong answer and leaves with the next right one.
        EXPECT_EQ(a.penaltyShown, c.wrong.count(n - 1) == 1);
        // The top line keeps the score as it goes: errors, and the whole
        // seconds since the opening ended plus five per error. The frame
        // read was drawn between the press before and the capture, which a
        // starved game can hold apart for long: the clock on it lies between
        // the whole seconds at the one and at the other (give or take the
        // moment the opening was seen to end).
        EXPECT_EQ(parseCount(a.errorsText), std::optional<int>(mistakesSoFar));
        const std::optional<int> clock = parseClock(a.clockText);
        ASSERT_TRUE(clock);
        EXPECT_GE(*clock, a.secondsDrawnAfter + 5 * mistakesSoFar - 1.3)
            << "drawn after " << a.secondsDrawnAfter << " s of play";
        EXPECT_LE(*clock, a.secondsPlayed + 5 * mistakesSoFar + 0.5) << "captured after " << a.secondsPlayed << " s";
        mistakesSoFar += int(c.wrong.count(n));
    }

    const std::string errorsText = player().readResultsErrors(game.results);
    const std::string timeText = player().readResultsTime(game.results);
    std::cout << "  opening " << opening.aloneSeconds << " s, clock after " << opening.clockAfterSeconds << " s, "
              << game.answers.size() << " answers, " << game.distinctPictures << " pictures, played "
              << game.playedSeconds << " s; results read: time '" << timeText << "', errors '" << errorsText
              << "'\n";
    EXPECT_EQ(parseCount(errorsText), std::optional<int>(mistakes)) << "errors read as '" << errorsText << "'";
    const std::optional<int> seconds = parseClock(timeText);
    ASSERT_TRUE(seconds) << "time read as '" << timeText << "'";
    EXPECT_NEAR(*seconds, game.playedSeconds + 5 * mistakes, 2.0)
        << "time read as '" << timeText << "', played " << game.playedSeconds << " s with " << mistakes
        << " mistakes";
}

INSTANTIATE_TEST_SUITE_P(
    Levels, WholeGame,
    ::testing::Values(GameCase{"EasyWithoutMistakes", Level::Easy, 30, {}},
                      GameCase{"MediumWithTwoMistakes", Level::Medium, 50, {12, 37}},
                      // Two in a row at the very start, and one on the last-but-one card.
                      GameCase{"EasyWithThreeMistakes", Level::Easy, 30, {1, 2, 32}}),
    [](const ::testing::TestParamInfo<GameCase>& row) { return std::string(row.param.name); });

// The game clock starts with the level press: the first picture stands alone
// for two whole seconds, and the results count the whole seconds played
// after it, plus five per mistake. "Within" means one frame (1/120 s) plus
// the jitter measured here, on this machine now, as this player sees it:
// the longest wait from an answer key's press to the change on screen (the
// way from the level press to the question goes through the same input,
// frame and capture), and how far the clock's visible seconds stray from
// one second apart.
TEST_F(PlayerTest, GameClockCountsFromTheLevelPressOverSeveralGames) {
    constexpr double frame = 1.0 / 120;
    struct Played {
        double opening = 0;
        double played = 0;
        int mistakes = 0;
        int finalSeconds = -1;
    };
    std::vector<Played> games;
    double reaction = 0;
    double wobble = 0;
    const std::vector<std::set<int>> mistakesOfEachGame = {{}, {4}, {2, 17}};
    for (const std::set<int>& wrong : mistakesOfEachGame) {
        SCOPED_TRACE("game " + std::to_string(games.size() + 1));
        Played g;
        g.mistakes = int(wrong.size());
        g.opening = player().startGame(Level::Easy).aloneSeconds;
        const std::vector<Clock::time_point> seconds = player().watchClock(6, milliseconds(10000));
        ASSERT_EQ(seconds.size(), 6u) << "the clock stopped changing";
        std::cout << "  seconds seen apart:";
        for (std::size_t i = 1; i < seconds.size(); ++i) {
            const double apart = secondsBetween(seconds[i - 1], seconds[i]);
            std::cout << " " << apart * 1000 << " ms";
            wobble = std::max(wobble, std::fabs(apart - 1.0));
        }
        std::cout << "\n";

        const GameRecord game = player().play(wrong, 30 + g.mistakes + 3);
        ASSERT_TRUE(game.resultsShown) << "no results screen after " << game.answers.size() << " answers";
        g.played = game.playedSeconds;
        for (const Answer& a : game.answers)
            reaction = std::max(reaction, a.reactionSeconds);
        EXPECT_EQ(parseCount(player().readResultsErrors(game.results)), std::optional<int>(g.mistakes));
        const std::string timeText = player().readResultsTime(game.results);
        const std::optional<int> total = parseClock(timeText);
        ASSERT_TRUE(total) << "time read as '" << timeText << "'";
        g.finalSeconds = *total;
        games.push_back(g);

        window().tap(Key::Escape);
        ASSERT_TRUE(player().waitForScreen(s.mainMenu, milliseconds(3000))) << "no main menu after the results";
    }

    const double jitter = reaction + wobble;
    const double tolerance = frame + jitter;
    std::cout << "  jitter " << jitter * 1000 << " ms (longest reaction " << reaction * 1000
              << " ms, seconds stray up to " << wobble * 1000 << " ms), tolerance " << tolerance * 1000 << " ms\n";
    for (std::size_t i = 0; i < games.size(); ++i) {
        const Played& g = games[i];
        const int expectedAtLeast = int(std::floor(g.played - tolerance)) + 5 * g.mistakes;
        const int expectedAtMost = int(std::floor(g.played + tolerance)) + 5 * g.mistakes;
        std::cout << "  game " << i + 1 << ": opening " << g.opening << " s (" << (g.opening - 2.0) * 1000
                  << " ms off), played " << g.played << " s with " << g.mistakes << " mistakes, final "
                  << g.finalSeconds << " s, expected " << expectedAtLeast << ".." << expectedAtMost << " s ("
                  << g.finalSeconds - (g.played + 5 * g.mistakes) << " s from the played time)\n";
        SCOPED_TRACE("game " + std::to_string(i + 1));
        EXPECT_NEAR(g.opening, 2.0, tolerance) << "from the level press to the question";
        EXPECT_GE(g.finalSeconds, expectedAtLeast);
        EXPECT_LE(g.finalSeconds, expectedAtMost);
    }
}

TEST_F(PlayerTest, EscapeReleasedMidGameReturnsToTheMainMenu) {
    player().startGame(Level::Easy);
    const GameRecord game = player().play({}, 3);
    ASSERT_FALSE(game.resultsShown);
    window().movePointer(areas::restX, areas::restY);

    window().pressKey(Key::Escape);
    pause(milliseconds(300));
    EXPECT_TRUE(player().onPlayScreen(window().capture())) << "the game left on Escape's press, not its release";
    window().releaseKey(Key::Escape);
    EXPECT_TRUE(player().waitForScreen(s.mainMenu, milliseconds(2000)));
}

TEST_F(PlayerTest, SoundToggleSilencesTheMusicAndClickingAgainRestartsIt) {
    SoundMonitor ears;
    ASSERT_EQ(ears.start(s.sink.name()), "");
    ASSERT_TRUE(ears.waitForSound(0, milliseconds(3000))) << "no music on the main menu";

    for (const char* where : {"main menu", "difficulty selection"}) {
        SCOPED_TRACE(where);
        if (std::string(where) == "difficulty selection")
            player().openDifficultySelect();
        const Image toggleOn = window().capture(areas::soundToggle);
        window().movePointer(areas::soundToggle.centreX(), areas::soundToggle.centreY());
        window().click();
        EXPECT_TRUE(player().waitForChange(areas::soundToggle, toggleOn, milliseconds(2000)))
            << "the toggle did not change its picture";
        std::size_t mark = ears.frames();
        EXPECT_TRUE(ears.waitForSilence(mark, milliseconds(300), milliseconds(1300))) << "music still heard";
        mark = ears.frames();
        pause(milliseconds(700));
        EXPECT_LE(ears.peak(mark, ears.frames()), 8) << "sound came back by itself";

        window().click();
        EXPECT_TRUE(player().waitForScreen(toggleOn, milliseconds(2000), areas::soundToggle))
            << "the toggle did not change back";
        mark = ears.frames();
        EXPECT_TRUE(ears.waitForSound(mark, milliseconds(1300))) << "music did not restart";
        window().movePointer(areas::restX, areas::restY);
    }
}

TEST_F(PlayerTest, ClosingTheWindowMidGameEndsTheProgramWithStatusZero) {
    player().startGame(Level::Easy);
    player().play({}, 2);
    window().requestClose();
    const ExitStatus status = s.game.waitForExit(milliseconds(10000));
    EXPECT_TRUE(status.finished) << "the game did not end within 10 s";
    EXPECT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0) << status.describe() << "\n" << s.game.errorOutput();
}

TEST_F(PlayerTest, DoubleClickOnResultsBackGoesOnToTheMainMenuWithoutStartingAGame) {
    // The level button was lit when this game was chosen, and neither the
    // play nor the results screen looks at it again: unless the difficulty
    // selection looks afresh at where the pointer is, the second click finds
    // that level still lit and starts a new game.
    player().startGame(Level::Easy);
    const GameRecord game = player().play({}, 33);
    ASSERT_TRUE(game.resultsShown);

    window().movePointer(areas::backButton.centreX(), areas::backButton.centreY());
    pause(milliseconds(100));
    window().click();
    pause(milliseconds(60));
    window().click();
    EXPECT_TRUE(player().waitForScreen(s.mainMenu, milliseconds(2000)));
    pause(milliseconds(500));
    EXPECT_TRUE(window().capture() == s.mainMenu) << "the screen moved on from the main menu by itself";
}

}  // namespace
