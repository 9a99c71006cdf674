#pragma once
// Clocks and polling shared by the test programs that watch a real process.

#include <chrono>
#include <thread>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

inline void pause(milliseconds how_long) { std::this_thread::sleep_for(how_long); }

// Polls `condition` every 20 ms until it holds or `limit` has passed; looks
// at least once, even with no time at all.
template <typename Condition>
bool waitUntil(std::chrono::milliseconds limit, Condition condition) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        pause(milliseconds(20));
    }
}
