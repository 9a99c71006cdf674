/*
 * Fills the store of sprites by name and draws from it. Interface images find their path in the
 * catalogue and play pictures by index, then both go through storeLoaded. A failed load still
 * leaves an entry, with no bitmap, which drawSprite passes over.
 */
#include "assets/sprite_store.h"

#include "assets/layout.h"

#include <cassert>
#include <stdexcept>

const char* const PictureList::paths[PictureList::count] = {
    "images/image0.png",
    "images/image1.png",
    "images/image2.png",
    "images/image3.png",
};

// Runs parallel to PictureList::paths: the same index must mean the same picture in both.
const char* const pictureNames[PictureList::count] = {"image0", "image1", "image2", "image3"};

const char* PictureList::at(std::size_t index) const {
    if (index >= count)
        throw std::out_of_range("wrong access");
    return paths[index];
}

namespace {

bool storeLoaded(const std::string& name, int x, int y, const char* path) {
    ALLEGRO_BITMAP* bitmap = path ? al_load_bitmap(path) : nullptr;
    spriteStore[name] = Sprite(x, y, bitmap);
    return bitmap != nullptr;
}

}  // namespace

bool loadSprite(const std::string& name, int x, int y) {
    auto entry = imageCatalogue.find(name);
    return storeLoaded(name, x, y, entry == imageCatalogue.end() ? nullptr : entry->second);
}

bool loadPicture(std::size_t index, int x, int y) {
    // Must come before pictureNames is indexed, as at() throws for an index out of range.
    const char* path = pictureFiles.at(index);
    return storeLoaded(pictureNames[index], x, y, path);
}

bool isImageName(std::string_view name) {
    for (const Placement& place : layout)
        if (name == place.name)
            return name != playPictures;
    for (const char* picture : pictureNames)
        if (name == picture)
            return true;
    return false;
}

Sprite& lookupSprite(std::string_view name) {
    auto entry = spriteStore.find(name);
    // Only a miss builds a std::string. The returned reference stays valid as other sprites are
    // added, since a std::map does not move its entries.
    if (entry == spriteStore.end())
        entry = spriteStore.emplace(std::string(name), Sprite()).first;
    return entry->second;
}

void drawSprite(std::string_view name) {
    // A misspelt name would draw nothing, unnoticed.
    assert(isImageName(name) && "drawing an image that start-up never loads");
    const Sprite& sprite = lookupSprite(name);
    if (sprite.getBitmap())
        al_draw_bitmap(sprite.getBitmap(), float(sprite.getX()), float(sprite.getY()), 0);
}
