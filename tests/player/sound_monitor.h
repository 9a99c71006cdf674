#pragma once
// The player's ears: parec recording the monitor of the test's own sink
// (support/private_sink.h), which the game is told to play to.

#include "support/private_sink.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SoundMonitor {
public:
    static constexpr int rate = 44100;

    SoundMonitor() = default;
    ~SoundMonitor();
    SoundMonitor(const SoundMonitor&) = delete;
    SoundMonitor& operator=(const SoundMonitor&) = delete;

    // Records the sink's monitor. Returns an error message, empty on success.
    std::string start(const std::string& sink);

    // Frames (stereo sample pairs) received so far.
    std::size_t frames() const;
    // Waits until the last `span` of sound received after `since` stays at
    // digital silence; false on timeout.
    bool waitForSilence(std::size_t since, std::chrono::milliseconds span, std::chrono::milliseconds timeout) const;
    // Waits until a clearly audible sample arrives after `since`; false on timeout.
    bool waitForSound(std::size_t since, std::chrono::milliseconds timeout) const;
    // The largest magnitude received in frames [from, to).
    int peak(std::size_t from, std::size_t to) const;

private:
    void readLoop(int fd);

    pid_t recorder = -1;
    std::thread reader;
    mutable std::mutex lock;
    std::vector<std::int16_t> samples;
};
