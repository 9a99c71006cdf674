// What loading every image of the game costs at start-up, as the game loads
// them (display bitmaps through al_load_bitmap, from data.dat): with the
// game's own PNG reader, and with the image addon's reader it replaces.

#include "app/globals.h"
#include "assets/png_loader.h"
#include "assets/sprite_store.h"
#include "bench/game_startup.h"

#include <allegro5/allegro_image.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<const char*> allImages() {
    std::vector<const char*> paths;
    for (const auto& [name, path] : imageCatalogue)
        paths.push_back(path);
    for (std::size_t i = 0; i < pictureFiles.size(); ++i)
        paths.push_back(pictureFiles.at(i));
    return paths;
}

// Which reader serves ".png": only the game's refuses a picture wider than
// its limit.
bool gamesReaderServes() {
    const std::string path = "/tmp/morvadel-bench-wide.png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = pngSideLimit + 1;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    const std::vector<png_byte> pixels(std::size_t(image.width) * 4, 0x80);
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
    ALLEGRO_STATE files;
    al_store_state(&files, ALLEGRO_STATE_NEW_FILE_INTERFACE);
    al_set_standard_file_interface();
    ALLEGRO_BITMAP* wide = al_load_bitmap(path.c_str());
    al_restore_state(&files);
    std::remove(path.c_str());
    if (wide)
        al_destroy_bitmap(wide);
    return wide == nullptr;
}

void loadAll(benchmark::State& state, bool gamesReader) {
    if (!gameReady()) {
        state.SkipWithError("start-up failed: run beside data.dat under tools/with-test-env.sh");
        return;
    }
    if (!gamesReader) {
        // Starting the addon afresh registers its own readers again.
        al_shutdown_image_addon();
        al_init_image_addon();
    }
    if (gamesReaderServes() != gamesReader) {
        state.SkipWithError("the other reader serves .png");
        return;
    }
    const std::vector<const char*> paths = allImages();
    for (auto _ : state) {
        for (const char* path : paths) {
            ALLEGRO_BITMAP* bitmap = al_load_bitmap(path);
            if (!bitmap) {
                state.SkipWithError(path);
                break;
            }
            al_destroy_bitmap(bitmap);
        }
    }
    usePngLoader();
    state.counters["images"] = double(paths.size());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One set of all the images with one reader, in milliseconds; negative when
// an image failed to load.
double loadSet(const std::vector<const char*>& paths) {
    const auto start = std::chrono::steady_clock::now();
    for (const char* path : paths) {
        ALLEGRO_BITMAP* bitmap = al_load_bitmap(path);
        if (!bitmap)
            return -1;
        al_destroy_bitmap(bitmap);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Both readers in turn, one set each per iteration, the order changing every
// time: on a shared machine whose speed changes from one second to the next,
// the two benchmarks above, run one after the other, can differ by more than
// the readers do. The counters are the medians of the sets, and of the
// game's reader's time over the addon's within each iteration.
void BM_LoadAllImagesBothReadersInTurn(benchmark::State& state) {
    if (!gameReady()) {
        state.SkipWithError("start-up failed: run beside data.dat under tools/with-test-env.sh");
        return;
    }
    const std::vector<const char*> paths = allImages();
    std::vector<double> addon;
    std::vector<double> game;
    std::vector<double> ratio;
    bool gamesFirst = false;
    for (auto _ : state) {
        double times[2] = {0, 0};  // the addon's, the game's
        for (bool gamesReader : {gamesFirst, !gamesFirst}) {
            state.PauseTiming();
            if (gamesReader) {
                usePngLoader();
            } else {
                al_shutdown_image_addon();
                al_init_image_addon();
            }
            const bool right = gamesReaderServes() == gamesReader;
            state.ResumeTiming();
            if (!right) {
                state.SkipWithError("the other reader serves .png");
                break;
            }
            times[gamesReader] = loadSet(paths);
            if (times[gamesReader] < 0) {
                state.SkipWithError("an image failed to load");
                break;
            }
        }
        addon.push_back(times[0]);
        game.push_back(times[1]);
        ratio.push_back(times[0] > 0 ? times[1] / times[0] : 0);
        gamesFirst = !gamesFirst;
    }
    usePngLoader();
    state.counters["addon_ms"] = median(addon);
    state.counters["game_ms"] = median(game);
    state.counters["game/addon"] = median(ratio);
}

void BM_LoadAllImagesGameReader(benchmark::State& state) { loadAll(state, true); }
void BM_LoadAllImagesAddonReader(benchmark::State& state) { loadAll(state, false); }

BENCHMARK(BM_LoadAllImagesAddonReader)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LoadAllImagesGameReader)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LoadAllImagesBothReadersInTurn)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

}  // namespace
