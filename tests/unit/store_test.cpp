// The sprite store: the catalogue of image files, the play pictures, lookup
// by name, loading and releasing.

#include "app/globals.h"
#include "app/shell.h"
#include "assets/layout.h"
#include "assets/sprite_store.h"

#include <gtest/gtest.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <physfs.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Every name start-up stores: the catalogued interface images and the play
// pictures.
std::vector<std::string> everyImage() {
    std::vector<std::string> names;
    for (const auto& [name, path] : imageCatalogue)
        names.push_back(name);
    names.insert(names.end(), std::begin(pictureNames), std::end(pictureNames));
    return names;
}

// Gives each test an empty store, the media library and memory bitmaps, and
// puts the program's store and start-up flag back afterwards.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(al_init());
        // Allegro keeps these flags per thread, so this call covers only the thread that runs the
        // test body. A test that loads bitmaps on another thread has to set them there again.
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        // The swap empties the global store without touching the entries it held; they wait in
        // `saved` until TearDown swaps them back.
        saved.swap(spriteStore);
        savedStartupFailed = startupFailed;
        startupFailed = false;
    }
    void TearDown() override {
        // Removing an entry does not free its bitmap here, so the bitmaps go first, while the
        // store still knows them. A test that puts a bitmap into the store therefore leaves its
        // release to this loop. Entries made by a lookup or a failed load have a null bitmap and
        // are passed over.
        for (auto& [name, sprite] : spriteStore)
            if (sprite.getBitmap())
                al_destroy_bitmap(sprite.getBitmap());
        spriteStore.clear();
        spriteStore.swap(saved);
        startupFailed = savedStartupFailed;
    }

private:
    SpriteStore saved;
    bool savedStartupFailed = false;
};

TEST_F(StoreTest, NamesComeOutInAscendingByteOrder) {
    std::vector<std::string> expected = everyImage();
    // Looked up backwards, so that the store's order is its own.
    for (auto name = expected.rbegin(); name != expected.rend(); ++name)
        lookupSprite(*name);
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> order;
    for (const auto& [name, sprite] : spriteStore)
        order.push_back(name);
    EXPECT_EQ(order, expected);
}

TEST_F(StoreTest, LookingUpAnUnknownNameAddsOneEmptySpriteThatKeepsItsState) {
    // Bound by reference: with a copy, the hover state set below would never reach the store.
    Sprite& added = lookupSprite("nowhere");
    EXPECT_EQ(spriteStore.size(), 1u);
    EXPECT_EQ(added.getBitmap(), nullptr);
    EXPECT_EQ(added.getX(), 0);
    EXPECT_EQ(added.getY(), 0);
    EXPECT_EQ(added.getWidth(), 0);
    EXPECT_EQ(added.getHeight(), 0);
    EXPECT_FALSE(added.isFocused());

    // The hover flag lives in the store: the menus light a button through one
    // lookup and read it through another.
    added.updateFocus(0, 0);
    // The name is a std::string this time and a literal before. Equal addresses prove that both
    // reach one entry, and an empty sprite is lit at (0,0), its only point.
    Sprite& again = lookupSprite(std::string("nowhere"));
    EXPECT_EQ(&again, &added);
    EXPECT_TRUE(again.isFocused());
    EXPECT_EQ(spriteStore.size(), 1u);
}

TEST_F(StoreTest, LookupFindsTheStoredSprite) {
    ALLEGRO_BITMAP* bitmap = al_create_bitmap(120, 35);
    ASSERT_NE(bitmap, nullptr);
    spriteStore["startNoFocus"] = Sprite(50, 300, bitmap);
    EXPECT_EQ(&lookupSprite("startNoFocus"), &spriteStore.at("startNoFocus"));
    EXPECT_EQ(lookupSprite("startNoFocus").getBitmap(), bitmap);
    EXPECT_EQ(spriteStore.size(), 1u);
}

// Records which blocks the media library frees while it is installed.
struct FreedBlocks {
    // Allegro's memory hooks are plain functions with no user pointer, so the record has to be
    // static. The lock is there because a hook runs on whichever thread frees memory.
    static std::mutex lock;
    static std::set<void*> freed;
    static void* allocate(size_t n, int, const char*, const char*) { return std::malloc(n); }
    // The address is recorded before the block is freed, since afterwards another thread could be
    // given the same address. The set takes its nodes from the C++ allocator, so inserting does
    // not call back into these hooks.
    static void release(void* block, int, const char*, const char*) {
        {
            std::lock_guard<std::mutex> guard(lock);
            freed.insert(block);
        }
        std::free(block);
    }
    // A block that moves here is not recorded; only blocks passed to release() count as freed.
    static void* reallocate(void* block, size_t n, int, const char*, const char*) {
        return std::realloc(block, n);
    }
    static void* allocateZeroed(size_t count, size_t n, int, const char*, const char*) {
        return std::calloc(count, n);
    }
    // Tells whether the address was ever released. Entries are not removed, so an address that is
    // handed out again still counts as freed.
    static bool wasFreed(void* block) {
        std::lock_guard<std::mutex> guard(lock);
        return freed.count(block) > 0;
    }
};
std::mutex FreedBlocks::lock;
std::set<void*> FreedBlocks::freed;

// shutdown() after a start-up that created no media handle at all: the
// loaded bitmaps are destroyed, the empty entry left by a lookup is skipped,
// and the store ends empty.
TEST_F(StoreTest, ShutdownDestroysEveryLoadedBitmapSkipsEmptyEntriesAndEmptiesTheStore) {
    ASSERT_EQ(display, nullptr);
    ASSERT_EQ(eventQueue, nullptr);
    ASSERT_EQ(drawTimer, nullptr);
    ASSERT_EQ(playTimer, nullptr);
    ASSERT_EQ(font, nullptr);
    ASSERT_EQ(music, nullptr);

    // The pointers are kept outside the store because shutdown() empties it. Afterwards they serve
    // only as addresses to look up and must not be dereferenced.
    std::vector<ALLEGRO_BITMAP*> bitmaps;
    for (const char* name : {"background", "back", "image2"}) {
        ALLEGRO_BITMAP* bitmap = al_create_bitmap(16, 8);
        ASSERT_NE(bitmap, nullptr);
        bitmaps.push_back(bitmap);
        spriteStore[name] = Sprite(1, 2, bitmap);
    }
    lookupSprite("soundOff");
    ASSERT_EQ(spriteStore.size(), 4u);

    ALLEGRO_MEMORY_INTERFACE tracker = {FreedBlocks::allocate, FreedBlocks::release, FreedBlocks::reallocate,
                                        FreedBlocks::allocateZeroed};
    // Installed just around shutdown(), so the record holds frees from that call and not from the
    // setup above.
    al_set_memory_interface(&tracker);
    shutdown();
    // Null restores Allegro's default allocator. This has to happen before `tracker`, a local that
    // Allegro refers to by pointer, goes out of scope.
    al_set_memory_interface(nullptr);

    EXPECT_TRUE(spriteStore.empty());
    spriteStore.clear();  // whatever is left has been destroyed already
    for (ALLEGRO_BITMAP* bitmap : bitmaps)
        EXPECT_TRUE(FreedBlocks::wasFreed(bitmap)) << "a bitmap outlived shutdown()";
}

// Four cards need four different pictures, each a file of the archive; a
// card past them has none.
TEST_F(StoreTest, PictureListNamesFourDifferentFilesAndRefusesAFifth) {
    std::set<std::string> files;
    for (std::size_t i = 0; i < pictureFiles.size(); ++i) {
        files.insert(pictureFiles.at(i));
        EXPECT_TRUE(std::ifstream(std::string(MORVADEL_DATA_DIR) + "/" + pictureFiles.at(i)).good()) << i;
    }
    EXPECT_EQ(files.size(), 4u);
    EXPECT_THROW(pictureFiles.at(4), std::out_of_range);
    EXPECT_THROW(pictureFiles.at(std::size_t(-1)), std::out_of_range);
}

TEST_F(StoreTest, CatalogueMapsEachInterfaceImageToItsFileInTheDataFolder) {
    for (const auto& [name, path] : imageCatalogue) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::string(path), "images/system/" + name + ".png");
        EXPECT_TRUE(std::ifstream(std::string(MORVADEL_DATA_DIR) + "/" + path).good());
    }
}

// Nothing at images/ here, where the tests run, and no archive mounted on
// this thread: every image fails to load.
TEST_F(StoreTest, AFailedLoadStoresAnEmptySpriteAtItsPlaceAndSaysNothing) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadSprite("nosuch", 7, 9));
    EXPECT_FALSE(loadSprite("back", 5, 470));
    EXPECT_FALSE(loadPicture(2, 65, 160));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(startupFailed);
    ASSERT_EQ(spriteStore.size(), 3u);
    for (const auto& [name, x, y] : {std::tuple<const char*, int, int>{"nosuch", 7, 9}, {"back", 5, 470},
                                     {"image2", 65, 160}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(spriteStore.count(name), 1u);
        const Sprite& stored = spriteStore.at(name);
        EXPECT_EQ(stored.getBitmap(), nullptr);
        EXPECT_EQ(stored.getX(), x);
        EXPECT_EQ(stored.getY(), y);
    }
    EXPECT_THROW(loadPicture(4, 65, 160), std::out_of_range);
}

// Start-up's image steps, in the layout's order, where no image loads: the
// first one's step reports its image by name and ends start-up, and no later
// step loads or reports anything. The play pictures' step names the picture
// that failed.
TEST_F(StoreTest, TheFirstImageStepThatFailsReportsItsImageByNameAndEndsStartUp) {
    std::vector<LoadStep> imageSteps;
    for (LoadStep& step : loadSteps())
        if (!step.files.empty() && step.files.front().rfind("images/", 0) == 0)
            imageSteps.push_back(std::move(step));
    ASSERT_EQ(imageSteps.size(), std::size(layout));
    ASSERT_EQ(imageSteps.front().files.front(), imageCatalogue.at(layout[0].name));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(runLoadSteps(imageSteps));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("failed to load ") + layout[0].name + " image");
    EXPECT_TRUE(startupFailed);
    ASSERT_EQ(spriteStore.size(), 1u);
    EXPECT_EQ(spriteStore.begin()->first, layout[0].name);

    startupFailed = false;
    spriteStore.clear();
    const auto pictures = std::find_if(imageSteps.begin(), imageSteps.end(),
                                       [](const LoadStep& step) { return step.files.size() == pictureFiles.size(); });
    ASSERT_NE(pictures, imageSteps.end());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pictures->run());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to load image0 image");
    EXPECT_TRUE(startupFailed);
    ASSERT_EQ(spriteStore.size(), 1u);
    EXPECT_EQ(spriteStore.begin()->first, "image0");
}

// From the real archive beside the program, mounted the way the game mounts
// it. Allegro's file interface belongs to a thread, so a thread of its own
// keeps the archive away from every other test.
TEST_F(StoreTest, ImagesLoadFromDataDatAtTheirPlacesWithTheirSizes) {
    ASSERT_TRUE(al_init_image_addon());
    testing::internal::CaptureStderr();
    std::thread([] {
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        mountArchive();
        for (std::size_t i = 0; i < pictureFiles.size(); ++i)
            EXPECT_TRUE(loadPicture(i, 65, 160)) << i;
        EXPECT_TRUE(loadSprite("back", 5, 470));
    }).join();
    const std::string reported = testing::internal::GetCapturedStderr();
    PHYSFS_deinit();

    EXPECT_EQ(reported, "");
    EXPECT_FALSE(startupFailed);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Sprite& picture = lookupSprite("image" + std::to_string(i));
        ASSERT_NE(picture.getBitmap(), nullptr);
        EXPECT_EQ(picture.getX(), 65);
        EXPECT_EQ(picture.getY(), 160);
        EXPECT_EQ(picture.getWidth(), 254);
        EXPECT_EQ(picture.getHeight(), 254);
    }
    const Sprite& back = lookupSprite("back");
    ASSERT_NE(back.getBitmap(), nullptr);
    EXPECT_EQ(back.getX(), 5);
    EXPECT_EQ(back.getY(), 470);
    EXPECT_EQ(back.getWidth(), al_get_bitmap_width(back.getBitmap()));
    EXPECT_GT(back.getWidth(), 0);
    EXPECT_EQ(spriteStore.size(), 5u);
}

}  // namespace
