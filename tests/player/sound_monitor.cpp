/*
 * Records what a sink plays by running parec as a child process and keeps its output in memory for
 * peak and silence checks. start() forks the recorder and hands the pipe's read end to a thread,
 * which appends decoded samples under the mutex. The queries take that mutex for each look, and
 * since samples are only appended, a frame number stays valid between calls.
 */
#include "player/sound_monitor.h"

#include "support/waiting.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A null sink with nothing playing gives exact zeros; the game's music peaks
// near a third of full scale.
constexpr int silenceLevel = 8;
constexpr int soundLevel = 1000;

}  // namespace

SoundMonitor::~SoundMonitor() {
    // The child must end before the join: the reader leaves its loop when the pipe's last write
    // end closes.
    if (recorder > 0) {
        ::kill(recorder, SIGTERM);
        int ignored = 0;
        waitpid(recorder, &ignored, 0);
    }
    if (reader.joinable())
        reader.join();
}

std::string SoundMonitor::start(const std::string& sink) {
    const std::string device = sink + ".monitor";
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    recorder = fork();
    if (recorder < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (recorder == 0) {
        // The copy on stdout loses the close-on-exec flag, so it alone survives into parec.
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execlp("parec", "parec", "-d", device.c_str(), "--raw", "--format=s16le", "--rate=44100", "--channels=2",
               "--latency-msec=20", static_cast<char*>(nullptr));
        // A failed exec is not reported by start(); the pipe just ends and no frames arrive.
        _exit(127);
    }
    close(pipeFds[1]);
    reader = std::thread(&SoundMonitor::readLoop, this, pipeFds[0]);
    return {};
}

void SoundMonitor::readLoop(int fd) {
    std::vector<char> buffer(8192);
    std::vector<char> pending;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.insert(pending.end(), buffer.begin(), buffer.begin() + n);
        // A read may split a 4-byte frame: of 10 pending bytes, 8 are decoded into 4 samples and 2
        // wait for the next read.
        const std::size_t whole = pending.size() / 4 * 4;
        std::vector<std::int16_t> decoded(whole / 2);
        std::memcpy(decoded.data(), pending.data(), whole);
        pending.erase(pending.begin(), pending.begin() + long(whole));
        std::lock_guard<std::mutex> guard(lock);
        samples.insert(samples.end(), decoded.begin(), decoded.end());
    }
    close(fd);
}

std::size_t SoundMonitor::frames() const {
    std::lock_guard<std::mutex> guard(lock);
    return samples.size() / 2;
}

int SoundMonitor::peak(std::size_t from, std::size_t to) const {
    std::lock_guard<std::mutex> guard(lock);
    to = std::min(to, samples.size() / 2);
    int most = 0;
    for (std::size_t i = from * 2; i < to * 2; ++i)
        most = std::max(most, std::abs(int(samples[i])));
    return most;
}

bool SoundMonitor::waitForSilence(std::size_t since, std::chrono::milliseconds span,
                                  std::chrono::milliseconds timeout) const {
    const std::size_t spanFrames = std::size_t(span.count()) * rate / 1000;
    return waitUntil(timeout, [&] {
        const std::size_t now = frames();
        // The first test also keeps now - spanFrames from wrapping below zero; a 200 ms span is
        // 8820 frames.
        return now >= since + spanFrames && peak(now - spanFrames, now) <= silenceLevel;
    });
}

bool SoundMonitor::waitForSound(std::size_t since, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return peak(since, frames()) >= soundLevel; });
}
