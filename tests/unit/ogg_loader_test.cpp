// The game's Ogg Vorbis reader against the codec addon's: the same sound
// from the real music, and for a damaged file a failed load where any page
// is damaged, the sound the decoder can still give where only the sound is,
// never a crash.

#include "assets/ogg_loader.h"
#include "support/archive_damage.h"
#include "support/damaged_music.h"

#include <gtest/gtest.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_memfile.h>

#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string musicPath = std::string(MORVADEL_DATA_DIR) + "/sounds/sound.ogg";

class OggReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(al_init());
        // Samples need the addon installed, not a sound device: asked for a
        // driver this system has none of, it opens none.
        al_set_config_value(al_get_system_config(), "audio", "driver", "dsound");
        al_install_audio();
        al_set_standard_file_interface();
    }
};

ALLEGRO_SAMPLE* fromBytes(std::string bytes) {
    ALLEGRO_FILE* file = al_open_memfile(bytes.data(), std::int64_t(bytes.size()), "r");
    ALLEGRO_SAMPLE* sample = loadOggFile(file);
    al_fclose(file);
    return sample;
}

std::size_t bytesOf(ALLEGRO_SAMPLE* sample) {
    return al_get_sample_length(sample) * al_get_channel_count(al_get_sample_channels(sample)) *
           al_get_audio_depth_size(al_get_sample_depth(sample));
}

TEST_F(OggReader, GivesTheAddonsSoundForTheRealMusic) {
    ASSERT_TRUE(al_init_acodec_addon());
    ALLEGRO_SAMPLE* theirs = al_load_sample(musicPath.c_str());
    ALLEGRO_SAMPLE* ours = loadOgg(musicPath.c_str());
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(al_get_sample_length(ours), al_get_sample_length(theirs));
    EXPECT_EQ(al_get_sample_frequency(ours), al_get_sample_frequency(theirs));
    EXPECT_EQ(al_get_sample_channels(ours), al_get_sample_channels(theirs));
    EXPECT_EQ(al_get_sample_depth(ours), al_get_sample_depth(theirs));
    ASSERT_EQ(bytesOf(ours), bytesOf(theirs));
    EXPECT_EQ(std::memcmp(al_get_sample_data(ours), al_get_sample_data(theirs), bytesOf(ours)), 0);
    al_destroy_sample(ours);
    al_destroy_sample(theirs);
}

class DamagedMusicFile : public OggReader, public ::testing::WithParamInterface<DamagedMusic> {};

TEST_P(DamagedMusicFile, LoadsOnlyWithEveryPageWhole) {
    const std::string music = readBytes(musicPath);
    ALLEGRO_SAMPLE* whole = fromBytes(music);
    ASSERT_NE(whole, nullptr);
    const std::string broken = GetParam().damage(music);
    ASSERT_NE(broken, music);
    ALLEGRO_SAMPLE* sample = fromBytes(broken);
    EXPECT_EQ(sample != nullptr, GetParam().plays);
    if (sample) {
        EXPECT_GT(al_get_sample_length(sample), 0u);
        EXPECT_LE(al_get_sample_length(sample), al_get_sample_length(whole));
        al_destroy_sample(sample);
    }
    al_destroy_sample(whole);
}

INSTANTIATE_TEST_SUITE_P(Music, DamagedMusicFile, ::testing::ValuesIn(damagedMusic),
                         [](const ::testing::TestParamInfo<DamagedMusic>& p) { return std::string(p.param.name); });

}  // namespace
