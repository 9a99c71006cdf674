// Archives as a broken download or a failing disk leaves them, run on the
// real executable: a damaged file is a failed load like a missing one. The
// game names the first file it cannot read, ends by itself with status 0,
// and leaves no process behind.

#include "support/archive_damage.h"
#include "support/child_process.h"
#include "support/game_sandbox.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto endLimit = 5s;
const char* const fontMessage = "failed to initialize the ttf font!\n";

// The damage kinds, each a change to a whole PNG file.
using PngDamage = std::function<std::string(std::string)>;

std::string emptyFile(std::string) { return ""; }

std::string notAPng(std::string) { return "GIF89a, or so the name says not: plain text\n"; }

bool processGroupGone(pid_t group) { return ::kill(-group, 0) == -1 && errno == ESRCH; }

class DamagedArchive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-test-env.sh"; }

    void expectReportsAndEnds(const std::string& message) {
        ChildProcess game(sandbox.launch(sandbox.gameDir()));
        ASSERT_TRUE(game.waitForEnd(endLimit)) << "still running; stderr so far: " << game.stderrText();
        EXPECT_TRUE(game.exitedNormally()) << game.describeEnd();
        EXPECT_EQ(game.exitStatus(), 0);
        EXPECT_EQ(game.stderrText(), message);
        EXPECT_TRUE(processGroupGone(game.pid())) << "a process of the game outlived it";
    }

    GameSandbox sandbox;
};

struct ImageDamage {
    const char* name;
    PngDamage damage;
};

std::ostream& operator<<(std::ostream& os, const ImageDamage& c) { return os << c.name; }

struct Victim {
    const char* name;
    const char* file;
};

std::ostream& operator<<(std::ostream& os, const Victim& v) { return os << v.name; }

const Victim largeOverlay{"aboutInfo", "images/system/aboutInfo.png"};
const Victim smallButton{"soundOn", "images/system/soundOn.png"};

class DamagedImage : public DamagedArchive,
                     public ::testing::WithParamInterface<std::tuple<ImageDamage, Victim>> {};

TEST_P(DamagedImage, IsReportedLikeAMissingOneAndTheGameEnds) {
    const auto& [kind, victim] = GetParam();
    const std::string original = readBytes(fs::path(MORVADEL_DATA_DIR) / victim.file);
    const std::string broken = kind.damage(original);
    ASSERT_NE(broken, original);
    sandbox.packArchiveReplacing({{victim.file, broken}});
    expectReportsAndEnds(std::string("failed to load ") + victim.name + " image");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedImage,
    ::testing::Combine(::testing::Values(ImageDamage{"BitsFlippedInPixels", pngFlippedInPixels},
                                         ImageDamage{"BytesZeroedInPixels", pngZeroedInPixels},
                                         ImageDamage{"CutShortInPixels", pngCutInPixels},
                                         ImageDamage{"CutShortInHeader", pngCutInHeader},
                                         ImageDamage{"ZeroLength", emptyFile},
                                         ImageDamage{"NotAPng", notAPng},
                                         ImageDamage{"AbsurdSize", pngWithAbsurdSize}),
                       ::testing::Values(largeOverlay, smallButton)),
    [](const auto& c) { return std::string(std::get<0>(c.param).name) + "_" + std::get<1>(c.param).name; });

// A font cut short still opens, but has no outline left to draw: the
// results would show no figures, the play screen neither clock nor count.
TEST_F(DamagedArchive, FontCutToHalfItsLengthIsReportedLikeAMissingOne) {
    const std::string font = readBytes(fs::path(MORVADEL_DATA_DIR) / "fonts/badabb.ttf");
    sandbox.packArchiveReplacing({{"fonts/badabb.ttf", font.substr(0, font.size() / 2)}});
    expectReportsAndEnds(fontMessage);
}

// The container itself: the archive cannot be opened at all, so the font,
// read first, is the first file missing.
TEST_F(DamagedArchive, DamagedCentralDirectoryReportsTheFont) {
    sandbox.packArchive();
    std::string zip = readBytes(sandbox.archive());
    const std::size_t directory = zip.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    writeBytes(sandbox.archive(), damaged(zip, {"", DamageKind::Zero, directory, 64, 0}));
    expectReportsAndEnds(fontMessage);
}

TEST_F(DamagedArchive, ArchiveCutShortReportsTheFont) {
    sandbox.packArchive();
    const std::string zip = readBytes(sandbox.archive());
    writeBytes(sandbox.archive(), zip.substr(0, zip.size() * 2 / 3));
    expectReportsAndEnds(fontMessage);
}

TEST_F(DamagedArchive, ZeroLengthArchiveReportsTheFont) {
    writeBytes(sandbox.archive(), "");
    expectReportsAndEnds(fontMessage);
}

TEST_F(DamagedArchive, FolderNamedLikeTheArchiveReportsTheFont) {
    fs::create_directory(sandbox.archive());
    expectReportsAndEnds(fontMessage);
}

}  // namespace
