// The play screen's top line (error count, clock, penalty mark) as the game
// draws it in its own font from data.dat: for every clock from 0:00 to 99:59
// and every error count up to 999, each text keeps clear of the window's
// edges and of its neighbours. Measured on the inked pixels, not on the
// glyphs' advance widths.

#include "screen/screen_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int edgeSpare = 2;    // blank columns at least between a text and the window's edge
constexpr int neighbourGap = 4; // blank columns at least between two texts

std::string clockOf(int seconds) { return clockText(seconds).text; }

// The inked pixels of a text, in window columns and rows (inclusive).
struct Ink {
    int left = 1 << 20;
    int right = -(1 << 20);
    int top = 1 << 20;
    int bottom = -(1 << 20);
    bool any() const { return right >= left; }
};

// The widest reach of one text over all its values, and which value reached
// each side.
struct Reach {
    Ink ink;
    std::string leftmost;
    std::string rightmost;
    int leftmostValue = 0;
    int rightmostValue = 0;
    void take(const Ink& i, const std::string& text, int value = 0) {
        if (i.left < ink.left) {
            leftmost = text;
            leftmostValue = value;
        }
        if (i.right > ink.right) {
            rightmost = text;
            rightmostValue = value;
        }
        ink.left = std::min(ink.left, i.left);
        ink.right = std::max(ink.right, i.right);
        ink.top = std::min(ink.top, i.top);
        ink.bottom = std::max(ink.bottom, i.bottom);
    }
};

class TopLine : public GameOnDisplay {
protected:
    void SetUp() override {
        GameOnDisplay::SetUp();
        ASSERT_NE(font, nullptr);
        // Room on every side of the window's width, so that ink spilling out
        // of the window is seen and measured too.
        strip = al_create_bitmap(margin + displayWidth + margin, 2 * margin + al_get_font_line_height(font));
        ASSERT_NE(strip, nullptr);
    }
    void TearDown() override {
        if (strip) {
            al_set_target_backbuffer(display);
            al_destroy_bitmap(strip);
        }
        GameOnDisplay::TearDown();
    }

    // Draws the text alone, as the play screen draws it at that place, on a
    // transparent strip: every pixel it covers at all gets some alpha.
    Ink inkOf(const TextPlace& place, const std::string& text) {
        al_set_target_bitmap(strip);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        al_draw_text(font, al_map_rgb(255, 255, 255), float(margin + place.x), float(margin + place.y),
                     ALLEGRO_ALIGN_CENTRE,
                     text.c_str());
        Ink ink;
        ALLEGRO_LOCKED_REGION* region =
            al_lock_bitmap(strip, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
        if (!region)
            return ink;
        const int w = al_get_bitmap_width(strip);
        const int h = al_get_bitmap_height(strip);
        for (int y = 0; y < h; ++y) {
            const auto* row = static_cast<const unsigned char*>(region->data) + std::ptrdiff_t(y) * region->pitch;
            for (int x = 0; x < w; ++x)
                if (row[x * 4 + 3] != 0) {
                    ink.left = std::min(ink.left, x - margin);
                    ink.right = std::max(ink.right, x - margin);
                    ink.top = std::min(ink.top, y - margin);
                    ink.bottom = std::max(ink.bottom, y - margin);
                }
        }
        al_unlock_bitmap(strip);
        return ink;
    }

    Reach sweepErrors() {
        Reach reach;
        for (int count = 0; count <= 999; ++count) {
            const std::string text = std::to_string(count);
            const Ink ink = inkOf(playErrors, text);
            EXPECT_TRUE(ink.any()) << text;
            reach.take(ink, text, count);
        }
        return reach;
    }

    Reach sweepClock() {
        Reach reach;
        for (int seconds = 0; seconds <= 99 * 60 + 59; ++seconds) {
            const std::string text = clockOf(seconds);
            const Ink ink = inkOf(playClock, text);
            EXPECT_TRUE(ink.any()) << text;
            reach.take(ink, text, seconds);
        }
        return reach;
    }

    // The play screen as the test expects it: the card, the answer bar and
    // the three texts at their places.
    Image expectedRunning(unsigned errors, int seconds) {
        return render([&] {
            paint("background");
            paint(("image" + std::to_string(currentCard.get())).c_str());
            paint("noYes");
            paint(playErrors, std::to_string(errors));
            paint(playClock, clockOf(seconds));
            paint(playPenalty, penaltyMark);
        });
    }

    // A game started through the easy button, with that many wrong answers
    // (each one five seconds) and the clock run on to `seconds`; the last
    // answer was wrong, so the mark shows.
    void playTo(unsigned errors, int seconds) {
        ASSERT_GE(errors, 1u);
        ASSERT_GE(seconds, int(errors) * Game::penaltySeconds);
        startThroughButton("easyNoFocus");
        Player player;
        passOpening();
        for (unsigned i = 0; i < errors; ++i)
            player.answer(false);
        while (game.score().seconds() < seconds)
            onClockTick();
        for (int i = 0; i < 12; ++i)
            drawGameFrame();
        ASSERT_EQ(game.score().errors(), errors);
        ASSERT_EQ(game.score().seconds(), seconds);
        ASSERT_FALSE(lastAnswerCorrect);
    }

    // The play frame at that score, checked against the texts placed as
    // above, kept in the build directory's top-line/ for a person to look at.
    void expectFrameAsComposed(unsigned errors, int seconds) {
        SCOPED_TRACE(std::to_string(errors) + " errors at " + clockOf(seconds));
        playTo(errors, seconds);
        const Image frame = drawGameFrame();
        const std::string label = "top-line-" + std::to_string(errors) + "-" + std::to_string(seconds);
        EXPECT_TRUE(sameArea(frame, expectedRunning(errors, seconds), {0, 0, displayWidth, displayHeight}, label));
        saveFrame(frame, label, "top-line");
        // Put back for the next state.
        game.abandon();
        changeScreen(MainMenu);
    }

    static constexpr int margin = 64;
    ALLEGRO_BITMAP* strip = nullptr;
};

void report(const char* what, const Reach& r) {
    std::printf("  %-6s inked columns %d..%d (leftmost \"%s\", rightmost \"%s\"), rows %d..%d\n", what,
                r.ink.left, r.ink.right, r.leftmost.c_str(), r.rightmost.c_str(), r.ink.top, r.ink.bottom);
}

TEST_F(TopLine, EveryClockAndErrorCountStaysInsideTheWindowAndClearOfItsNeighbours) {
    const Reach errors = sweepErrors();
    const Reach clock = sweepClock();
    Reach penalty;
    penalty.take(inkOf(playPenalty, penaltyMark), penaltyMark);
    ASSERT_TRUE(penalty.ink.any());
    ASSERT_TRUE(errors.ink.any() && clock.ink.any());

    report("errors", errors);
    report("clock", clock);
    report("mark", penalty);
    const int errorsToClock = clock.ink.left - errors.ink.right - 1;
    const int clockToMark = penalty.ink.left - clock.ink.right - 1;
    std::printf("  clear columns: window edge to errors %d, errors to clock %d, clock to mark %d, mark to edge %d\n",
                errors.ink.left, errorsToClock, clockToMark, displayWidth - 1 - penalty.ink.right);

    for (const auto& [name, reach] : {std::pair<const char*, const Reach&>{"errors", errors},
                                      {"clock", clock}, {"mark", penalty}}) {
        SCOPED_TRACE(name);
        EXPECT_GE(reach.ink.left, edgeSpare) << "\"" << reach.leftmost << "\"";
        EXPECT_LE(reach.ink.right, displayWidth - 1 - edgeSpare) << "\"" << reach.rightmost << "\"";
        EXPECT_GE(reach.ink.top, edgeSpare);
    }
    EXPECT_GE(errorsToClock, neighbourGap) << "\"" << errors.rightmost << "\" and \"" << clock.leftmost << "\"";
    EXPECT_GE(clockToMark, neighbourGap) << "\"" << clock.rightmost << "\" and \"" << penaltyMark << "\"";
}

TEST_F(TopLine, ThePlayScreenDrawsTheTextsAtTheMeasuredPlaces) {
    // The docs' screenshots (0:15 and 10:05 with the mark); the clocks that
    // reach furthest left and right, with as many of the widest-reaching
    // error counts as their seconds hold; that count with the clock it needs.
    const Reach errors = sweepErrors();
    const Reach clock = sweepClock();
    const int widestCount = std::max(errors.leftmostValue, errors.rightmostValue);
    auto errorsWithin = [&](int seconds) {
        return unsigned(std::max(1, std::min(widestCount, seconds / Game::penaltySeconds)));
    };
    const std::pair<unsigned, int> states[] = {
        {2u, 15},
        {1u, 605},
        {errorsWithin(clock.leftmostValue), clock.leftmostValue},
        {errorsWithin(clock.rightmostValue), clock.rightmostValue},
        {unsigned(widestCount), std::max(widestCount * Game::penaltySeconds, 5)},
    };
    for (const auto& [count, seconds] : states)
        expectFrameAsComposed(count, seconds);
}

}  // namespace
