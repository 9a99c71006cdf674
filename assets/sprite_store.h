#pragma once
// Every image of the game by name: the catalogue of interface image paths,
// the list of play pictures, and the store of loaded sprites.

#include "assets/sprite.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// The play pictures' paths. Reading past the end throws std::out_of_range
// ("wrong access"); the game only ever reads the count.
class PictureList {
public:
    static constexpr std::size_t count = 4;
    std::size_t size() const { return count; }
    const char* at(std::size_t index) const;

private:
    static const char* const paths[count];
};

// Transparent comparison: drawing by name each frame builds no strings.
using SpriteStore = std::map<std::string, Sprite, std::less<>>;

extern const std::map<std::string, const char*> imageCatalogue;
extern const PictureList pictureFiles;
// The store's names of the play pictures, "image0" to "image3", by card.
extern const char* const pictureNames[PictureList::count];
extern SpriteStore spriteStore;

// Whether start-up loads an image of that name: an interface image of the
// layout or a play picture ("image0" to "image3").
bool isImageName(std::string_view name);

// The stored sprite of that name; an unknown name gets an empty entry.
Sprite& lookupSprite(std::string_view name);

// Loads the interface image of that name from its file in the catalogue into
// the store, placed at (X, Y); false, leaving an empty sprite there, when it
// cannot.
bool loadSprite(const std::string& name, int x, int y);
// The same for play picture INDEX, stored as pictureNames[INDEX]; throws
// std::out_of_range past the last.
bool loadPicture(std::size_t index, int x, int y);

void drawSprite(std::string_view name);
