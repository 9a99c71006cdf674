// The browser's data: each file of the game as it is, fetched by the page on
// its own (pre.js) into the browser's file system, the main menu's before the
// game starts and every other one once the menu is drawn, those of the
// screens a press on the menu leads to first. Start-up's steps run in the
// page's main loop, a few each refresh, as their files arrive, in their order
// where they arrive together. A font is read from the glyphs the site build
// rendered from it (glyph_font.cpp), the music from what the browser decoded.

#include "web/data_files.h"

#include "app/globals.h"
#include "app/shell.h"
#include "assets/file_bytes.h"
#include "assets/ogg_pages.h"
#include "assets/png_loader.h"
#include "assets/sprite_store.h"
#include "assets/texts.h"
#include "screens/screen_files.h"
#include "web/glyph_font.h"
#include "web/page_files.h"

#include <allegro5/allegro_audio.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

EM_JS(int, dataArrived, (const char* file), { return Module['morvadelData'].arrived(UTF8ToString(file)) ? 1 : 0; });
EM_JS(void, askForData, (const char* file), { Module['morvadelData'].ask(UTF8ToString(file)); });
// -1: no sound (the file is missing); 0: a sound the browser
// cannot decode; else its length in frames, and SAMPLES the page's copy of
// them in memory from malloc (32-bit floats, channels interleaved), which
// the caller owns from then on.
EM_JS(int, decodedSoundFrames, (const char* file, int* channels, int* rate, float** samples), {
    var sound = Module['morvadelData'].sound(UTF8ToString(file));
    if (!sound)
        return -1;
    HEAP32[channels >> 2] = sound.channels;
    HEAP32[rate >> 2] = sound.rate;
    HEAP32[samples >> 2] = sound.samples;
    Module['morvadelData'].forgetSound(UTF8ToString(file));
    return sound.frames;
});

namespace {

// Start-up's steps still to run, in their order; FIRST, those whose files
// were there when start-up began: the main menu is drawn once they have run.
struct Waiting {
    LoadStep step;
    bool first;
};
std::deque<Waiting> waiting;

// How long the steps of one refresh may take: the page stays responsive and
// a picture's decoding does not hold up a frame.
constexpr double refreshBudgetMs = 8;

bool fileArrived(const std::string& file) { return dataArrived(pageFile(file).c_str()) != 0; }

bool filesArrived(const LoadStep& step) { return std::all_of(step.files.begin(), step.files.end(), fileArrived); }

// Where the browser cannot decode Ogg Vorbis (Safari before 18.4), the game
// plays on without its music (pre.js says so on the console): a moment of
// silence stands in for it.
ALLEGRO_SAMPLE* silence() {
    constexpr unsigned int frames = 4410;
    void* samples = al_calloc(frames, 2 * sizeof(int16_t));
    return al_create_sample(samples, frames, 44100, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_2, true);
}

// The file itself (pre.js writes it beside the sound it decoded) is held
// to the desktop's rule: a file with a damaged page is refused, whatever the
// browser made of it.
bool musicPagesWhole(const char* filename) {
    ALLEGRO_FILE* file = al_fopen(filename, "rb");
    if (!file)
        return false;
    const std::vector<unsigned char> bytes = fileBytes(file, oggFileLimit);
    al_fclose(file);
    std::remove(filename);
    return oggPagesWhole(bytes.data(), bytes.size());
}

ALLEGRO_SAMPLE* loadDecodedSound(const char* filename) {
    const bool whole = musicPagesWhole(filename);
    int channels = 0;
    int rate = 0;
    float* samples = nullptr;
    const int frames = decodedSoundFrames(filename, &channels, &rate, &samples);
    if (frames < 0)
        return nullptr;
    if (!whole || frames == 0 || (channels != 1 && channels != 2)) {
        std::free(samples);
        return whole && frames == 0 ? silence() : nullptr;
    }
    // Allegro frees the samples with the sample (al_free, which is free here).
    return al_create_sample(samples, static_cast<unsigned int>(frames), static_cast<unsigned int>(rate),
                            ALLEGRO_AUDIO_DEPTH_FLOAT32, channels == 1 ? ALLEGRO_CHANNEL_CONF_1 : ALLEGRO_CHANNEL_CONF_2,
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

namespace {

bool reads(const LoadStep& step, const std::vector<std::string>& files) {
    return std::any_of(step.files.begin(), step.files.end(), [&files](const std::string& file) {
        return std::find(files.begin(), files.end(), file) != files.end();
    });
}

// The page fetches the files in the order they are asked for: those of the
// screens a press on the menu leads to first, then the play screen's, then
// the rest in the steps' order.
void askInOrder() {
    std::vector<std::string> order;
    for (Screen s : {DifficultySelect, About, Play, Results})
        for (const std::string& file : filesOf(s))
            order.push_back(file);
    for (const Waiting& entry : waiting)
        for (const std::string& file : entry.step.files)
            order.push_back(file);
    std::vector<std::string> asked;
    for (const std::string& file : order) {
        const bool needed =
            std::any_of(waiting.begin(), waiting.end(), [&file](const Waiting& entry) { return reads(entry.step, {file}); });
        if (!needed || fileArrived(file) || std::find(asked.begin(), asked.end(), file) != asked.end())
            continue;
        asked.push_back(file);
        askForData(pageFile(file).c_str());
    }
}

}  // namespace

// Every step runs in the page's main loop, even those whose files are in:
// main's work is split across refreshes, and the main menu comes once the
// steps it needs have run.
bool runLoadSteps(std::vector<LoadStep> steps) {
    for (LoadStep& step : steps) {
        const bool first = filesArrived(step);
        waiting.push_back({std::move(step), first});
    }
    askInOrder();
    return true;
}

// A step whose files are in need not wait for an earlier one whose files are
// not (the music, which the browser decodes meanwhile, for the pictures after
// it): the steps read no file of each other's. The steps of a refresh stop
// once they have taken its budget; one always runs.
bool runArrivedLoadSteps() {
    const double start = emscripten_get_now();
    for (auto entry = waiting.begin(); entry != waiting.end() && !startupFailed;) {
        if (!filesArrived(entry->step)) {
            ++entry;
            continue;
        }
        const LoadStep arrived = std::move(entry->step);
        entry = waiting.erase(entry);
        if (!arrived.run())
            break;
        if (emscripten_get_now() - start >= refreshBudgetMs)
            break;
    }
    return !startupFailed;
}

bool loadStepsWaiting() { return !waiting.empty(); }

bool menuStepsWaiting() {
    return std::any_of(waiting.begin(), waiting.end(), [](const Waiting& entry) { return entry.first; });
}

bool pressMustWait() {
    std::vector<std::string> needed;
    for (Screen next : nextScreens(screen))
        for (const std::string& file : filesOf(next))
            needed.push_back(file);
    return std::any_of(waiting.begin(), waiting.end(),
                       [&needed](const Waiting& entry) { return entry.step.files.empty() || reads(entry.step, needed); });
}
