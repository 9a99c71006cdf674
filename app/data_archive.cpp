// The desktop's and Windows' data: data.dat beside the executable, mounted
// through PhysFS, its font drawn by FreeType and its music decoded by
// libvorbis, each through the game's own reader, all read at start-up.

#include "app/data_archive.h"
#include "app/shell.h"
#include "assets/ogg_loader.h"
#include "assets/png_loader.h"
#include "assets/ttf_loader.h"

#include <allegro5/allegro_image.h>
#include <allegro5/allegro_physfs.h>
#include <allegro5/allegro_ttf.h>
#include <physfs.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// PhysFS inflates a member with its own copy of miniz, which for a damaged
// stream copies from the part of its window that nothing has written yet:
// whatever that memory held would become the font's or a picture's bytes,
// different on every run. In zeroed memory a damaged member reads the same
// every time, and the reader that checks it sees the damage it is. Each
// block keeps its size ahead of it, so that a grown one is zeroed too.
constexpr std::size_t blockHeader = alignof(std::max_align_t);

void* zeroedMalloc(PHYSFS_uint64 size) {
    if (size > std::numeric_limits<std::size_t>::max() - blockHeader)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::calloc(1, blockHeader + std::size_t(size)));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    return block + blockHeader;
}

void zeroedFree(void* memory) {
    if (memory)
        std::free(static_cast<unsigned char*>(memory) - blockHeader);
}

void* zeroedRealloc(void* memory, PHYSFS_uint64 size) {
    if (!memory)
        return zeroedMalloc(size);
    PHYSFS_uint64 held = 0;
    std::memcpy(&held, static_cast<unsigned char*>(memory) - blockHeader, sizeof held);
    void* moved = zeroedMalloc(size);
    if (moved) {
        std::memcpy(moved, memory, std::size_t(std::min(held, size)));
        zeroedFree(memory);
    }
    return moved;
}

const PHYSFS_Allocator zeroedAllocator = {nullptr, nullptr, zeroedMalloc, zeroedRealloc, zeroedFree};

}  // namespace

void startArchiveReader() {
    PHYSFS_setAllocator(&zeroedAllocator);
    PHYSFS_init(nullptr);
    al_set_physfs_file_interface();
}

void mountArchive() {
    ALLEGRO_PATH* path = al_get_standard_path(ALLEGRO_RESOURCES_PATH);
    al_append_path_component(path, "./");
    al_change_directory(al_path_cstr(path, '/'));
    al_destroy_path(path);
    startArchiveReader();
    PHYSFS_mount("data.dat", "/", 1);
}

bool initFontReader() { return al_init_ttf_addon() && useTtfLoader(); }

bool initSoundReader() { return useOggLoader(); }

bool initImageReader() { return al_init_image_addon() && usePngLoader(); }

bool runLoadSteps(std::vector<LoadStep> steps) {
    for (const LoadStep& step : steps)
        if (!step.run())
            return false;
    return true;
}
