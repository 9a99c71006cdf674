// One picture's bytes through the game's PNG reader, into a memory bitmap,
// twice. The checks: a picture either loads at the size its header gives,
// within the reader's limit, unlocked, or fails; both loads agree; and once
// the bitmap is destroyed, or after a failed load, Allegro holds not one
// block more than before (a bitmap left behind, or left locked, holds some).

#include "fuzz/fuzz_targets.h"

#include "assets/png_loader.h"
#include "fuzz/fuzz_support.h"

#include <allegro5/allegro_memfile.h>

#include <string>

namespace {

struct Loaded {
    bool ok = false;
    std::uint64_t digest = 0;

    bool operator==(const Loaded& other) const { return ok == other.ok && digest == other.digest; }
};

Loaded loadOnce(const std::uint8_t* data, std::size_t size) {
    // A memory file cannot be empty; an empty file loads nothing.
    if (size == 0)
        return {};
    const long before = allegroBlocks();
    ALLEGRO_FILE* file = al_open_memfile(const_cast<std::uint8_t*>(data), static_cast<std::int64_t>(size), "r");
    fuzzRequire(file != nullptr, "a memory file did not open");
    ALLEGRO_BITMAP* bitmap = loadPngFile(file, 0);
    al_fclose(file);
    Loaded loaded;
    if (bitmap) {
        std::uint32_t width = 0, height = 0;
        fuzzRequire(pngHeaderSize(data, size, width, height), "a picture loaded without a PNG header");
        fuzzRequire(std::uint32_t(al_get_bitmap_width(bitmap)) == width &&
                        std::uint32_t(al_get_bitmap_height(bitmap)) == height,
                    "a loaded picture's size is not its header's");
        fuzzRequire(width <= pngSideLimit && height <= pngSideLimit, "a picture over the size limit loaded");
        fuzzRequire(!al_is_bitmap_locked(bitmap), "a loaded picture is still locked");
        loaded = {true, bitmapDigest(bitmap)};
        al_destroy_bitmap(bitmap);
    }
    if (allegroBlocks() != before)
        fuzzFinding(std::string(loaded.ok ? "a loaded picture, destroyed," : "a failed load") + " left " +
                    std::to_string(allegroBlocks() - before) + " blocks of Allegro's behind");
    return loaded;
}

}  // namespace

void setUpPngFuzz() { setUpFuzzProcess(); }

bool fuzzPng(const std::uint8_t* data, std::size_t size) {
    const Loaded first = loadOnce(data, size);
    fuzzRequire(loadOnce(data, size) == first, "a second load of the same bytes gave another result");
    return first.ok;
}
