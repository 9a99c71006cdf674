// Archives as a broken download or a failing disk leaves them, run on the
// real executable: a damaged file is a failed load like a missing one. The
// game names the first file it cannot read, ends by itself with status 0,
// and leaves no process behind.

#include "support/archive_damage.h"
#include "support/child_process.h"
#include "support/damaged_music.h"
#include "support/game_sandbox.h"
#include "support/game_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const fontMessage = "failed to initialize the ttf font!\n";
const char* const musicMessage = "failed to load audio clip sample!\n";

// The damage kinds, each a change to a whole PNG file.
using PngDamage = std::function<std::string(std::string)>;

std::string emptyFile(std::string) { return ""; }

std::string notAPng(std::string) { return "GIF89a, or so the name says not: plain text\n"; }

class DamagedArchive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-test-env.sh"; }

    void expectGameReports(const std::string& message) {
        ChildProcess game(sandbox.launch(sandbox.gameDir()));
        expectReportsAndEnds(game, message);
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
    expectGameReports(std::string("failed to load ") + victim.name + " image");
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

// Damage that leaves the font unreadable, the first file the game reads.
struct FontDamage {
    const char* name;
    void (*damage)(GameSandbox&);
};

void PrintTo(const FontDamage& c, std::ostream* out) { *out << c.name; }

class DamagedBeforeTheFont : public DamagedArchive, public ::testing::WithParamInterface<FontDamage> {};

TEST_P(DamagedBeforeTheFont, IsReportedLikeAMissingFontAndTheGameEnds) {
    GetParam().damage(sandbox);
    if (HasFatalFailure())
        return;
    expectGameReports(fontMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, DamagedBeforeTheFont,
    ::testing::Values(
        // A font cut short still opens, but has no outline left to draw: the
        // results would show no figures, the play screen neither clock nor count.
        FontDamage{"FontCutToHalfItsLength",
                   [](GameSandbox& sandbox) {
                       const std::string font = readBytes(fs::path(MORVADEL_DATA_DIR) / "fonts/badabb.ttf");
                       sandbox.packArchiveReplacing({{"fonts/badabb.ttf", font.substr(0, font.size() / 2)}});
                   }},
        // The container itself: the archive cannot be opened at all, so the
        // font, read first, is the first file missing.
        FontDamage{"CentralDirectoryZeroed",
                   [](GameSandbox& sandbox) {
                       sandbox.packArchive();
                       const std::string zip = readBytes(sandbox.archive());
                       const std::size_t directory = zip.find("PK\x01\x02");
                       ASSERT_NE(directory, std::string::npos);
                       writeBytes(sandbox.archive(), damaged(zip, {"", DamageKind::Zero, directory, 64, 0}));
                   }},
        FontDamage{"ArchiveCutShort",
                   [](GameSandbox& sandbox) {
                       sandbox.packArchive();
                       const std::string zip = readBytes(sandbox.archive());
                       writeBytes(sandbox.archive(), zip.substr(0, zip.size() * 2 / 3));
                   }},
        FontDamage{"ZeroLengthArchive", [](GameSandbox& sandbox) { writeBytes(sandbox.archive(), ""); }},
        FontDamage{"FolderNamedLikeTheArchive",
                   [](GameSandbox& sandbox) { fs::create_directory(sandbox.archive()); }}),
    [](const ::testing::TestParamInfo<FontDamage>& c) { return std::string(c.param.name); });

// A music file with any damaged page ends the game at the music's step,
// before the pictures; those whose pages are whole play a whole game in
// tests/player/damaged_media_test.cpp.
std::vector<DamagedMusic> refusedMusic() {
    std::vector<DamagedMusic> refused;
    std::copy_if(damagedMusic.begin(), damagedMusic.end(), std::back_inserter(refused),
                 [](const DamagedMusic& m) { return !m.plays; });
    return refused;
}

class DamagedMusicFile : public DamagedArchive, public ::testing::WithParamInterface<DamagedMusic> {};

TEST_P(DamagedMusicFile, IsReportedLikeMissingMusicAndTheGameEnds) {
    const std::string music = readBytes(fs::path(MORVADEL_DATA_DIR) / "sounds/sound.ogg");
    sandbox.packArchiveReplacing({{"sounds/sound.ogg", GetParam().damage(music)}});
    expectGameReports(musicMessage);
}

INSTANTIATE_TEST_SUITE_P(Music, DamagedMusicFile, ::testing::ValuesIn(refusedMusic()),
                         [](const ::testing::TestParamInfo<DamagedMusic>& c) { return std::string(c.param.name); });

}  // namespace
