#pragma once
// The pointer, the keyboard focus and the sound sink of a display serve one
// player at a time: ctest may run several of these tests at once on the same
// test environment. Held from construction to destruction.

#include "support/waiting.h"

#include <string>

class DisplayTurn {
public:
    explicit DisplayTurn(milliseconds timeout);
    ~DisplayTurn();
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;
    bool held() const { return fd >= 0; }

private:
    std::string path;
    int fd = -1;
};
