// A font and a music file damaged in their data but still readable, as a
// flaky disk may leave them (the music's sound damaged inside pages that are
// whole: a damaged page is refused, tests/blackbox/damaged_archive_test.cpp):
// the game starts, a whole game is played to the results in the real window,
// with text drawn on every frame and the music looping all along, and the
// game closes cleanly (under the sanitizer build, with no memory error).

#include "player/game_process.h"
#include "player/player.h"
#include "player/sound_monitor.h"
#include "support/archive_damage.h"
#include "support/damaged_music.h"
#include "support/game_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

// Where a TrueType table lies in the file: offset and length.
std::pair<std::size_t, std::size_t> fontTable(const std::string& font, const char* tag) {
    const std::size_t tables = std::size_t(static_cast<std::uint8_t>(font.at(4))) << 8 | static_cast<std::uint8_t>(font.at(5));
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (font.compare(entry, 4, tag) == 0)
            return {bigEndian(font, entry + 8), bigEndian(font, entry + 12)};
    }
    throw std::runtime_error(std::string("no ") + tag + " table");
}

// Four bytes changed at each of `places` places spread evenly over
// [from, from + size).
std::string spreadDamage(std::string bytes, std::size_t from, std::size_t size, std::size_t places) {
    for (std::size_t k = 1; k <= places; ++k)
        bytes = damaged(bytes, {"", DamageKind::Flip, from + size * k / (places + 1), 4, 0xa5});
    return bytes;
}

// Glyph outlines damaged every kilobyte or so, which hits many of the
// glyphs the game draws; the tables that say where they are stay whole.
std::string fontWithDamagedGlyphs() {
    const std::string font = readBytes(fs::path(MORVADEL_DATA_DIR) / "fonts/badabb.ttf");
    const auto [glyphs, size] = fontTable(font, "glyf");
    return spreadDamage(font, glyphs, size, size / 1024);
}

class DamagedMedia : public ::testing::TestWithParam<DamagedMusic> {};

// Every music file of the table that plays, with the damaged font.
std::vector<DamagedMusic> playingMusic() {
    std::vector<DamagedMusic> plays;
    std::copy_if(damagedMusic.begin(), damagedMusic.end(), std::back_inserter(plays),
                 [](const DamagedMusic& m) { return m.plays; });
    return plays;
}

TEST_P(DamagedMedia, FontAndMusicDamagedInsideStillPlayAWholeGame) {
    DisplayTurn turn{milliseconds(240000)};
    ASSERT_TRUE(turn.held()) << "another player kept this display for 4 minutes";
    XConnection x;
    ASSERT_TRUE(x.ok()) << "no X display: run under tools/with-test-env.sh";
    PrivateSink sink{"morvadel_damaged"};
    ASSERT_TRUE(sink.ok()) << "no sound server: run under tools/with-test-env.sh";
    SoundMonitor ears;
    ASSERT_EQ(ears.start(sink.name()), "");

    const std::string music = readBytes(fs::path(MORVADEL_DATA_DIR) / "sounds/sound.ogg");
    GameSandbox sandbox;
    sandbox.packArchiveReplacing({{"fonts/badabb.ttf", fontWithDamagedGlyphs()},
                                  {"sounds/sound.ogg", GetParam().damage(music)}});
    GameProcess game;
    ASSERT_EQ(game.start(sandbox.game().string(), {"PULSE_SINK=" + sink.name()}), "");
    const XWindowId found = x.waitForWindow("Morvadel", game.pid(), milliseconds(20000));
    ASSERT_NE(found, 0u) << "the damaged files did not load: " << game.waitForExit(milliseconds(0)).describe()
                         << "\n" << game.errorOutput();
    const auto started = Clock::now();
    GameWindow window(x.get(), found);
    Sightings sightings;
    Player player(window, sightings);
    player.takeUp(milliseconds(20000));
    EXPECT_TRUE(ears.waitForSound(0, milliseconds(3000))) << "no music on the main menu";

    player.startGame(Level::Easy);
    const GameRecord record = player.play({}, 33);
    EXPECT_TRUE(record.resultsShown) << "no results after " << record.answers.size() << " answers";
    EXPECT_TRUE(game.running()) << game.waitForExit(milliseconds(0)).describe() << "\n" << game.errorOutput();

    // The music is 25.6 s long when whole; still heard after that, it loops.
    const auto loopedBy = started + std::chrono::seconds(27);
    if (Clock::now() < loopedBy)
        std::this_thread::sleep_until(loopedBy);
    EXPECT_TRUE(ears.waitForSound(ears.frames(), milliseconds(2000))) << "the music did not loop";

    window.requestClose();
    const ExitStatus status = game.waitForExit(milliseconds(10000));
    EXPECT_TRUE(status.finished && status.exited && status.code == 0) << status.describe() << "\n"
                                                                       << game.errorOutput();
    EXPECT_EQ(game.errorOutput(), "");
    if (HasFailure()) {
        const std::string dir = std::string(MORVADEL_BUILD_DIR) + "/player-failures/DamagedMedia" + GetParam().name;
        fs::remove_all(dir);
        sightings.save(dir);
        std::cerr << "screens of this failure: " << dir << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Music, DamagedMedia, ::testing::ValuesIn(playingMusic()),
                         [](const ::testing::TestParamInfo<DamagedMusic>& c) { return std::string(c.param.name); });

}  // namespace
