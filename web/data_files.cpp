// The browser's data: each file of the game as it is, fetched by the page on
// its own (pre.js) into the browser's file system, the main menu's before the
// game starts and every other one once the menu is drawn. Start-up's steps
// run as their files arrive, in their order where they arrive together. A font is read from the glyphs
// the site build rendered from it (glyph_font.cpp), the music from what the
// browser decoded.

#include "web/data_files.h"

#include "app/globals.h"
#include "app/shell.h"
#include "assets/png_loader.h"
#include "assets/texts.h"
#include "web/glyph_font.h"

#include <allegro5/allegro_audio.h>
#include <emscripten.h>

#include <cstdint>
#include <deque>
#include <string>

EM_JS(int, dataArrived, (const char* file), { return Module['morvadelData'].arrived(UTF8ToString(file)) ? 1 : 0; });
EM_JS(void, askForData, (const char* file), { Module['morvadelData'].ask(UTF8ToString(file)); });
// -1: no sound (the file is missing or damaged); 0: a sound the browser
// cannot decode; else its length in frames.
EM_JS(int, decodedSoundFrames, (const char* file, int* channels, int* rate), {
    var sound = Module['morvadelData'].sound(UTF8ToString(file));
    if (!sound)
        return -1;
    HEAP32[channels >> 2] = sound.channels;
    HEAP32[rate >> 2] = sound.rate;
    return sound.frames;
});
EM_JS(void, copyDecodedSound, (const char* file, int16_t* into), {
    var sound = Module['morvadelData'].sound(UTF8ToString(file));
    HEAP16.set(sound.samples, into >> 1);
    Module['morvadelData'].forgetSound(UTF8ToString(file));
});

namespace {

// Start-up's steps still waiting for their files, in their order.
std::deque<LoadStep> waiting;

// What the page fetches for a file of the data.
std::string pageFile(const std::string& file) {
    const std::string ttf = ".ttf";
    const bool font = file.size() > ttf.size() && file.compare(file.size() - ttf.size(), ttf.size(), ttf) == 0;
    return font ? glyphFileOf(file) : file;
}

bool filesArrived(const LoadStep& step) {
    for (const std::string& file : step.files)
        if (!dataArrived(pageFile(file).c_str()))
            return false;
    return true;
}

// Where the browser cannot decode Ogg Vorbis (Safari before 18.4), the game
// plays on without its music (pre.js says so on the console): a moment of
// silence stands in for it.
ALLEGRO_SAMPLE* silence() {
    constexpr unsigned int frames = 4410;
    void* samples = al_calloc(frames, 2 * sizeof(int16_t));
    return al_create_sample(samples, frames, 44100, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_2, true);
}

ALLEGRO_SAMPLE* loadDecodedSound(const char* filename) {
    int channels = 0;
    int rate = 0;
    const int frames = decodedSoundFrames(filename, &channels, &rate);
    if (frames < 0 || (frames > 0 && channels != 1 && channels != 2))
        return nullptr;
    if (frames == 0)
        return silence();
    const auto length = static_cast<unsigned int>(frames) * static_cast<unsigned int>(channels);
    auto* samples = static_cast<int16_t*>(al_malloc(length * sizeof(int16_t)));
    copyDecodedSound(filename, samples);
    return al_create_sample(samples, static_cast<unsigned int>(frames), static_cast<unsigned int>(rate),
                            ALLEGRO_AUDIO_DEPTH_INT16, channels == 1 ? ALLEGRO_CHANNEL_CONF_1 : ALLEGRO_CHANNEL_CONF_2,
                            true);
}

// The glyphs are the font's as the site was built; a glyph file that lacks
// one the screens write is damaged.
ALLEGRO_FONT* loadCheckedGlyphFont(const char* filename, int size, int flags) {
    ALLEGRO_FONT* loaded = loadGlyphFont(filename, size, flags);
    const auto hasGlyph = [loaded](char c) {
        int x = 0, y = 0, width = 0, height = 0;
        return al_get_glyph_dimensions(loaded, c, &x, &y, &width, &height) && width > 0 && height > 0;
    };
    if (loaded && !drawsEveryCharacter(hasGlyph)) {
        al_destroy_font(loaded);
        return nullptr;
    }
    return loaded;
}

}  // namespace

// The page writes every file at its path in the data, from the root.
void mountArchive() { al_change_directory("/"); }

bool initFontReader() { return al_register_font_loader(".ttf", loadCheckedGlyphFont); }

bool initSoundReader() { return al_register_sample_loader(".ogg", loadDecodedSound); }

bool initImageReader() { return usePngLoader(); }

bool runLoadSteps(std::vector<LoadStep> steps) {
    for (LoadStep& step : steps) {
        if (filesArrived(step)) {
            if (!step.run())
                return false;
        } else {
            for (const std::string& file : step.files)
                askForData(pageFile(file).c_str());
            waiting.push_back(std::move(step));
        }
    }
    return true;
}

// A step whose files are in need not wait for an earlier one whose files are
// not (the music, which the browser decodes meanwhile, for the pictures after
// it): the steps read no file of each other's.
bool runArrivedLoadSteps() {
    for (auto step = waiting.begin(); step != waiting.end() && !startupFailed;) {
        if (!filesArrived(*step)) {
            ++step;
            continue;
        }
        const LoadStep arrived = std::move(*step);
        step = waiting.erase(step);
        if (!arrived.run())
            break;
    }
    return !startupFailed;
}

bool loadStepsWaiting() { return !waiting.empty(); }
