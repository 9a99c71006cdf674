// The menu music, heard where a player hears it: what the sound server
// receives, recorded from the monitor of the sink the game plays into, and
// laid against the music file as the project ships it.

#include "screen/screen_support.h"
#include "support/waiting.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

constexpr int rate = 44100;
constexpr int chunk = rate / 100;  // 10 ms
// Digital silence from the null sink is exactly zero; the music is far louder.
constexpr int silenceLevel = 3;

// parec on the monitor of a sink, its raw 16-bit stereo output collected by a
// thread as it arrives.
class SinkRecorder {
public:
    explicit SinkRecorder(const std::string& sink) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string device = sink + ".monitor";
        const char* argv[] = {"parec",        "-d",           device.c_str(),    "--raw",
                              "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=10",
                              nullptr};
        if (posix_spawnp(&pid, "parec", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        fd = pipeFds[0];
        if (pid > 0)
            reader = std::thread([this] { collect(); });
    }

    ~SinkRecorder() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (reader.joinable())
            reader.join();
        if (fd >= 0)
            close(fd);
    }

    bool started() const { return pid > 0; }

    std::size_t frames() {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size() / 2;
    }

    // The frame the sink is recording at this moment. The frames arrive here
    // late, by however long parec and this thread waited for the processor,
    // and never early: the arrival that was least late tells how the
    // recording runs against the clock.
    std::size_t now() {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
        std::lock_guard<std::mutex> lock(mutex);
        const double arrived = double(samples.size() / 2);
        return std::size_t(std::max(arrived, leastLate + seconds * rate));
    }

    std::vector<std::int16_t> copy() {
        std::lock_guard<std::mutex> lock(mutex);
        return samples;
    }

    bool waitForFrames(std::size_t count, double timeoutSeconds) {
        const auto limit = std::chrono::duration_cast<milliseconds>(std::chrono::duration<double>(timeoutSeconds));
        return waitUntil(limit, [&] { return frames() >= count; });
    }

private:
    void collect() {
        char buffer[8192];
        std::string pending;
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            pending.append(buffer, std::size_t(n));
            const std::size_t whole = pending.size() / 4 * 4;
            std::lock_guard<std::mutex> lock(mutex);
            for (std::size_t i = 0; i < whole; i += 2)
                samples.push_back(std::int16_t(std::uint16_t(std::uint8_t(pending[i])) |
                                               std::uint16_t(std::uint8_t(pending[i + 1])) << 8));
            pending.erase(0, whole);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
            leastLate = std::max(leastLate, double(samples.size() / 2) - seconds * rate);
        }
    }

    pid_t pid = -1;
    int fd = -1;
    std::thread reader;
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    const std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
    double leastLate = -1e18;
};

double ms(std::size_t frames) { return 1000.0 * double(frames) / rate; }

// Left plus right, one value per frame.
using Mono = std::vector<double>;

Mono mixDown(const std::vector<std::int16_t>& stereo) {
    Mono out(stereo.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = double(stereo[2 * i]) + stereo[2 * i + 1];
    return out;
}

// A decoded sample, mixed down the same way.
Mono mixDown(ALLEGRO_SAMPLE* sample) {
    Mono out;
    if (al_get_sample_depth(sample) != ALLEGRO_AUDIO_DEPTH_INT16)
        return out;
    const std::size_t channels = al_get_channel_count(al_get_sample_channels(sample));
    const auto* data = static_cast<const std::int16_t*>(al_get_sample_data(sample));
    out.resize(al_get_sample_length(sample));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += data[i * channels + c];
        out[i] = channels == 1 ? 2 * sum : sum;
    }
    return out;
}

bool loudChunk(const std::vector<std::int16_t>& stereo, std::size_t firstFrame) {
    for (std::size_t i = firstFrame * 2; i < (firstFrame + chunk) * 2 && i < stereo.size(); ++i)
        if (std::abs(int(stereo[i])) > silenceLevel)
            return true;
    return false;
}

// The first frame of the first loud 10 ms chunk at or after `from`, or npos.
std::size_t firstSound(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to) {
    for (std::size_t f = from; f + chunk <= to && f + chunk <= stereo.size() / 2; f += chunk)
        if (loudChunk(stereo, f))
            return f;
    return std::string::npos;
}

// The frame after the last loud chunk in [from, to).
std::size_t endOfSound(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to) {
    std::size_t end = from;
    for (std::size_t f = from; f + chunk <= to && f + chunk <= stereo.size() / 2; f += chunk)
        if (loudChunk(stereo, f))
            end = f + chunk;
    return end;
}

// Normalised correlation of `length` captured frames from `at` with the
// (looping) music from `offset`.
double likeness(const Mono& capture, std::size_t at, const Mono& musicPcm, std::size_t offset, std::size_t length) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double a = capture[at + i];
        const double b = musicPcm[(offset + i) % musicPcm.size()];
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The offset in [low, high] of the (looping) music that best matches the
// capture at `at`.
std::size_t bestOffset(const Mono& capture, std::size_t at, const Mono& musicPcm, long low, long high,
                       std::size_t length, double* score) {
    const long size = long(musicPcm.size());
    long best = 0;
    double bestScore = -2;
    for (long o = low; o <= high; ++o) {
        const long offset = (o % size + size) % size;
        const double s = likeness(capture, at, musicPcm, std::size_t(offset), length);
        if (s > bestScore) {
            bestScore = s;
            best = offset;
        }
    }
    *score = bestScore;
    return std::size_t(best);
}

// How far position b is behind position a in the looping music (negative:
// ahead).
long behind(long a, long b, long size) {
    long d = ((a - b) % size + size) % size;
    return d > size / 2 ? d - size : d;
}

// Frames inside a dropout: at least 2 ms of digital silence, which is what
// the sound server plays when the game's audio thread does not feed it in
// time on a busy machine.
std::vector<bool> dropouts(const std::vector<std::int16_t>& stereo) {
    const std::size_t frames = stereo.size() / 2;
    std::vector<bool> mask(frames, false);
    const std::size_t shortest = rate / 500;
    std::size_t runStart = 0;
    for (std::size_t f = 0; f <= frames; ++f) {
        const bool quiet = f < frames && std::abs(int(stereo[2 * f])) <= silenceLevel &&
                           std::abs(int(stereo[2 * f + 1])) <= silenceLevel;
        if (quiet)
            continue;
        if (f - runStart >= shortest)
            std::fill(mask.begin() + long(runStart), mask.begin() + long(f), true);
        runStart = f + 1;
    }
    return mask;
}

// How many separate dropouts the mask holds in [from, to).
int dropoutCount(const std::vector<bool>& mask, std::size_t from, std::size_t to) {
    int count = 0;
    for (std::size_t f = from; f < to && f < mask.size(); ++f)
        count += mask[f] && (f == 0 || !mask[f - 1]);
    return count;
}

bool clear(const std::vector<bool>& mask, std::size_t from, std::size_t to) {
    return to <= mask.size() && std::find(mask.begin() + long(from), mask.begin() + long(to), true) ==
                                    mask.begin() + long(to);
}

struct Followed {
    int checked = 0;  // stretches found where they belong
    int skipped = 0;  // stretches touched by a dropout
    int seams = 0;    // stretches found a little off, or nowhere, by a flaw of the recording
    long lost = 0;    // frames the music fell behind its clock through dropouts
    std::size_t lastAt = 0;
    std::size_t lastOffset = 0;
};

// Follows the music through the capture from a point where its position is
// known up to `end`: each stretch clear of dropouts must be the stretch of the
// music that the time since the last one predicts, or up to the dropouts in
// between behind it, which delay it and never move it back further. A
// restart would jump back; restarting every frame would match nothing.
//
// On a loaded machine the recording itself now and then skips or repeats a
// few milliseconds without any silence; such a seam is let pass when the
// next stretches are found again near where they belong.
::testing::AssertionResult followsMusic(const Mono& mono, const std::vector<bool>& mask, const Mono& musicPcm,
                                        std::size_t anchorAt, std::size_t anchorOffset, std::size_t end,
                                        Followed* followed) {
    const std::size_t window = 2048;
    const std::size_t margin = rate / 500;
    const long size = long(musicPcm.size());
    std::size_t previousAt = anchorAt;
    long previousOffset = long(anchorOffset);
    int unmatchedInARow = 0;
    for (std::size_t at = anchorAt + rate / 20; at + window + margin <= end; at += window) {
        if (std::find(mask.begin() + long(at - margin), mask.begin() + long(at + window + margin), true) !=
            mask.begin() + long(at + window + margin)) {
            ++followed->skipped;
            continue;
        }
        const long gap = long(std::count(mask.begin() + long(previousAt), mask.begin() + long(at), true));
        const long expected = previousOffset + long(at - previousAt);
        double score = 0;
        std::size_t found =
            bestOffset(mono, at, musicPcm, expected - gap - 2 * chunk, expected + 2 * chunk, window, &score);
        if (score >= 0.95) {
            followed->lost += behind(expected, long(found), size);
            ++followed->checked;
        } else {
            found = bestOffset(mono, at, musicPcm, expected - gap - rate / 10, expected + rate / 10, window, &score);
            ++followed->seams;
            if (score < 0.95) {
                if (++unmatchedInARow >= 3)
                    return ::testing::AssertionFailure()
                           << ms(at - anchorAt) << " ms after it began the music is not where it should be (likeness "
                           << score << " at best, after " << ms(std::size_t(gap)) << " ms of dropouts)";
                continue;
            }
        }
        unmatchedInARow = 0;
        previousAt = at;
        previousOffset = long(found);
    }
    followed->lastAt = previousAt;
    followed->lastOffset = std::size_t(previousOffset);
    // A restart every few stretches would show as a seam at each of them.
    if (followed->seams > std::max(5, followed->checked / 4))
        return ::testing::AssertionFailure() << "the music was found off its place " << followed->seams
                                             << " times in " << followed->checked + followed->seams << " stretches";
    return ::testing::AssertionSuccess();
}


// The music as the project ships it, decoded from the data folder rather than
// taken from the game, so that the game playing any other file is caught.
Mono shippedMusic() {
    ALLEGRO_STATE files;
    al_store_state(&files, ALLEGRO_STATE_NEW_FILE_INTERFACE);
    al_set_standard_file_interface();
    ALLEGRO_SAMPLE* shipped = al_load_sample(MORVADEL_DATA_DIR "/sounds/sound.ogg");
    al_restore_state(&files);
    if (!shipped)
        return {};
    const Mono out = mixDown(shipped);
    al_destroy_sample(shipped);
    return out;
}

// One observation of the music: which of the checks on what was heard
// failed, and what the capture left undecided. A dropout is digital silence
// that the test sees as such; where dropouts leave too little of the capture
// to lay against the music, nothing was compared and another observation
// may decide. A comparison that was made and failed is a failure.
struct Hearing {
    std::vector<std::string> failures;
    std::vector<std::string> undecided;
    int dropouts = 0;  // separate stretches of digital silence while the music played
    int seams = 0;     // stretches found only off their place
    void check(const ::testing::AssertionResult& result, const std::string& what) {
        if (!result)
            failures.push_back(what + ": " + result.message());
    }
};

::testing::AssertionResult atLeast(double score, double limit, const char* what) {
    if (score >= limit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " (likeness " << score << ", needs " << limit << ")";
}

class MenuMusic : public GameOnDisplay {
protected:
    // Draws menu frames at the game's 120 per second for that long, checking
    // after each that the game still believes what `playing` says.
    void driveFrames(double seconds, bool playing) {
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        int count = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            drawGameFrame();
            ++count;
            ASSERT_EQ(musicPlaying, playing) << "after frame " << count;
            next += std::chrono::microseconds(8333);
            std::this_thread::sleep_until(next);
        }
        framesDrawn += count;
    }

    // Where the music's beginning is heard, given a chunk `onset` that holds
    // its first audible frame: the first stretches after it that no dropout
    // touches, each laid against the music where it should be by then, and
    // the best of them taken, so that a flaw of the recording in one
    // stretch does not hide the music. `at` and the score are set to the
    // stretch taken, `tried` to the number of stretches clear of dropouts;
    // the result is the music's offset there.
    std::size_t beginningAt(const Mono& mono, const std::vector<bool>& mask, std::size_t onset, std::size_t end,
                            const Mono& musicPcm, std::size_t musicOnset, std::size_t* at, double* score,
                            int* tried) {
        const std::size_t window = 4096;
        const std::size_t margin = rate / 500;
        *score = -2;
        std::size_t best = 0;
        *tried = 0;
        for (std::size_t from = onset; from + window + margin <= end && *tried < 3; from += window / 2) {
            if (!clear(mask, from > margin ? from - margin : 0, from + window + margin))
                continue;
            ++*tried;
            const long since = long(from - onset);
            const long gap = long(std::count(mask.begin() + long(onset), mask.begin() + long(from), true));
            const long expected = long(musicOnset) + since;
            double s = 0;
            const std::size_t found =
                bestOffset(mono, from, musicPcm, expected - gap - chunk, expected + chunk, window, &s);
            if (s > *score) {
                *score = s;
                best = found;
                *at = from;
            }
        }
        return best;
    }

    // The whole course of the music from a fresh start of the game: started
    // by the first menu frame, playing on unbroken, stopped by the toggle,
    // started again from its beginning.
    void observe(const Mono& musicPcm, std::size_t musicOnset, Hearing& heard) {
        SinkRecorder recorder(sink->name());
        ASSERT_TRUE(recorder.started()) << "parec could not be started";
        ASSERT_TRUE(recorder.waitForFrames(rate / 2, 5)) << "no sound arrives from the sink's monitor";

        // The first menu frame starts the music; hundreds more leave it running.
        const std::size_t first = recorder.now();
        ASSERT_FALSE(musicPlaying);
        drawGameFrame();
        EXPECT_TRUE(musicPlaying);
        driveFrames(2.5, true);
        const std::size_t played = first + std::size_t(2.5 * rate);
        ASSERT_TRUE(recorder.waitForFrames(played, 5));
        Followed followed;
        {
            const auto capture = recorder.copy();
            EXPECT_EQ(firstSound(capture, 0, first), std::string::npos) << "sound before the first frame";
            const std::size_t onset = firstSound(capture, first, played);
            ASSERT_NE(onset, std::string::npos) << "the first menu frame started no music";
            std::cout << "music heard " << ms(onset - first) << " ms after the first menu frame\n";
            EXPECT_LT(onset - first, std::size_t(rate)) << "the music took more than a second to be heard";

            const Mono mono = mixDown(capture);
            const std::vector<bool> mask = dropouts(capture);
            heard.dropouts += dropoutCount(mask, onset, played);
            double score = 0;
            int tried = 0;
            std::size_t at = onset;
            const std::size_t offset =
                beginningAt(mono, mask, onset, played, musicPcm, musicOnset, &at, &score, &tried);
            if (tried == 0)
                heard.undecided.push_back("first frame: no stretch clear of dropouts after the onset");
            else
                heard.check(atLeast(score, 0.95, "the sound heard first is not the beginning of the music"),
                            "first frame");
            heard.check(followsMusic(mono, mask, musicPcm, at, offset, played, &followed), "playing on");
            heard.seams += followed.seams;
            std::cout << framesDrawn + 1 << " frames drawn; the music followed through " << followed.checked
                      << " stretches, " << followed.skipped << " skipped for " << dropoutCount(mask, onset, played)
                      << " dropouts that delayed it " << ms(std::size_t(std::abs(followed.lost))) << " ms, "
                      << followed.seams << " seams in the recording\n";
            if (followed.checked < 20)
                heard.undecided.push_back("playing on: dropouts left " + std::to_string(followed.checked)
                                          + " stretches to follow the music");
        }

        // Sound off: a press on the toggle, then the next menu frame stops it.
        pressOn("soundOn");
        ASSERT_FALSE(soundEnabled);
        const std::size_t off = recorder.now();
        driveFrames(1.0, false);
        ASSERT_TRUE(recorder.waitForFrames(off + rate, 5));
        std::size_t stoppedAt = 0;
        std::size_t stopPosition = 0;
        {
            // All that was recorded while the sound was off, a second at
            // least: the last sound in it ends the music, for good.
            const auto capture = recorder.copy();
            const std::size_t recorded = capture.size() / 2;
            stoppedAt = endOfSound(capture, off, recorded);
            std::cout << "music silent " << ms(stoppedAt - off) << " ms after the frame that turned it off, and for "
                      << ms(recorded - stoppedAt) << " ms after that\n";
            EXPECT_LE(stoppedAt - off, std::size_t(rate / 2))
                << "sounding half a second after turning off, or again later";
            // About how far it had got, to tell a restart from a resumption.
            stopPosition = (followed.lastOffset + (stoppedAt - followed.lastAt)) % musicPcm.size();
        }

        // Sound on again: heard again, from the beginning of the music.
        pressOn("soundOn");
        ASSERT_TRUE(soundEnabled);
        const std::size_t on = recorder.now();
        drawGameFrame();
        EXPECT_TRUE(musicPlaying);
        driveFrames(1.0, true);
        ASSERT_TRUE(recorder.waitForFrames(on + rate, 5));
        {
            const auto capture = recorder.copy();
            const std::size_t onset = firstSound(capture, on, on + rate);
            ASSERT_NE(onset, std::string::npos) << "turning the sound on again started no music within a second";
            std::cout << "music heard again " << ms(onset - on) << " ms after turning it on\n";

            const Mono mono = mixDown(capture);
            const std::vector<bool> mask = dropouts(capture);
            heard.dropouts += dropoutCount(mask, onset, on + rate);
            double score = 0;
            int tried = 0;
            std::size_t at = onset;
            const std::size_t offset =
                beginningAt(mono, mask, onset, on + rate, musicPcm, musicOnset, &at, &score, &tried);
            if (tried == 0) {
                heard.undecided.push_back("turned on again: no stretch clear of dropouts after the onset");
                return;
            }
            // Where the music would be at that stretch had it resumed, or run on.
            const std::size_t since = at - onset;
            const std::size_t stoppedFor = onset - stoppedAt;
            const double asResumed = likeness(mono, at, musicPcm, (stopPosition + since) % musicPcm.size(), 4096);
            const double asRunOn =
                likeness(mono, at, musicPcm, (stopPosition + stoppedFor + since) % musicPcm.size(), 4096);
            std::cout << "after turning on: like the beginning " << score << ", like resuming " << asResumed
                      << ", like having run on " << asRunOn << "\n";
            heard.check(atLeast(score, 0.95, "what is heard is not the music's beginning"), "turned on again");
            heard.check(atLeast(score, asResumed + 0.2, "sounds resumed where it stopped rather than restarted"),
                        "turned on again");
            heard.check(atLeast(score, asRunOn + 0.2, "sounds as if it never stopped"), "turned on again");
            Followed again;
            heard.check(followsMusic(mono, mask, musicPcm, at, offset, on + rate / 2, &again), "turned on again");
            heard.seams += again.seams;
        }
    }

    int framesDrawn = 0;
};

// What is heard is judged on the stretches of the capture that no dropout
// touches. Only when dropouts left too little to judge is the game started
// afresh and observed again, a few times at most; a comparison that fails
// fails the test.
TEST_F(MenuMusic, FirstMenuFrameStartsTheMusicWhichPlaysOnUnbrokenStopsWhenToggledOffAndRestartsWhenOn) {
    const Mono musicPcm = shippedMusic();
    ASSERT_GT(musicPcm.size(), std::size_t(rate)) << "the shipped music is not 16-bit or shorter than a second";
    std::size_t musicOnset = 0;  // the music's first audible frame
    while (musicOnset < musicPcm.size() && std::abs(musicPcm[musicOnset]) <= 2 * silenceLevel)
        ++musicOnset;
    ASSERT_LT(musicOnset, musicPcm.size());

    constexpr int observations = 5;
    for (int attempt = 1; attempt <= observations; ++attempt) {
        if (attempt > 1) {
            TearDown();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
            framesDrawn = 0;
        }
        Hearing heard;
        observe(musicPcm, musicOnset, heard);
        if (HasFatalFailure())
            return;
        std::cout << "observation " << attempt << ": " << heard.dropouts << " dropouts, " << heard.seams
                  << " seams, " << heard.failures.size() << " checks failed, " << heard.undecided.size()
                  << " left undecided\n";
        if (heard.failures.empty() && heard.undecided.empty())
            return;
        std::string all;
        for (const std::string& failure : heard.failures)
            all += "\n  " + failure;
        for (const std::string& reason : heard.undecided)
            all += "\n  undecided, " + reason;
        std::cout << all.substr(all.empty() ? 0 : 1) << "\n";
        if (!heard.failures.empty() || attempt == observations)
            FAIL() << "observation " << attempt << " of " << observations << ", with " << heard.dropouts
                   << " dropouts and " << heard.seams << " seams in its capture:" << all;
    }
}

TEST_F(MenuMusic, AboutScreenNeitherShowsNorStartsTheMusic) {
    changeScreen(About);
    for (int i = 0; i < 30; ++i)
        drawGameFrame();
    EXPECT_FALSE(musicPlaying);
    SinkRecorder recorder(sink->name());
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(recorder.waitForFrames(rate / 2, 5));
    for (int i = 0; i < 30; ++i)
        drawGameFrame();
    const std::size_t mark = recorder.frames();
    ASSERT_TRUE(recorder.waitForFrames(mark + rate / 2, 5));
    EXPECT_EQ(firstSound(recorder.copy(), 0, mark + rate / 2), std::string::npos) << "music on the about screen";
}

}  // namespace
