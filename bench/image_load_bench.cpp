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

void BM_LoadAllImagesGameReader(benchmark::State& state) { loadAll(state, true); }
void BM_LoadAllImagesAddonReader(benchmark::State& state) { loadAll(state, false); }

BENCHMARK(BM_LoadAllImagesAddonReader)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LoadAllImagesGameReader)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
