// The play screen frame by frame, from a game started through the real level
// button: how each picture arrives, what stands around it in each phase of
// the game, the clock and the penalty mark, the hand-over to the results, and
// the keys that must not count.

#include "screen/screen_support.h"

#include <algorithm>
#include <sstream>

namespace {

const Rect wholeScreen{0, 0, displayWidth, displayHeight};

// The sprite name is built from the card's number, so card 7 is looked up as "image7".
std::string pictureOf(const Card& card) { return "image" + std::to_string(card.get()); }

// How the picture is drawn in a reference frame.
struct Picture {
    // A default Picture is Plain, so {} in the tests means the untinted picture. None leaves the
    // bare background where the picture would be. Shade and alpha are read for Tinted alone.
    enum Kind { None, Plain, Tinted } kind = Plain;
    unsigned char shade = 255;
    unsigned char alpha = 255;
};

// A step past the last tinted frame asks for more than a byte holds: it
// stays at full colour.
Picture tinted(int shade, int alpha) {
    // The limit has to come before the cast: a shade of 256 would wrap to 0, which is black, while
    // the clamp gives 255.
    return {Picture::Tinted, static_cast<unsigned char>(std::min(shade, 255)),
            static_cast<unsigned char>(std::min(alpha, 255))};
}

// What stands around the picture.
enum class Phase { Opening, Question, Running };

// Each test drives the real game and compares what it draws with a reference frame that the
// fixture paints itself from the phase, tint, score and mark the test expects.
class PlayScreen : public GameOnDisplay {
protected:
    // The play screen as a player should see it.
    Image expectedPlay(const Card& card, Picture picture, Phase phase, int errors = 0, int seconds = 0,
                       bool markShows = false, const std::string& clock = "") {
        // Painting goes from back to front: background, picture, then whatever the phase puts
        // around it, then the penalty mark. Errors, seconds and clock have an effect in the
        // Running phase alone, whereas the mark is painted in whichever phase asks for it.
        return render([&] {
            paint("background");
            const Sprite& sprite = lookupSprite(pictureOf(card));
            if (picture.kind == Picture::Plain)
                paint(pictureOf(card).c_str());
            else if (picture.kind == Picture::Tinted)
                al_draw_tinted_bitmap(sprite.getBitmap(),
                                      al_map_rgba(picture.shade, picture.shade, picture.shade, picture.alpha),
                                      float(sprite.getX()), float(sprite.getY()), 0);
            if (phase == Phase::Question) {
                paint("gameQuestion");
                paint("noYes");
            } else if (phase == Phase::Running) {
                paint("noYes");
                paint(playErrors, std::to_string(errors));
                // A clock text given by the caller replaces the one from clockText, so a test can
                // state the label literally and not depend on the formatter.
                paint(playClock, clock.empty() ? clockText(seconds).text : clock);
            }
            if (markShows)
                paint(playPenalty, penaltyMark);
        });
    }

    // Draws frames until a picture's arrival is over.
    void settle() {
        // Twelve frames cover a whole arrival: ten tinted, one empty and one plain. No clock tick
        // is sent, so the score's seconds stay put, but a frame drawn here can still end an
        // opening whose two seconds have passed.
        for (int i = 0; i < 12; ++i)
            drawGameFrame();
        ASSERT_EQ(fadeMode, 0);
    }

    ::testing::AssertionResult shows(const Image& expected, const std::string& label) {
        // Every call draws one real frame and so moves the arrival on by one. The expected image
        // is an argument and is finished before that frame is drawn, so it reflects the state
        // before the frame's own changes.
        return sameArea(drawGameFrame(), expected, wholeScreen, label);
    }
};

TEST_F(PlayScreen, FirstPictureArrivesFromNearWhiteOverTenFramesThenAnEmptyFrameThenStandsAloneForTheOpening) {
    startThroughButton("easyNoFocus");
    const Card first = currentCard;
    const Rect picture = rectOf(pictureOf(first).c_str());
    ASSERT_EQ(picture.w, 254);
    for (int f = 1; f <= 10; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        // The first picture starts near white and darkens slightly while its alpha rises: shade
        // 254 and alpha 1 on frame 1, shade 245 and alpha 10 on frame 10.
        const Image expected = expectedPlay(first, tinted(255 - f, f), Phase::Opening);
        // The neighbouring frames' tints must look different, or this proves nothing.
        EXPECT_TRUE(differentArea(expected, expectedPlay(first, tinted(254 - f, f + 1), Phase::Opening), picture,
                                  "next tint"));
        EXPECT_TRUE(shows(expected, "opening-frame-" + std::to_string(f)));
    }
    // The arrival ends on this eleventh frame, which draws no picture; fadeMode is back at 0 once
    // it has been drawn.
    EXPECT_TRUE(shows(expectedPlay(first, {Picture::None}, Phase::Opening), "opening-frame-11-empty"));
    EXPECT_EQ(fadeMode, 0);
    EXPECT_TRUE(shows(expectedPlay(first, {}, Phase::Opening), "opening-frame-12-plain"));
    // One tick is short of the two seconds that end the opening, so the same card must still stand
    // alone.
    onClockTick();
    EXPECT_TRUE(shows(expectedPlay(first, {}, Phase::Opening), "opening-at-1s"));
    EXPECT_TRUE(openingPhase);
    EXPECT_EQ(currentCard, first);
}

TEST_F(PlayScreen, EveryLaterPictureArrivesTowardsFullColourOverTenFramesThenAnEmptyFrame) {
    startThroughButton("mediumNoFocus");
    Player player;
    settle();
    passOpening();  // the first card to judge comes in
    const Card judged = currentCard;
    // A fadeMode of -1 marks the arrival towards full colour, as opposed to 1 for the first
    // picture. No frame of it has been drawn yet, so the next one is frame 1.
    ASSERT_EQ(fadeMode, -1);
    for (int f = 1; f <= 10; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const Image expected = expectedPlay(judged, tinted(245 + f, f), Phase::Question);
        // On frame 10 the neighbour would be shade 256, which is clamped to 255, the same as the
        // frame itself. There the two differ by alpha alone, 10 against 11.
        EXPECT_TRUE(differentArea(expected, expectedPlay(judged, tinted(246 + f, f + 1), Phase::Question),
                                  rectOf(pictureOf(judged).c_str()), "next tint"));
        EXPECT_TRUE(shows(expected, "arrival-frame-" + std::to_string(f)));
    }
    EXPECT_TRUE(shows(expectedPlay(judged, {Picture::None}, Phase::Question), "arrival-frame-11-empty"));
    EXPECT_TRUE(shows(expectedPlay(judged, {}, Phase::Question), "arrival-frame-12-plain"));

    // The same after an answer, in the running phase.
    for (int i = 0; i < 4; ++i)
        onClockTick();
    // Four ticks have put the clock at 4, past the question phase, so the frames that follow
    // expect zero errors and 4 seconds.
    player.answer(true);
    const Card next = currentCard;
    for (int f : {1, 2, 9, 10}) {
        // fadeFrame counts the frames already drawn. For frame 9 the loop draws until it stands at
        // 8, and the comparison below then draws the ninth.
        while (fadeFrame < f - 1)
            drawGameFrame();
        SCOPED_TRACE("after an answer, frame " + std::to_string(f));
        EXPECT_TRUE(shows(expectedPlay(next, tinted(245 + f, f), Phase::Running, 0, 4),
                          "answer-arrival-frame-" + std::to_string(f)));
    }
    EXPECT_TRUE(shows(expectedPlay(next, {Picture::None}, Phase::Running, 0, 4), "answer-arrival-empty"));
    EXPECT_TRUE(shows(expectedPlay(next, {}, Phase::Running, 0, 4), "answer-arrival-plain"));
}

// An answer cuts the arriving picture short wherever its arrival stands: the
// next picture arrives over its own ten frames, from the first.
TEST_F(PlayScreen, AnAnswerWhileAPictureIsArrivingStartsTheNextOneFromItsFirstFrame) {
    startThroughButton("easyNoFocus");
    Player player;
    passOpening();
    settle();
    for (int i = 0; i < 4; ++i)
        onClockTick();
    // The cuts fall on the first tinted frame, in the middle and on the last tinted one. After ten
    // frames fadeMode is still -1, because the empty frame ends the arrival. Each round finishes
    // with the plain picture, so the next begins with nothing arriving.
    for (int framesShown : {1, 5, 10}) {
        SCOPED_TRACE("answered after frame " + std::to_string(framesShown) + " of the arrival");
        player.answer(true);
        for (int f = 0; f < framesShown; ++f)
            drawGameFrame();
        ASSERT_EQ(fadeMode, -1);
        ASSERT_EQ(fadeFrame, framesShown);
        // This second answer does the cutting. The first one, above, merely started an arrival to
        // cut. Both are right and no tick is sent, so errors stay 0 and the clock stays at 4.
        player.answer(true);
        const Card next = currentCard;
        for (int f = 1; f <= 10; ++f)
            EXPECT_TRUE(shows(expectedPlay(next, tinted(245 + f, f), Phase::Running, 0, 4),
                              "cut-short-" + std::to_string(framesShown) + "-frame-" + std::to_string(f)));
        EXPECT_TRUE(shows(expectedPlay(next, {Picture::None}, Phase::Running, 0, 4), "cut-short-empty"));
        EXPECT_TRUE(shows(expectedPlay(next, {}, Phase::Running, 0, 4), "cut-short-plain"));
    }
}

// A tick of the play clock that Allegro stamped before the level was pressed,
// but hands over only after it, belongs to no game: the new game's clock, and
// its opening, count from the press.
TEST_F(PlayScreen, AClockTickDatedBeforeTheLevelPressIsNotCounted) {
    startThroughButton("easyNoFocus");
    const double pressedAt = gameClockStartedAt;
    ALLEGRO_EVENT tick{};
    tick.type = ALLEGRO_EVENT_TIMER;
    tick.timer.source = playTimer;
    tick.timer.count = 1;
    // The event goes through handleEvent, not onClockTick, because the timestamp is what decides
    // here. The result is the game's seconds after the tick.
    const auto deliver = [&](double timestamp) {
        tick.timer.timestamp = timestamp;
        EXPECT_TRUE(handleEvent(tick));
        return game.score().seconds();
    };
    EXPECT_EQ(deliver(pressedAt - 0.9), 0);
    EXPECT_EQ(deliver(pressedAt - 0.001), 0);
    // The opening ends while a frame is drawn, not on a tick, so a frame is needed before the flag
    // says anything. Two counted ticks would have been enough to end it here.
    drawGameFrame();
    EXPECT_TRUE(openingPhase) << "ticks from before the press ended the opening";
    EXPECT_EQ(deliver(pressedAt + 1.0), 1);
    drawGameFrame();
    EXPECT_TRUE(openingPhase);
    EXPECT_EQ(deliver(pressedAt + 2.0), 2);
    drawGameFrame();
    EXPECT_FALSE(openingPhase);
}

TEST_F(PlayScreen, OpeningThenQuestionForTwoSecondsThenRunningWithErrorsAndClock) {
    startThroughButton("easyNoFocus");
    const Card first = currentCard;
    // During the opening the shown card is currentCard, while the first one to be judged already
    // waits at the front of the game.
    const Card firstToJudge = game.front();
    settle();
    EXPECT_TRUE(shows(expectedPlay(first, {}, Phase::Opening), "opening-0s"));
    onClockTick();
    EXPECT_TRUE(shows(expectedPlay(first, {}, Phase::Opening), "opening-1s"));
    onClockTick();
    // The frame that ends the opening still shows the first picture, under the question.
    EXPECT_TRUE(shows(expectedPlay(first, {}, Phase::Question), "opening-ends-at-2s"));
    EXPECT_FALSE(openingPhase);
    EXPECT_EQ(game.score().seconds(), 0) << "the clock restarts when the opening ends";
    EXPECT_EQ(currentCard, firstToJudge);
    EXPECT_EQ(fadeMode, -1);
    settle();
    // The question stays at 0, 1 and 2 seconds. The tick at the end of the last round brings the
    // clock to 3, where the errors and the clock take its place.
    for (int second = 0; second <= 2; ++second) {
        SCOPED_TRACE(second);
        EXPECT_TRUE(shows(expectedPlay(firstToJudge, {}, Phase::Question), "question-" + std::to_string(second)));
        onClockTick();
    }
    EXPECT_TRUE(shows(expectedPlay(firstToJudge, {}, Phase::Running, 0, 3), "running-3s"));
    EXPECT_TRUE(differentArea(expectedPlay(firstToJudge, {}, Phase::Running, 0, 3),
                              expectedPlay(firstToJudge, {}, Phase::Question), wholeScreen, "phases"));
}

TEST_F(PlayScreen, ClockShowsMinutesAndTwoDigitSeconds) {
    startThroughButton("easyNoFocus");
    passOpening();
    settle();
    const Card shown = currentCard;
    // The band is the top strip, one text line high. Comparing it separately makes a wrong clock
    // show up as such, apart from the full-frame comparison.
    const Rect band{0, 0, displayWidth, al_get_font_line_height(font)};
    int elapsed = 0;
    // The clock first appears at 3 seconds. The other rows check the step from 59 to 60 and the
    // leading zero: 605 is 10 times 60 plus 5, shown as 10:05. Ticks add up across rows, so the
    // times must ascend.
    for (const auto& [seconds, label] : std::vector<std::pair<int, std::string>>{
             {3, "0:03"}, {59, "0:59"}, {60, "1:00"}, {605, "10:05"}}) {
        SCOPED_TRACE(label);
        while (elapsed < seconds) {
            onClockTick();
            ++elapsed;
        }
        const Image expected = expectedPlay(shown, {}, Phase::Running, 0, 0, false, label);
        // The same strip one second later must differ, which shows that the clock lies within the
        // band and that the comparison can tell two times apart.
        EXPECT_TRUE(differentArea(expected, expectedPlay(shown, {}, Phase::Running, 0, seconds + 1), band,
                                  "a second later"));
        // One frame is kept for both comparisons, since calling shows twice would draw two.
        const Image frame = drawGameFrame();
        EXPECT_TRUE(sameArea(frame, expected, band, "clock-" + std::to_string(seconds)));
        EXPECT_TRUE(sameArea(frame, expected, wholeScreen, "frame-" + std::to_string(seconds)));
    }
}

TEST_F(PlayScreen, PenaltyMarkShowsFromAWrongAnswerUntilTheNextRightOne) {
    startThroughButton("easyNoFocus");
    Player player;
    passOpening();
    for (int i = 0; i < 3; ++i)
        onClockTick();
    player.answer(false);
    EXPECT_EQ(game.score().errors(), 1u);
    // A wrong answer costs five seconds: 3 + 5 = 8. After one tick the clock is at 9, and the
    // second wrong answer makes it 14. The right answer adds nothing and clears the mark, but the
    // errors stay at 2.
    EXPECT_EQ(game.score().seconds(), 8);
    settle();
    EXPECT_TRUE(shows(expectedPlay(currentCard, {}, Phase::Running, 1, 8, true), "after-wrong"));
    onClockTick();
    EXPECT_TRUE(shows(expectedPlay(currentCard, {}, Phase::Running, 1, 9, true), "after-wrong-a-second-later"));
    player.answer(false);
    settle();
    EXPECT_TRUE(shows(expectedPlay(currentCard, {}, Phase::Running, 2, 14, true), "after-second-wrong"));
    player.answer(true);
    settle();
    EXPECT_TRUE(shows(expectedPlay(currentCard, {}, Phase::Running, 2, 14, false), "after-right"));
}

TEST_F(PlayScreen, FrameAfterTheLastAnswerHandsOverToResultsShowingTheBackgroundAlone) {
    startThroughButton("easyNoFocus");
    Player player;
    passOpening();
    player.finish();
    // The last answer does not change the screen by itself. The next frame does, and it paints the
    // background without picture, clock or mark.
    EXPECT_EQ(screen, Play);
    EXPECT_TRUE(shows(render([] { paint("background"); }), "hand-over"));
    EXPECT_EQ(screen, Results);
}

TEST_F(PlayScreen, KeysAfterTheLastCardAreNotTakenAsAnswers) {
    startThroughButton("easyNoFocus");
    Player player;
    passOpening();
    // The tick lifts the clock above 0, so a restart caused by a late key would be noticed.
    onClockTick();
    player.finish();
    const int seconds = game.score().seconds();
    const unsigned errors = game.score().errors();
    // No frame has been drawn since the last card, so the play screen is still up with nothing
    // left to judge. Using both arrow keys covers either answer; a wrong one would raise the
    // errors and the seconds.
    for (int key : {ALLEGRO_KEY_LEFT, ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_LEFT}) {
        onKeyDown(key);
        EXPECT_TRUE(game.isOver()) << "a key brought a card back";
        EXPECT_EQ(game.score().errors(), errors);
        EXPECT_EQ(game.score().seconds(), seconds);
        EXPECT_TRUE(lastAnswerCorrect);
    }
    drawGameFrame();
    EXPECT_EQ(screen, Results);
}

TEST_F(PlayScreen, KeysDuringTheOpeningAreNotTakenAsAnswers) {
    startThroughButton("easyNoFocus");
    const Card first = currentCard;
    const Card firstToJudge = game.front();
    Player player;
    for (int second = 0; second < 2; ++second) {
        for (int key : {ALLEGRO_KEY_LEFT, ALLEGRO_KEY_RIGHT}) {
            // Four frames are drawn in all, one before each key, so the ten-frame arrival is still
            // under way at every check and a restart would show in fadeFrame.
            drawGameFrame();
            const int frameBefore = fadeFrame;
            onKeyDown(key);
            EXPECT_TRUE(openingPhase);
            EXPECT_EQ(currentCard, first);
            EXPECT_EQ(game.front(), firstToJudge);
            EXPECT_EQ(game.score().errors(), 0u);
            EXPECT_TRUE(lastAnswerCorrect);
            EXPECT_EQ(fadeMode, 1) << "the first picture's arrival was cut short";
            EXPECT_EQ(fadeFrame, frameBefore);
        }
        onClockTick();
    }
    onClockTick();
    drawGameFrame();
    EXPECT_FALSE(openingPhase);
    EXPECT_EQ(currentCard, firstToJudge);
    // Every card is still there to be judged.
    int judged = 0;
    // The limit of 100 stops the loop if the game does not end. A count of 30 shows that the keys
    // pressed earlier used up no card.
    while (!game.isOver() && judged < 100) {
        player.answer(true);
        ++judged;
    }
    EXPECT_EQ(judged, 30);
}

TEST_F(PlayScreen, OpeningEndsOnTheFirstFrameOnceTwoSecondsHavePassedEvenIfThreeDid) {
    startThroughButton("easyNoFocus");
    const Card first = currentCard;
    const Card firstToJudge = game.front();
    // A stalled machine: three clock ticks and no frame in between.
    for (int i = 0; i < 3; ++i)
        onClockTick();
    EXPECT_TRUE(openingPhase);
    const Image frame = drawGameFrame();
    EXPECT_FALSE(openingPhase);
    EXPECT_EQ(game.score().seconds(), 0);
    EXPECT_EQ(currentCard, firstToJudge);
    EXPECT_EQ(fadeMode, -1);
    // No frame came before this one, so it is the first picture's arrival frame 1, shade 254 and
    // alpha 1, already under the question. The next card's arrival takes over after it.
    EXPECT_TRUE(sameArea(frame, expectedPlay(first, tinted(254, 1), Phase::Question), wholeScreen, "late-end"));
    // The restarted clock reads 1 after this tick; had it run on from the three earlier ones, it
    // would read 4.
    onClockTick();
    EXPECT_EQ(game.score().seconds(), 1) << "the clock did not restart";
    settle();
    EXPECT_TRUE(shows(expectedPlay(firstToJudge, {}, Phase::Question), "question-after-late-end"));
}

TEST_F(PlayScreen, EscapeReleaseFromEveryScreenLeadsToTheMenuAndAbandonsARunningGame) {
    struct Row {
        const char* name;
        // Each function starts from the main menu, which the loop restores before calling it.
        std::function<void()> reach;
        bool gameRuns;
    };
    const std::vector<Row> rows = {
        {"main menu", [] {}, false},
        {"difficulty selection", [&] { pressOn("startNoFocus"); }, false},
        {"about", [&] { pressOn("aboutNoFocus"); }, false},
        {"play, opening", [&] { startThroughButton("hardNoFocus"); }, true},
        {"play, running",
         [&] {
             startThroughButton("insaneNoFocus");
             Player player;
             passOpening();
             for (int i = 0; i < 4; ++i)
                 onClockTick();
             player.answer(true);
         },
         true},
        {"results",
         [&] {
             startThroughButton("easyNoFocus");
             Player player;
             passOpening();
             player.finish();
             // Finishing the cards leaves the play screen up; this frame is what brings the
             // results.
             drawGameFrame();
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Whatever the previous row left behind is cleared first: its game, its screen and the
        // pointer's position.
        game.abandon();
        changeScreen(MainMenu);
        moveTo(0, 0);
        row.reach();
        // isOver is also true when no game is running, so it has to be the opposite of gameRuns in
        // every row.
        ASSERT_EQ(game.isOver(), !row.gameRuns);
        // Only the release counts, and only of Escape.
        const Screen before = screen;
        onKeyDown(ALLEGRO_KEY_ESCAPE);
        onKeyUp(ALLEGRO_KEY_LEFT);
        EXPECT_EQ(game.isOver(), !row.gameRuns);
        EXPECT_EQ(screen, before);
        onKeyUp(ALLEGRO_KEY_ESCAPE);
        EXPECT_EQ(screen, MainMenu);
        EXPECT_TRUE(game.isOver());
        const int seconds = game.score().seconds();
        for (int i = 0; i < 3; ++i)
            onClockTick();
        EXPECT_EQ(game.score().seconds(), seconds) << "the clock of an abandoned game still runs";
        // A frame drawn on the play screen with the game over leads to the results, so one more
        // frame is drawn to check that an abandoned game stays on the menu.
        drawGameFrame();
        EXPECT_EQ(screen, MainMenu);
    }
}

}  // namespace
