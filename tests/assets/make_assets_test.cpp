// tools/make-assets.sh run as a maintainer runs it, into a scratch folder:
// the images and the music it makes from code are the committed ones, so
// that the committed files can always be made again, and a change to the
// generators that was never run shows.

#include "support/child_process.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path sourceRoot = fs::path(MORVADEL_TOOLS_DIR).parent_path();

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PNG files under `folder` of that tree, relative to the tree.
std::set<std::string> pngFiles(const fs::path& root, const std::string& folder) {
    std::set<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root / folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".png")
            files.insert(fs::relative(it->path(), root).generic_string());
    return files;
}

// What a PNG file shows and how it stores it: its colour type and bit depth
// from the header, and its pixels as libpng decodes them. The compressed
// bytes are left out: another zlib packs the same pixels differently.
struct Picture {
    int colourType = -1;
    int bitDepth = -1;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_uint_16> pixels;  // RGBA, 16 bits a channel for 16-bit files
    std::string error;
};

Picture decodePng(const fs::path& path) {
    Picture out;
    const std::string bytes = contents(path);
    static const char signature[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    if (bytes.size() < 33 || bytes.compare(0, 16, signature, 16) != 0) {
        out.error = "no PNG header";
        return out;
    }
    out.bitDepth = std::uint8_t(bytes[24]);
    out.colourType = std::uint8_t(bytes[25]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        out.error = image.message;
        return out;
    }
    // Sixteen-bit files are read as they are, the others at eight bits.
    const bool wide = out.bitDepth == 16;
    image.format = wide ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        out.error = image.message;
        png_image_free(&image);
        return out;
    }
    out.width = image.width;
    out.height = image.height;
    if (wide) {
        out.pixels.resize(buffer.size() / 2);
        std::memcpy(out.pixels.data(), buffer.data(), out.pixels.size() * 2);
    } else {
        out.pixels.assign(buffer.begin(), buffer.end());
    }
    return out;
}

// The pixels that differ between two decoded pictures of one size.
std::size_t differingPixels(const Picture& a, const Picture& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 4 <= a.pixels.size() && i + 4 <= b.pixels.size(); i += 4)
        n += !std::equal(a.pixels.begin() + long(i), a.pixels.begin() + long(i + 4), b.pixels.begin() + long(i));
    return n;
}

struct Decoded {
    unsigned frequency = 0;
    std::size_t channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

Decoded decode(const fs::path& ogg) {
    Decoded out;
    ALLEGRO_SAMPLE* sample = al_load_sample(ogg.string().c_str());
    if (!sample)
        return out;
    if (al_get_sample_depth(sample) == ALLEGRO_AUDIO_DEPTH_INT16) {
        out.frequency = al_get_sample_frequency(sample);
        out.channels = al_get_channel_count(al_get_sample_channels(sample));
        const auto* data = static_cast<const std::int16_t*>(al_get_sample_data(sample));
        out.samples.assign(data, data + std::size_t(al_get_sample_length(sample)) * out.channels);
    }
    al_destroy_sample(sample);
    return out;
}

double decibels(double signal, double noise) { return 10 * std::log10((signal + 1) / (noise + 1)); }

// A fresh run of the script into a folder of its own, removed afterwards.
class MakeAssets : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvadel-assets.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        Launch launch;
        launch.program = "sh";
        launch.args = {(sourceRoot / "tools/make-assets.sh").string(), scratch.string()};
        ChildProcess script(launch);
        // Compiling and running the generators takes a minute or two on a busy machine.
        ASSERT_TRUE(script.waitForEnd(240s)) << "tools/make-assets.sh still running after four minutes";
        ASSERT_TRUE(script.exitedNormally() && script.exitStatus() == 0)
            << "tools/make-assets.sh failed (" << script.describeEnd() << "):\n"
            << script.stdoutText() << script.stderrText();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // The images made must show what the committed ones show, pixel for
    // pixel, stored as the same kind of PNG (colour type and bit depth).
    void expectEveryCommittedImage() {
        for (const char* folder : {"data/images", "packaging/icons"}) {
            SCOPED_TRACE(folder);
            const std::set<std::string> committed = pngFiles(sourceRoot, folder);
            const std::set<std::string> made = pngFiles(scratch, folder);
            ASSERT_FALSE(committed.empty());
            EXPECT_EQ(made, committed) << "the images made are not the images committed";
            int sameBytes = 0;
            for (const std::string& file : committed) {
                if (!made.count(file))
                    continue;
                SCOPED_TRACE(file);
                const Picture want = decodePng(sourceRoot / file);
                const Picture got = decodePng(scratch / file);
                ASSERT_EQ(want.error, "") << "the committed file cannot be decoded";
                ASSERT_EQ(got.error, "") << "the file made cannot be decoded";
                EXPECT_EQ(got.colourType, want.colourType) << "another colour type";
                EXPECT_EQ(got.bitDepth, want.bitDepth) << "another bit depth";
                ASSERT_EQ(got.width, want.width);
                ASSERT_EQ(got.height, want.height);
                EXPECT_EQ(differingPixels(got, want), 0u) << "pixels differ";
                sameBytes += contents(scratch / file) == contents(sourceRoot / file);
            }
            std::cout << folder << ": " << sameBytes << " of " << committed.size()
                      << " images made are byte for byte the committed ones\n";
        }
    }

    // The music is compared as it is heard, after decoding: another version of
    // the Vorbis encoder may put other bits into the file and lose other detail
    // to compression. At the quality used, what compression loses lies some 20
    // to 25 dB under this music (measured against the committed file: the
    // synthesised WAV itself 25.7 dB in all and 23.2 dB in its worst tenth of a
    // second, encodings one quality step below and above 21.4 and 24.3 dB in
    // all, 19.1 and 21.8 dB at worst). So the length and the format must match
    // exactly, the whole piece to 15 dB and every tenth of a second to 12 dB;
    // another piece, or the same one starting elsewhere in its loop, lies below
    // 0 dB.
    void expectTheCommittedMusic() {
        ASSERT_TRUE(al_init());
        // The sample the decoder fills belongs to the audio addon.
        ASSERT_TRUE(al_install_audio()) << "no sound output: run under tools/with-test-env.sh";
        ASSERT_TRUE(al_init_acodec_addon());
        al_set_standard_file_interface();
        const fs::path file = "data/sounds/sound.ogg";
        const Decoded committed = decode(sourceRoot / file);
        const Decoded made = decode(scratch / file);
        ASSERT_FALSE(committed.samples.empty()) << "the committed music cannot be decoded";
        ASSERT_FALSE(made.samples.empty()) << "the music made cannot be decoded";
        ASSERT_EQ(made.frequency, committed.frequency);
        ASSERT_EQ(made.channels, committed.channels);
        ASSERT_EQ(made.samples.size(), committed.samples.size()) << "the music made is not as long as the committed";
        if (contents(scratch / file) == contents(sourceRoot / file))
            std::cout << "the Ogg file made is byte for byte the committed one\n";

        const std::size_t tenth = std::size_t(committed.frequency / 10) * committed.channels;
        double music = 0;
        double difference = 0;
        double worst = 1e9;
        std::size_t worstAt = 0;
        for (std::size_t from = 0; from < committed.samples.size(); from += tenth) {
            double windowMusic = 0;
            double windowDifference = 0;
            for (std::size_t i = from; i < std::min(from + tenth, committed.samples.size()); ++i) {
                const double c = committed.samples[i];
                const double d = double(made.samples[i]) - c;
                windowMusic += c * c;
                windowDifference += d * d;
            }
            music += windowMusic;
            difference += windowDifference;
            if (decibels(windowMusic, windowDifference) < worst) {
                worst = decibels(windowMusic, windowDifference);
                worstAt = from / committed.channels;
            }
        }
        std::cout << "music made against committed: " << decibels(music, difference) << " dB in all, " << worst
                  << " dB at worst (" << double(worstAt) / committed.frequency << " s)\n";
        EXPECT_GE(decibels(music, difference), 15.0);
        EXPECT_GE(worst, 12.0) << "at " << double(worstAt) / committed.frequency << " s";
    }

    fs::path scratch;
};

TEST_F(MakeAssets, RegeneratesEveryCommittedImageAndTheMusic) {
    expectEveryCommittedImage();
    expectTheCommittedMusic();
}

}  // namespace
