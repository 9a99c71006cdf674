// The card queue and the rules of a play-through, driven only through their
// public operations, the way the play screen and the keyboard drive them.

#include "logic/card.h"
#include "logic/game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int none = -1;

Card card(int value) {
    Card c;
    c.set(value);
    return c;
}

// ---------------------------------------------------------------- CardQueue

enum class Op { Push, Pop, Drop };

struct Step {
    Op op;
    int pushed;  // only for Push
    int front;
    bool empty;
    int lastPopped;
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

TEST(CardQueue, FollowsEveryScriptStepByStep) {
    const std::vector<Script> scripts = {
        {"a new queue shows the none card and ignores pops",
         {{Op::Pop, 0, none, true, none},
          {Op::Drop, 0, none, true, none}}},
        {"first in, first out",
         {{Op::Push, 0, 0, false, none},
          {Op::Push, 1, 0, false, none},
          {Op::Push, 2, 0, false, none},
          {Op::Pop, 0, 1, false, 0},
          {Op::Pop, 0, 2, false, 1},
          {Op::Pop, 0, none, true, 2}}},
        {"dropFront removes without recording",
         {{Op::Push, 3, 3, false, none},
          {Op::Push, 1, 3, false, none},
          {Op::Drop, 0, 1, false, none},
          {Op::Pop, 0, none, true, 1},
          {Op::Push, 2, 2, false, 1},
          {Op::Drop, 0, none, true, 1}}},
        {"refilled after emptying by pop, the new card is the front",
         {{Op::Push, 1, 1, false, none},
          {Op::Pop, 0, none, true, 1},
          {Op::Push, 2, 2, false, 1},
          {Op::Push, 3, 2, false, 1},
          {Op::Pop, 0, 3, false, 2},
          {Op::Pop, 0, none, true, 3}}},
        {"refilled after emptying by dropFront, the new card is the front",
         {{Op::Push, 0, 0, false, none},
          {Op::Push, 1, 0, false, none},
          {Op::Drop, 0, 1, false, none},
          {Op::Drop, 0, none, true, none},
          {Op::Push, 3, 3, false, none},
          {Op::Push, 0, 3, false, none},
          {Op::Pop, 0, 0, false, 3}}},
        {"pop and dropFront on an emptied queue keep the last popped card",
         {{Op::Push, 2, 2, false, none},
          {Op::Pop, 0, none, true, 2},
          {Op::Pop, 0, none, true, 2},
          {Op::Drop, 0, none, true, 2}}},
        {"the same card twice stays two cards",
         {{Op::Push, 1, 1, false, none},
          {Op::Push, 1, 1, false, none},
          {Op::Pop, 0, 1, false, 1},
          {Op::Pop, 0, none, true, 1}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        CardQueue queue;
        int index = 0;
        for (const Step& step : script.steps) {
            SCOPED_TRACE("step " + std::to_string(index++));
            switch (step.op) {
            case Op::Push: queue.push(card(step.pushed)); break;
            case Op::Pop: queue.pop(); break;
            case Op::Drop: queue.dropFront(); break;
            }
            EXPECT_EQ(queue.front().get(), step.front);
            EXPECT_EQ(queue.isEmpty(), step.empty);
            EXPECT_EQ(queue.lastPopped().get(), step.lastPopped);
        }
    }
}

// Leaves cards in queues as they go out of scope; the sanitizer build's leak
// check fails this test if any node outlives its queue.
TEST(CardQueue, DestroyingAQueueThatStillHoldsCardsReleasesThem) {
    for (int held : {1, 2, 91}) {
        CardQueue queue;
        for (int i = 0; i < held; ++i)
            queue.push(card(i % 4));
        queue.pop();
        queue.push(card(3));
        EXPECT_FALSE(queue.isEmpty());
    }
}

// --------------------------------------------------------------------- Game

int cardsDealt(int level) { return 20 * level + 31; }

// The standard library's generator from a known seed, as the game's own
// start seeds it from the clock.
Card startSeeded(Game& game, int level, unsigned seed) {
    std::srand(seed);
    return game.start(level, std::rand);
}

// Answers every remaining card right and returns the cards judged, in order.
std::vector<int> playOutRight(Game& game, Card previous) {
    std::vector<int> judged;
    while (!game.isOver() && judged.size() < 1000) {
        const Card shown = game.front();
        judged.push_back(shown.get());
        EXPECT_TRUE(game.answer(shown == previous)) << "card " << judged.size();
        previous = shown;
    }
    return judged;
}

// The whole sequence of a started game: its first card, then every card
// read back by answering right.
std::vector<int> wholeDeal(Game& game, Card first) {
    std::vector<int> cards{first.get()};
    const std::vector<int> rest = playOutRight(game, first);
    cards.insert(cards.end(), rest.begin(), rest.end());
    return cards;
}

std::vector<int> dealOf(unsigned seed, int level) {
    Game game;
    const Card first = startSeeded(game, level, seed);
    return wholeDeal(game, first);
}

// Draws handed out as written, then 0 (a test that keeps) for ever.
struct ScriptedDraws {
    std::vector<int> values;
    std::size_t taken = 0;
    Game::Draw source() {
        return [this] { return taken < values.size() ? values[taken++] : (++taken, 0); };
    }
};

// One draw before the cards; then for each card a test, and when the test
// modulo 10 exceeds 1, one more draw whose value modulo 4 is the picture.
TEST(Deal, DrawsAPictureBeforeTheCardsThenPerCardATestAndAPictureWhenItSaysChange) {
    struct Row {
        const char* name;
        int level;
        std::vector<int> draws;
        std::vector<int> cards;  // the first ones; the rest repeat the last
        std::size_t drawsTaken;
    };
    const Row rows[] = {
        {"every test keeps the picture drawn before the cards", 0, {2}, {2}, 32},
        {"a test over 1 draws the picture, 0 or 1 keeps the one before",
         0, {1, 7, 3, 0, 9, 2, 1, 5, 0}, {3, 3, 2, 2, 0}, 35},
        {"tests count modulo 10, pictures modulo 4",
         0, {6, 12, 5, 11, 17, 7, 10, 32767, 32766}, {1, 1, 3, 3, 2}, 35},
        {"a first test of 1 keeps the picture drawn before the cards", 0, {3, 1, 8, 0}, {3, 0}, 33},
        {"medium", 1, {3}, {3}, 52},
        {"hard", 2, {3}, {3}, 72},
        {"insane", 3, {3}, {3}, 92},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDraws draws{row.draws};
        Game game;
        const Card first = game.start(row.level, draws.source());
        EXPECT_EQ(draws.taken, row.drawsTaken) << "draws taken by the deal";
        std::vector<int> expected = row.cards;
        expected.resize(std::size_t(cardsDealt(row.level)), row.cards.back());
        EXPECT_EQ(wholeDeal(game, first), expected);
        EXPECT_EQ(game.difficulty(), row.level);
        EXPECT_EQ(game.score().errors(), 0u);
        EXPECT_EQ(game.score().seconds(), 0);
    }
}

// A hundred seeds of the standard library's generator, the game's own
// source: 9,000 pairs at insane. Each pair repeats with probability
// 0.2 + 0.8 / 4 = 0.4 and each card shows each picture with probability
// 1/4; the margins are about five standard deviations, while a deal without
// the keep rule (0.25) or one that keeps far too often falls outside.
TEST(Deal, SeededDealsRepeatAboutFourPairsInTenAndShowEveryPictureAlike) {
    constexpr unsigned seeds = 100;
    int pairs = 0;
    int repeats = 0;
    int cards = 0;
    int shown[4] = {};
    std::set<int> firstCards;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        for (int level = 0; level < 4; ++level) {
            const std::vector<int> dealt = dealOf(seed, level);
            ASSERT_EQ(int(dealt.size()), cardsDealt(level)) << "seed " << seed << ", level " << level;
            for (int picture : dealt)
                ASSERT_TRUE(picture >= 0 && picture < 4) << "seed " << seed << ": card " << picture;
            if (level != 3)
                continue;
            firstCards.insert(dealt.front());
            for (std::size_t i = 0; i < dealt.size(); ++i) {
                ++cards;
                ++shown[dealt[i]];
                if (i > 0) {
                    ++pairs;
                    repeats += dealt[i] == dealt[i - 1];
                }
            }
        }
    }
    EXPECT_NEAR(double(repeats) / pairs, 0.4, 0.025) << repeats << " repeats in " << pairs << " pairs";
    for (int picture = 0; picture < 4; ++picture)
        EXPECT_NEAR(double(shown[picture]) / cards, 0.25, 0.025) << "picture " << picture;
    EXPECT_EQ(firstCards, (std::set<int>{0, 1, 2, 3})) << "the first card is drawn like any other";
}

TEST(Deal, TheSameSeedDealsTheSameSequenceAndAnotherSeedAnother) {
    EXPECT_EQ(dealOf(7, 3), dealOf(7, 3));
    EXPECT_NE(dealOf(7, 3), dealOf(8, 3));

    // Started again on the same seed mid-game, a game deals afresh what it
    // dealt before.
    Game game;
    const std::vector<int> dealt = wholeDeal(game, startSeeded(game, 2, 7));
    startSeeded(game, 3, 1);
    game.answer(true);
    EXPECT_EQ(wholeDeal(game, startSeeded(game, 2, 7)), dealt);
}

// The game's own start seeds the generator with the calendar second: its
// deal is the one of a second between the moments before and after it,
// however the second turns in between.
TEST(Deal, TheGamesOwnStartSeedsWithTheCalendarSecond) {
    Game game;
    const std::time_t before = std::time(nullptr);
    const Card first = game.start(3);
    const std::time_t after = std::time(nullptr);
    const std::vector<int> dealt = wholeDeal(game, first);
    bool found = false;
    for (std::time_t second = before; second <= after && !found; ++second)
        found = dealt == dealOf(unsigned(second), 3);
    EXPECT_TRUE(found) << "no second from " << before << " to " << after << " deals this sequence";
}

// ------------------------------------------------------------------ Answers

TEST(Answers, JudgeTheCardOnScreenAgainstThePreviousOneAndRequeueThePrevious) {
    struct Row {
        bool samePair;
        bool yes;
        bool right;
    };
    const Row rows[] = {
        {true, true, true},
        {true, false, false},
        {false, false, true},
        {false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.samePair ? "same" : "different") + " pair, answer " +
                     (row.yes ? "same" : "different"));
        const std::vector<int> dealt = dealOf(2026, 3);
        Game game;
        ASSERT_EQ(startSeeded(game, 3, 2026).get(), dealt[0]);

        // Walk right answers up to the first pair of the wanted kind.
        std::size_t k = 1;
        while (k < dealt.size() && (dealt[k] == dealt[k - 1]) != row.samePair) {
            ASSERT_TRUE(game.answer(dealt[k] == dealt[k - 1]));
            ++k;
        }
        ASSERT_LT(k, dealt.size()) << "no such pair in a 91-card deal";
        ASSERT_EQ(game.front().get(), dealt[k]);

        EXPECT_EQ(game.answer(row.yes), row.right);
        EXPECT_EQ(game.score().errors(), row.right ? 0u : 1u);
        EXPECT_EQ(game.score().seconds(), row.right ? 0 : Game::penaltySeconds);

        // What follows is the rest of the deal and, after a wrong answer, the
        // card shown before the misjudged one; the misjudged card counts as
        // the one shown before the next.
        std::vector<int> expected(dealt.begin() + long(k) + 1, dealt.end());
        if (!row.right)
            expected.push_back(dealt[k - 1]);
        if (!row.right && !row.samePair) {
            ASSERT_NE(dealt[k - 1], dealt[k]) << "this row must tell the previous card from the judged one";
        }
        EXPECT_EQ(playOutRight(game, card(dealt[k])), expected);
    }
}

TEST(Answers, AGameTakesItsCardsLessOneAnswersPlusOneForEveryError) {
    struct Row {
        int level;
        std::set<int> wrongAnswers;  // answer numbers, from 0, answered wrong
    };
    const Row rows[] = {
        {0, {}},
        {0, {0}},
        {0, {0, 5, 29}},
        {0, {29, 30, 31}},  // the last dealt card and then each re-queued one
        {1, {10, 11}},
        {3, {89}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("level " + std::to_string(row.level) + ", " + std::to_string(row.wrongAnswers.size()) +
                     " errors");
        Game game;
        Card previous = startSeeded(game, row.level, 1);
        int answers = 0;
        while (!game.isOver() && answers < 1000) {
            const Card shown = game.front();
            const bool wrong = row.wrongAnswers.count(answers) > 0;
            const bool right = game.answer(wrong ? shown != previous : shown == previous);
            EXPECT_EQ(right, !wrong) << "answer " << answers;
            previous = shown;
            ++answers;
        }
        const int errors = int(row.wrongAnswers.size());
        EXPECT_EQ(answers, 20 * row.level + 30 + errors);
        EXPECT_EQ(game.score().errors(), unsigned(errors));
        EXPECT_EQ(game.score().seconds(), errors * Game::penaltySeconds);
    }
}

TEST(Answers, TheGameIsOverExactlyAfterTheLastRightAnswer) {
    for (bool lastDealtAnsweredWrong : {false, true}) {
        SCOPED_TRACE(lastDealtAnsweredWrong ? "last dealt card misjudged" : "all right");
        Game game;
        Card previous = startSeeded(game, 0, 1);
        for (int answer = 0; answer < 29; ++answer) {
            ASSERT_FALSE(game.isOver());
            const Card shown = game.front();
            ASSERT_TRUE(game.answer(shown == previous));
            previous = shown;
        }
        ASSERT_FALSE(game.isOver());
        Card shown = game.front();
        if (lastDealtAnsweredWrong) {
            EXPECT_FALSE(game.answer(shown != previous));
            EXPECT_FALSE(game.isOver()) << "a wrong answer always leaves one more card";
            previous = shown;
            shown = game.front();
        }
        EXPECT_TRUE(game.answer(shown == previous));
        EXPECT_TRUE(game.isOver());
        EXPECT_EQ(game.front().get(), none);
    }
}

TEST(Answers, AbandonEmptiesTheGameButKeepsItsScore) {
    Game fresh;
    fresh.abandon();
    EXPECT_TRUE(fresh.isOver());
    EXPECT_EQ(fresh.front().get(), none);

    Game running;
    Card previous = startSeeded(running, 2, 1);
    const Card shown = running.front();
    EXPECT_FALSE(running.answer(shown != previous));
    running.tick();
    running.abandon();
    EXPECT_TRUE(running.isOver());
    EXPECT_EQ(running.front().get(), none);
    // The results screen reads the score of a game already emptied.
    EXPECT_EQ(running.score().errors(), 1u);
    EXPECT_EQ(running.score().seconds(), Game::penaltySeconds + 1);
    running.abandon();
    EXPECT_TRUE(running.isOver());

    previous = startSeeded(running, 0, 1);
    EXPECT_EQ(int(playOutRight(running, previous).size()), 30);
}

TEST(Answers, StartingAgainMidGameDealsAFreshGameWithAZeroScore) {
    Game game;
    Card previous = startSeeded(game, 3, 1);
    for (int i = 0; i < 2; ++i) {
        const Card shown = game.front();
        ASSERT_FALSE(game.answer(shown != previous));
        previous = shown;
    }
    for (int i = 0; i < 7; ++i)
        game.tick();
    ASSERT_EQ(game.score().errors(), 2u);
    ASSERT_EQ(game.score().seconds(), 17);

    const Card first = startSeeded(game, 0, 5);
    EXPECT_EQ(game.difficulty(), 0);
    EXPECT_EQ(game.score().errors(), 0u);
    EXPECT_EQ(game.score().seconds(), 0);
    const std::vector<int> dealt = dealOf(5, 0);
    EXPECT_EQ(first.get(), dealt[0]);
    EXPECT_EQ(playOutRight(game, first), std::vector<int>(dealt.begin() + 1, dealt.end()))
        << "nothing of the abandoned deal is left";
}

// With nothing left to judge, the none card is judged against the card shown
// before; the keyboard never lets this happen, but the rule still holds.
TEST(Answers, AnAnswerWithNoCardLeftJudgesTheNoneCard) {
    struct Row {
        const char* name;
        bool finished;  // false: never started, so the card before is none too
        bool yes;
        bool right;
    };
    const Row rows[] = {
        {"never started, same", false, true, true},
        {"never started, different", false, false, false},
        {"finished, same", true, true, false},
        {"finished, different", true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Game game;
        int lastShown = none;
        if (row.finished) {
            const Card first = startSeeded(game, 0, 1);
            const std::vector<int> rest = playOutRight(game, first);
            ASSERT_EQ(rest.size(), 30u);
            lastShown = rest.back();
        }
        ASSERT_TRUE(game.isOver());
        EXPECT_EQ(game.answer(row.yes), row.right);
        EXPECT_EQ(game.score().errors(), row.right ? 0u : 1u);
        EXPECT_EQ(game.score().seconds(), row.right ? 0 : Game::penaltySeconds);
        // A wrong one re-queues the card shown before, as always.
        EXPECT_EQ(game.isOver(), row.right);
        EXPECT_EQ(game.front().get(), row.right ? none : lastShown);
    }
}

TEST(Answers, TickAddsASecondWhetherOrNotTheGameIsOver) {
    Game game;
    game.tick();
    EXPECT_EQ(game.score().seconds(), 1);

    const Card first = startSeeded(game, 0, 1);
    EXPECT_EQ(game.score().seconds(), 0) << "start resets the clock";
    game.tick();
    game.tick();
    EXPECT_EQ(game.score().seconds(), 2);
    playOutRight(game, first);
    ASSERT_TRUE(game.isOver());
    game.tick();
    EXPECT_EQ(game.score().seconds(), 3);
    EXPECT_EQ(game.score().errors(), 0u);
}

}  // namespace
