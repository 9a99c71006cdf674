#pragma once
// One play-through: its difficulty, its clock and error count, and the cards
// still to be judged. A single global Game serves every play-through.

#include "logic/card.h"

#include <functional>

class Score {
public:
    void reset() { secs = 0; errs = 0; }
    void addSecond() { ++secs; }
    void addError() { ++errs; }
    int seconds() const { return secs; }
    unsigned errors() const { return errs; }

private:
    int secs = 0;
    unsigned errs = 0;
};

class Game {
public:
    static constexpr int penaltySeconds = 5;
    // Where a deal's random numbers come from: each call is one draw, as
    // std::rand makes them.
    using Draw = std::function<int()>;

    // Deals a fresh sequence for difficulty 0 (easy) to 3 (insane) and
    // returns its first card, which is shown but never judged. The game
    // passes no draws: the deal then seeds std::rand with the calendar second.
    Card start(int difficulty, const Draw& draw = {});
    // Seeded on every deal, so two deals within one second are alike.
    void deal();
    void deal(const Draw& draw);
    // yes: the player says the card on screen is the same as the one before.
    // Returns whether that is right; a wrong answer costs an error, five
    // seconds and one more card (the one shown before) at the end.
    bool answer(bool yes);
    void tick() { points.addSecond(); }
    bool isOver() const { return queue.isEmpty(); }
    void abandon();
    Card front() const { return queue.front(); }
    void resetScore() { points.reset(); }
    Score score() const { return points; }
    int difficulty() const { return level; }

private:
    void empty();

    int level = 0;
    Score points;
    CardQueue queue;
};
