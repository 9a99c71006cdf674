// The card queue and the rules of a play-through, driven only through their
// public operations, the way the play screen and the keyboard drive them.

#include "logic/card.h"
#include "logic/game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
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

// The draw rule the game deals by, seeded the way the game seeds it.
std::vector<int> dealtBySeed(std::time_t seed, int level) {
    std::srand(unsigned(seed));
    int picture = std::rand() % 4;
    std::vector<int> cards;
    for (int i = 0; i < cardsDealt(level); ++i) {
        if (std::rand() % 10 > 1)
            picture = std::rand() % 4;
        cards.push_back(picture);
    }
    return cards;
}

// Starts a game within one second of the clock, so that the seed it dealt
// with is known; returns that second.
std::time_t startAtKnownSecond(Game& game, int level, Card& first) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        first = game.start(level);
        if (std::time(nullptr) == before)
            return before;
    }
    ADD_FAILURE() << "the clock crossed a second boundary during start() five times in a row";
    return 0;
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

// The whole sequence a started game deals: its first card, then every card
// read back by answering right.
std::vector<int> readWholeDeal(Game& game, int level, std::time_t& seed) {
    Card first;
    seed = startAtKnownSecond(game, level, first);
    std::vector<int> cards{first.get()};
    const std::vector<int> rest = playOutRight(game, first);
    cards.insert(cards.end(), rest.begin(), rest.end());
    return cards;
}

TEST(Deal, EveryLevelDealsTheDrawRuleSequenceSeededByTheStartSecond) {
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        Game game;
        std::time_t seed = 0;
        const std::vector<int> cards = readWholeDeal(game, level, seed);
        EXPECT_EQ(int(cards.size()), cardsDealt(level));
        EXPECT_EQ(cards, dealtBySeed(seed, level));
        EXPECT_EQ(game.difficulty(), level);
        EXPECT_EQ(game.score().errors(), 0u);
    }
}

TEST(Deal, LevelsDealThirtyOneFiftyOneSeventyOneAndNinetyOneCards) {
    const int expected[] = {31, 51, 71, 91};
    for (int level = 0; level < 4; ++level) {
        Game game;
        const Card first = game.start(level);
        EXPECT_GE(first.get(), 0);
        EXPECT_LT(first.get(), 4);
        EXPECT_EQ(1 + int(playOutRight(game, first).size()), expected[level]) << "level " << level;
    }
}

// The game seeds with the wall clock, so distinct deals come only from
// distinct seconds: this reads the insane deal of five consecutive seconds
// (450 pairs) and pools their repeats. Each pair repeats with probability
// 0.2 + 0.8 / 4 = 0.4 independently of the others, so the pooled rate has a
// standard deviation of 0.023; the 0.11 margin is nearly five of them, while
// a deal without the keep rule (0.25) or one that keeps far too often falls
// outside.
TEST(Deal, AboutFourPairsInTenRepeatAcrossRealDeals) {
    constexpr int seconds = 5;
    std::set<std::time_t> seeds;
    int pairs = 0;
    int repeats = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 5);
    while (int(seeds.size()) < seconds && std::chrono::steady_clock::now() < deadline) {
        // Starting right after the second turns leaves the whole second to start().
        const std::time_t now = std::time(nullptr);
        while (std::time(nullptr) == now && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Game game;
        std::time_t seed = 0;
        const std::vector<int> cards = readWholeDeal(game, 3, seed);
        if (!seeds.insert(seed).second)
            continue;
        for (std::size_t i = 1; i < cards.size(); ++i) {
            ++pairs;
            repeats += cards[i] == cards[i - 1];
        }
    }
    ASSERT_EQ(int(seeds.size()), seconds) << "deals from distinct seconds within the time allowed";
    ASSERT_EQ(pairs, seconds * 90);
    EXPECT_NEAR(double(repeats) / pairs, 0.4, 0.11) << repeats << " repeats in " << pairs << " pairs";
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
        Game game;
        Card first;
        const std::time_t seed = startAtKnownSecond(game, 3, first);
        const std::vector<int> dealt = dealtBySeed(seed, 3);
        ASSERT_EQ(first.get(), dealt[0]);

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
        Card previous = game.start(row.level);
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
        Card previous = game.start(0);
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
    Card previous = running.start(2);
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

    previous = running.start(0);
    EXPECT_EQ(int(playOutRight(running, previous).size()), 30);
}

TEST(Answers, StartingAgainMidGameDealsAFreshGameWithAZeroScore) {
    Game game;
    Card previous = game.start(3);
    for (int i = 0; i < 2; ++i) {
        const Card shown = game.front();
        ASSERT_FALSE(game.answer(shown != previous));
        previous = shown;
    }
    for (int i = 0; i < 7; ++i)
        game.tick();
    ASSERT_EQ(game.score().errors(), 2u);
    ASSERT_EQ(game.score().seconds(), 17);

    Card first;
    const std::time_t seed = startAtKnownSecond(game, 0, first);
    EXPECT_EQ(game.difficulty(), 0);
    EXPECT_EQ(game.score().errors(), 0u);
    EXPECT_EQ(game.score().seconds(), 0);
    const std::vector<int> dealt = dealtBySeed(seed, 0);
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
            const Card first = game.start(0);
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

    const Card first = game.start(0);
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
