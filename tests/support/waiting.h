#pragma once
// Clocks, time limits and polling shared by the test programs that watch a
// real process.
//
// A time limit is there to catch a hang, not to time the game: each one is
// written as it holds on a quiet machine, and stretches while this machine
// is busy (other builds, the other suite, a stress test), so that a slow
// game passes and a hung one still fails.

#include <chrono>
#include <thread>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

inline void pause(milliseconds how_long) { std::this_thread::sleep_for(how_long); }

// How many times slower than on a quiet machine a program runs here now:
// the processes that want a core, per core, as the kernel counts them (over
// the last minute, or at this instant if more); 1 on a quiet machine, and
// no more than `mostBusy`, so that a limit still ends.
double busyFactor();
constexpr double mostBusy = 12;

// A limit as on a quiet machine, counted out at the pace this machine runs:
// a second of a machine twice as busy as a quiet one counts half.
class Deadline {
public:
    explicit Deadline(milliseconds quiet) : limit(quiet), last(Clock::now()) {}
    // Looks at the clock; true once the whole limit has been used.
    bool passed();

private:
    milliseconds limit;
    Clock::time_point last;
    double spentSeconds = 0;
};

// Polls `condition` every 20 ms until it holds or the limit has passed;
// looks at least once, even with no time at all.
template <typename Condition>
bool waitUntil(milliseconds limit, Condition condition) {
    Deadline deadline(limit);
    for (;;) {
        if (condition())
            return true;
        if (deadline.passed())
            return false;
        pause(milliseconds(20));
    }
}
