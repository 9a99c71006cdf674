// A seeded fuzz of damaged archives against the real executable. Each seed
// damages one data file or the archive itself (bits flipped, bytes zeroed,
// cut short); the game must either start, or refuse with one of its
// messages and its dialog, and in both cases end with status 0. No seed may
// crash it or leave it hanging.
//
// CI runs seeds 1 to 84 (three per target). Any other run, to look further or
// to replay a failure: tools/fuzz.sh SEED COUNT [BUILD_DIR].

#include "support/archive_damage.h"
#include "support/child_process.h"
#include "support/failure_dialog.h"
#include "support/game_sandbox.h"
#include "support/startup_messages.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Generous for the sanitizer build on a busy machine; a game that has neither
// opened its window nor ended by then counts as hung.
constexpr auto startLimit = 20s;
constexpr auto closeLimit = 10s;
constexpr int slices = 4;

enum class Outcome { Started, Refused, Crashed, Hung };

const char* nameOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Started: return "started";
    case Outcome::Refused: return "refused";
    case Outcome::Crashed: return "crashed";
    case Outcome::Hung: return "hung";
    }
    return "?";
}

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

// The last thing on the error stream is one of the game's messages for a file
// it cannot read.
bool isRefusal(const std::string& err) { return isUnreadableFile(lastStartupFailure(err)); }

struct Verdict {
    Outcome outcome = Outcome::Hung;
    std::string detail;
};

class ArchiveFuzz : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-test-env.sh";
        ASSERT_TRUE(x.ok());
        members = dataFiles();
        sandbox.packArchive();
        cleanArchive = readBytes(sandbox.archive());
    }

    // Returns the size of what it damaged.
    std::size_t damageArchive(const Damage& damage) {
        if (damage.member.empty()) {
            writeBytes(sandbox.archive(), damaged(cleanArchive, damage));
            return cleanArchive.size();
        }
        const std::string original = readBytes(fs::path(MORVADEL_DATA_DIR) / damage.member);
        sandbox.packArchiveReplacing({{damage.member, damaged(original, damage)}});
        return original.size();
    }

    // The game's window once the main loop has drawn into it: start-up
    // leaves it black, and a start-up that failed late may already have
    // titled it.
    XWindowId drawnWindow(pid_t pid) const {
        const XWindowId w = x.gameWindowOf(pid);
        return w && showsAnythingButBlack(GameWindow(x.get(), w).capture()) ? w : 0;
    }

    static Verdict ending(ChildProcess& game) {
        const std::string err = game.stderrText();
        if (!game.exitedNormally() || game.exitStatus() != 0)
            return {Outcome::Crashed, game.describeEnd() + "; stderr: " + err};
        if (!isRefusal(err))
            return {Outcome::Crashed, "ended by itself without a message of the game; stderr: " + err};
        return {Outcome::Refused, lastStartupFailure(err).line};
    }

    Verdict closeStartedGame(ChildProcess& game, XWindowId window) {
        GameWindow(x.get(), window).requestClose();
        if (!game.waitForEnd(closeLimit))
            return {Outcome::Hung, "did not end after a close request"};
        if (!game.exitedNormally() || game.exitStatus() != 0)
            return {Outcome::Crashed, game.describeEnd() + "; stderr: " + game.stderrText()};
        if (isRefusal(game.stderrText()))
            return {Outcome::Crashed, "ran its main loop after refusing: " + game.stderrText()};
        return {Outcome::Started, ""};
    }

    // A refusal waits in its dialog, drawn over the game's window, until the
    // player closes it; then the game ends.
    Verdict refusal(ChildProcess& game, const FailureDialog& dialog) {
        if (!closeFailureDialog(x, game.pid(), dialog, closeLimit))
            return {Outcome::Hung, "its dialog \"" + dialog.title + "\" stayed"};
        if (!game.waitForEnd(closeLimit))
            return {Outcome::Hung, "did not end once its dialog \"" + dialog.title + "\" was closed"};
        Verdict verdict = ending(game);
        if (verdict.outcome == Outcome::Refused && dialog.title != failureDialogTitle(verdict.detail))
            return {Outcome::Crashed, "its dialog said \"" + dialog.title + "\" for " + verdict.detail};
        return verdict;
    }

    Verdict runOnce() {
        ChildProcess game(sandbox.launch(sandbox.gameDir()));
        XWindowId window = 0;
        FailureDialog dialog;
        waitUntil(startLimit, [&] {
            if (game.hasEnded() || (dialog = failureDialogOf(x, game.pid())).window != 0)
                return true;
            window = drawnWindow(game.pid());
            // A dialog that came while the window was read over it.
            if (window != 0 && (dialog = failureDialogOf(x, game.pid())).window != 0)
                window = 0;
            return window != 0 || dialog.window != 0;
        });
        if (dialog.window != 0)
            return refusal(game, dialog);
        if (game.hasEnded()) {
            const Verdict verdict = ending(game);
            if (verdict.outcome == Outcome::Refused)
                return {Outcome::Crashed, "refused without a dialog: " + verdict.detail};
            return verdict;
        }
        if (window == 0)
            return {Outcome::Hung, "no menu drawn and no end; stderr: " + game.stderrText()};
        // A few frames of the main menu before the close request.
        if (game.waitForEnd(300ms))
            return {Outcome::Crashed, "ended by itself after starting: " + game.describeEnd() + "; stderr: "
                                          + game.stderrText()};
        return closeStartedGame(game, window);
    }

    XConnection x;
    GameSandbox sandbox;
    std::vector<std::string> members;
    std::string cleanArchive;
};

TEST_P(ArchiveFuzz, NoSeedCrashesOrHangsTheGame) {
    const std::uint64_t first = fromEnvironment("MORVADEL_FUZZ_SEED", 1);
    const std::uint64_t count = fromEnvironment("MORVADEL_FUZZ_COUNT", 84);
    const auto slice = static_cast<std::uint64_t>(GetParam());
    const std::uint64_t begin = first + count * slice / slices;
    const std::uint64_t end = first + count * (slice + 1) / slices;
    std::map<Outcome, int> tally;
    for (std::uint64_t seed = begin; seed < end; ++seed) {
        const Damage damage = damageFromSeed(seed, members);
        const std::string what = damage.describe(damageArchive(damage));
        const Verdict run = runOnce();
        ++tally[run.outcome];
        std::string detail = run.detail;
        while (!detail.empty() && detail.back() == '\n')
            detail.pop_back();
        std::cout << "seed " << seed << ": " << what << " -> " << nameOf(run.outcome)
                  << (detail.empty() ? "" : ": ") << detail << std::endl;
        if (run.outcome == Outcome::Crashed || run.outcome == Outcome::Hung)
            ADD_FAILURE() << "seed " << seed << " (" << what << "): " << nameOf(run.outcome) << ", "
                          << run.detail << "\nreplay: tools/fuzz.sh " << seed << " 1";
    }
    std::cout << "seeds " << begin << " to " << end - 1 << ": started " << tally[Outcome::Started] << ", refused "
              << tally[Outcome::Refused] << ", crashed " << tally[Outcome::Crashed] << ", hung "
              << tally[Outcome::Hung] << "\n";
    EXPECT_EQ(tally[Outcome::Crashed], 0);
    EXPECT_EQ(tally[Outcome::Hung], 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ArchiveFuzz, ::testing::Range(0, slices),
                         [](const ::testing::TestParamInfo<int>& c) {
                             return "Quarter" + std::to_string(c.param + 1);
                         });

}  // namespace
