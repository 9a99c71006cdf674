// One archive's bytes as data.dat, mounted from memory, and everything
// start-up loads from it, with start-up's own steps in start-up's order: the
// font with its check that every drawn character has an outline, the music,
// every picture of the layout. Twice.
//
// Start-up's other steps read nothing from the archive and are done once for
// the process instead: the readers of fonts, sounds and pictures are set up
// as start-up sets them up, no sound device is opened (reading a sample
// needs none) and no display is made: every bitmap, the font's glyph pages
// included, is a memory bitmap.
//
// The checks: start-up either loads everything, or stops at the first step
// that failed, with exactly that step's line and nothing loaded after it;
// a loaded picture has the size its file's header gives and is not locked;
// both loads agree; and once shutdown has released what start-up loaded,
// Allegro holds not one block more than before.

#include "fuzz/fuzz_targets.h"

#include "app/data_archive.h"
#include "app/globals.h"
#include "app/shell.h"
#include "assets/file_bytes.h"
#include "assets/layout.h"
#include "assets/sprite_store.h"
#include "fuzz/fuzz_support.h"

#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_font.h>
#include <physfs.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every line start-up showed the player, in order.
std::vector<std::string> shown;

struct Outcome {
    std::vector<std::string> shown;
    bool font = false;
    std::uint64_t music = 0;
    std::vector<std::uint64_t> pictures;

    bool operator==(const Outcome& o) const {
        return shown == o.shown && font == o.font && music == o.music && pictures == o.pictures;
    }
};

std::vector<std::string> picturesInLoadOrder() {
    std::vector<std::string> names;
    for (const Placement& place : layout) {
        if (std::string(place.name) == playPictures)
            names.insert(names.end(), std::begin(pictureNames), std::end(pictureNames));
        else
            names.emplace_back(place.name);
    }
    return names;
}

const char* pathOf(const std::string& name) {
    for (std::size_t i = 0; i < pictureFiles.size(); ++i)
        if (name == pictureNames[i])
            return pictureFiles.at(i);
    return imageCatalogue.at(name);
}

// A picture whose file is a PNG file has the size its header gives. (The
// image addon reads a file by what it holds, not by its name: a picture
// damaged into another format's signature goes to that format's reader.)
void checkPicture(const std::string& name, const Sprite& sprite) {
    ALLEGRO_BITMAP* bitmap = sprite.getBitmap();
    fuzzRequire(!al_is_bitmap_locked(bitmap), "a loaded picture is still locked");
    fuzzRequire(sprite.getWidth() == al_get_bitmap_width(bitmap) && sprite.getHeight() == al_get_bitmap_height(bitmap),
                "a sprite's size is not its bitmap's");
    ALLEGRO_FILE* file = al_fopen(pathOf(name), "rb");
    fuzzRequire(file != nullptr, "a loaded picture's file cannot be opened again");
    const std::vector<unsigned char> bytes = fileBytes(file, std::size_t(1) << 30);
    al_fclose(file);
    std::uint32_t width = 0, height = 0;
    if (pngHeaderSize(bytes.data(), bytes.size(), width, height) &&
        (std::uint32_t(sprite.getWidth()) != width || std::uint32_t(sprite.getHeight()) != height))
        fuzzFinding("the picture " + name + " loaded at another size than its header's");
}

std::uint64_t sampleDigest(ALLEGRO_SAMPLE* sample) {
    const std::size_t frameBytes = al_get_channel_count(al_get_sample_channels(sample)) *
                                   al_get_audio_depth_size(al_get_sample_depth(sample));
    const unsigned frequency = al_get_sample_frequency(sample);
    return bytesDigest(al_get_sample_data(sample), al_get_sample_length(sample) * frameBytes,
                       bytesDigest(&frequency, sizeof frequency));
}

// What one start-up left, judged against the way start-up stops.
Outcome judge() {
    fuzzRequire(shown.size() <= 1, "start-up showed more than one failure");
    fuzzRequire(startupFailed == !shown.empty(), "start-up failed without a word, or spoke without failing");
    const std::string line = shown.empty() ? std::string() : shown.front();
    Outcome outcome{shown, font != nullptr, music ? sampleDigest(music) : 0, {}};
    const std::vector<std::string> names = picturesInLoadOrder();
    std::size_t loaded = 0;
    for (; loaded < names.size(); ++loaded) {
        auto entry = spriteStore.find(names[loaded]);
        if (entry == spriteStore.end() || !entry->second.getBitmap())
            break;
        checkPicture(names[loaded], entry->second);
        outcome.pictures.push_back(bitmapDigest(entry->second.getBitmap()));
    }
    if (!font) {
        fuzzRequire(line == startupMessage(StartupStep::Font), "no font, and not the font's line");
        fuzzRequire(!music && spriteStore.empty(), "something loaded after the font failed");
    } else if (!music) {
        fuzzRequire(line == startupMessage(StartupStep::Music), "no music, and not the music's line");
        fuzzRequire(spriteStore.empty(), "a picture loaded after the music failed");
    } else if (loaded < names.size()) {
        if (line != startupMessage(StartupStep::Image, names[loaded]))
            fuzzFinding("the picture " + names[loaded] + " missing, and not its line");
        fuzzRequire(spriteStore.size() == loaded + 1, "a picture loaded after one that failed");
    } else {
        fuzzRequire(shown.empty(), "everything loaded, and yet a failure was shown");
    }
    return outcome;
}

// The archive's bytes as PhysFS reads a file: read-only, from where the
// last seek left it. (PhysFS's own memory mount leaks its reader at every
// unmount, which a fuzzer counts as a finding on every input.)
struct Bytes {
    const std::uint8_t* data;
    PHYSFS_uint64 size;
    PHYSFS_uint64 at = 0;
};

Bytes& bytesOf(PHYSFS_Io* io) { return *static_cast<Bytes*>(io->opaque); }

PHYSFS_Io* readerOf(const Bytes& bytes);

PHYSFS_sint64 readBytes(PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length) {
    Bytes& b = bytesOf(io);
    const PHYSFS_uint64 count = std::min(length, b.size - b.at);
    std::memcpy(buffer, b.data + b.at, count);
    b.at += count;
    return PHYSFS_sint64(count);
}

PHYSFS_sint64 refuseWrite(PHYSFS_Io*, const void*, PHYSFS_uint64) {
    PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
    return -1;
}

int seekTo(PHYSFS_Io* io, PHYSFS_uint64 offset) {
    Bytes& b = bytesOf(io);
    if (offset > b.size) {
        PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
        return 0;
    }
    b.at = offset;
    return 1;
}

PHYSFS_sint64 tellOf(PHYSFS_Io* io) { return PHYSFS_sint64(bytesOf(io).at); }
PHYSFS_sint64 lengthOf(PHYSFS_Io* io) { return PHYSFS_sint64(bytesOf(io).size); }
PHYSFS_Io* duplicate(PHYSFS_Io* io) { return readerOf({bytesOf(io).data, bytesOf(io).size}); }
int flushNothing(PHYSFS_Io*) { return 1; }

void destroy(PHYSFS_Io* io) {
    delete &bytesOf(io);
    delete io;
}

PHYSFS_Io* readerOf(const Bytes& bytes) {
    return new PHYSFS_Io{0, new Bytes(bytes), readBytes, refuseWrite, seekTo, tellOf, lengthOf, duplicate,
                         flushNothing, destroy};
}

Outcome startUp() {
    shown.clear();
    startupFailed = false;
    for (const LoadStep& step : loadSteps())
        if (!step.files.empty() && !step.run())
            break;
    Outcome outcome = judge();
    shutdown();
    font = nullptr;
    music = nullptr;
    startupFailed = false;
    return outcome;
}

}  // namespace

// The platform's notice of a failed start: here, a record of what the
// player would have been told. It stands in for the desktop's, which the
// linker then leaves out of the game's library.
void showStartupFailure(const StartupFailure& failure, const std::string& message) {
    fuzzRequire(failure.kind == StartupKind::Data, "a failure reading the archive blamed something else");
    shown.push_back(message);
}

void setUpArchiveFuzz() {
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    setUpFuzzProcess();
    al_init_font_addon();
    // Samples need the audio addon installed, not a sound device: asked for
    // a driver this system has none of, it sets up what samples need and
    // opens nothing.
    al_set_config_value(al_get_system_config(), "audio", "driver", "dsound");
    al_install_audio();
    fuzzRequire(initFontReader() && initSoundReader(), "the font and sound readers did not set up");
    startArchiveReader();
    fuzzRequire(PHYSFS_isInit() != 0, "PhysFS did not start");
}

std::string fuzzArchive(const std::uint8_t* data, std::size_t size) {
    const long before = allegroBlocks();
    // As on the desktop, an archive that does not mount is no failure of its
    // own: the font is then the first file start-up misses.
    PHYSFS_Io* archive = readerOf({data, size});
    const bool mounted = PHYSFS_mountIo(archive, "data.dat", "/", 1) != 0;
    if (!mounted)
        archive->destroy(archive);
    const Outcome first = startUp();
    fuzzRequire(startUp() == first, "a second start-up from the same bytes gave another result");
    if (mounted && PHYSFS_unmount("data.dat") == 0)
        fuzzFinding(std::string("the archive did not unmount: ") + PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    if (allegroBlocks() != before)
        fuzzFinding("start-up and shutdown left " + std::to_string(allegroBlocks() - before) + " blocks of Allegro's behind");
    return first.shown.empty() ? std::string() : first.shown.front();
}
