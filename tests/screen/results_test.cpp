// The results screen shows the finished game's time and errors, whatever
// they are: scores made through the real game (clock ticks, wrong answers,
// the last card judged) and compared with the texts rendered in the game's
// font at their places.

#include "screen/screen_support.h"

#include <sstream>

namespace {

// Builds the reference picture that both tests compare whole frames against, so a text or sprite
// out of place anywhere on the screen fails them, not only a wrong number.
class ResultsScreen : public GameOnDisplay {
protected:
    Image expectedResults(const std::string& time, const std::string& errors) {
        // The background goes first because everything painted later has to lie on top of it.
        return render([&] {
            paint("background");
            paint(resultsErrorsLabel, errorsLabel);
            paint(resultsTimeLabel, timeLabel);
            paint(resultsErrors, errors);
            paint(resultsTime, time);
            paint("back");
        });
    }
};

TEST_F(ResultsScreen, ShowsTheTimeAsMinutesAndSecondsAndTheErrorCountOfTheFinishedGame) {
    // The last two texts are the time and the error count one step higher, used to prove that such
    // a slip would change the picture.
    struct Row {
        int ticks;
        int wrongAnswers;
        const char* time;
        const char* errors;
        const char* timeOneSecondMore;
        const char* oneErrorMore;
    };
    // Each wrong answer costs five seconds on top of the ticks: 40 ticks and 12 wrong answers give
    // 40 + 60 = 100 seconds, shown as 1:40. Minutes are not turned into hours, so 6000 ticks read
    // 100:00.
    const Row rows[] = {
        {0, 0, "0:00", "0", "0:01", "1"},          {59, 0, "0:59", "0", "1:00", "1"},
        {60, 0, "1:00", "0", "1:01", "1"},         {60, 1, "1:05", "1", "1:06", "2"},
        {605, 0, "10:05", "0", "10:06", "1"},      {3600, 0, "60:00", "0", "60:01", "1"},
        {6000, 0, "100:00", "0", "100:01", "1"},   {40, 12, "1:40", "12", "1:41", "13"},
    };
    const int line = al_get_font_line_height(font);
    // Bands one text line high across the whole window, so a centred text lies inside whatever its
    // length.
    const Rect timeRow{0, resultsTime.y, displayWidth, line};
    const Rect errorRow{0, resultsErrors.y, displayWidth, line};
    for (const Row& row : rows) {
        std::ostringstream label;
        label << row.ticks << "ticks-" << row.wrongAnswers << "wrong";
        SCOPED_TRACE(label.str());
        startThroughButton("easyNoFocus");
        // Created before any answer, while the first card is still the current one. The two ticks
        // in passOpening() are not part of the score: a row with 0 ticks expects 0:00.
        Player player;
        passOpening();
        for (int i = 0; i < row.wrongAnswers; ++i)
            player.answer(false);
        for (int i = 0; i < row.ticks; ++i)
            onClockTick();
        player.finish();
        drawGameFrame();
        ASSERT_EQ(screen, Results);
        // The score stands still on the results screen.
        onClockTick();

        const Image expected = expectedResults(row.time, row.errors);
        // If the two texts looked alike in the band, the matches below could not reveal a score
        // that is off by one.
        EXPECT_TRUE(differentArea(expected, expectedResults(row.timeOneSecondMore, row.errors), timeRow, "time"));
        EXPECT_TRUE(differentArea(expected, expectedResults(row.time, row.oneErrorMore), errorRow, "errors"));
        const Image frame = drawGameFrame();
        EXPECT_TRUE(sameArea(frame, expected, timeRow, label.str() + "-time"));
        EXPECT_TRUE(sameArea(frame, expected, errorRow, label.str() + "-errors"));
        EXPECT_TRUE(sameArea(frame, expected, {0, 0, displayWidth, displayHeight}, label.str()));
        EXPECT_EQ(screen, Results);
    }
}

TEST_F(ResultsScreen, BackLooksTheSameHoveredOrNot) {
    ASSERT_NO_FATAL_FAILURE(playEasyGameToResults());
    const Rect back = rectOf("back");
    moveTo(0, 0);
    const Image away = drawGameFrame();
    moveTo(back.x + back.w / 2, back.y + back.h / 2);
    // Without this check the test would also pass if the pointer had missed the button.
    ASSERT_TRUE(lookupSprite("back").isFocused());
    EXPECT_TRUE(sameArea(drawGameFrame(), away, {0, 0, displayWidth, displayHeight}, "back-hovered"));
    EXPECT_TRUE(sameArea(away, expectedResults("0:00", "0"), {0, 0, displayWidth, displayHeight}, "results"));
}

}  // namespace
