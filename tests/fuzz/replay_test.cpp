// Every input the fuzz targets keep, through the targets' own code and
// checks, on every run of the suite: each finding's input (regressions/),
// the corpus the fuzzers have grown (corpus/), the hand-made seeds, and the
// real files (the pictures of the data folder, the built data.dat). A check
// that fails ends the program with the input's name and the check's words.

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// In the sanitizer build, an allocation as large as the fuzz targets'
// memory limit is a finding here too: a picture whose chunk claims
// gigabytes fails to load either way, and only its appetite tells.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024"; }

namespace {

// The files under each folder (those that exist), in a fixed order.
std::vector<fs::path> filesUnder(const std::vector<fs::path>& folders, const std::string& extension = {}) {
    std::vector<fs::path> files;
    for (const fs::path& folder : folders) {
        if (!fs::is_directory(folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs every file through TARGET; returns what it gave for each, by file name.
template <typename Target>
auto replay(const std::vector<fs::path>& files, Target target) {
    std::map<std::string, decltype(target(nullptr, 0))> results;
    for (const fs::path& file : files) {
        fuzzInputName = file.string();
        const std::vector<std::uint8_t> bytes = bytesOf(file);
        results[file.filename().string()] = target(bytes.data(), bytes.size());
    }
    fuzzInputName.clear();
    return results;
}

const fs::path fuzzDir = MORVADEL_FUZZ_DIR;
const fs::path seedsDir = MORVADEL_SEEDS_DIR;

// What each hand-made seed must give: the edges of what the reader accepts.
const std::map<std::string, bool> pictureSeeds = {
    {"rgba-1x1.png", true},
    {"gray16-3x2.png", true},
    {"palette-with-transparency-5x4.png", true},
    {"gray-alpha-interlaced-9x7.png", true},
    {"without-an-end.png", true},
    {"rgb-4096x1-at-the-limit.png", true},
    {"rgb-4097x1-over-the-limit.png", false},
    {"claims-100000x100000.png", false},
    {"cut-in-the-pixels.png", false},
    {"header-checksum-wrong.png", false},
};

const std::map<std::string, std::string> archiveSeeds = {
    {"small.zip", ""},
    {"small-deflated.zip", ""},
    {"without-music.zip", "failed to load audio clip sample!\n"},
    {"font-cut-in-half.zip", "failed to initialize the ttf font!\n"},
    {"logo-cut-short.zip", "failed to load logo image"},
    {"last-picture-missing.zip", "failed to load back image"},
    {"empty.zip", "failed to initialize the ttf font!\n"},
    {"not-an-archive.zip", "failed to initialize the ttf font!\n"},
};

TEST(FuzzReplay, EveryKeptPictureLoadsWholeOrFailsCleanly) {
    setUpPngFuzz();
    const auto real = replay(filesUnder({fs::path(MORVADEL_DATA_DIR) / "images"}, ".png"), fuzzPng);
    EXPECT_EQ(real.size(), 26u);
    for (const auto& [name, loaded] : real)
        EXPECT_TRUE(loaded) << name;
    EXPECT_EQ(replay(filesUnder({seedsDir / "png"}), fuzzPng), pictureSeeds);
    replay(filesUnder({fuzzDir / "regressions/png", fuzzDir / "corpus/png"}), fuzzPng);
}

TEST(FuzzReplay, EveryKeptArchiveStartsUpWholeOrStopsAtItsFirstFailure) {
    setUpArchiveFuzz();
    const fs::path archive = fs::path(MORVADEL_BUILD_DIR) / "data.dat";
    ASSERT_TRUE(fs::is_regular_file(archive));
    EXPECT_EQ(replay({archive}, fuzzArchive), (std::map<std::string, std::string>{{"data.dat", ""}}));
    EXPECT_EQ(replay(filesUnder({seedsDir / "archive"}), fuzzArchive), archiveSeeds);
    replay(filesUnder({fuzzDir / "regressions/archive", fuzzDir / "corpus/archive"}), fuzzArchive);
}

}  // namespace
