// The desktop's archive reader: a damaged member reads the same every time.
// PhysFS's own inflate fills what a damaged stream refers back to from
// memory nothing has written, so without zeroed memory the bytes the game
// gets would be whatever the heap held before.

#include "app/data_archive.h"

#include <gtest/gtest.h>

#include <physfs.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> member(const char* path) {
    std::vector<unsigned char> bytes;
    PHYSFS_File* file = PHYSFS_openRead(path);
    if (!file)
        return bytes;
    unsigned char part[4096];
    for (PHYSFS_sint64 got; (got = PHYSFS_readBytes(file, part, sizeof part)) > 0;)
        bytes.insert(bytes.end(), part, part + got);
    PHYSFS_close(file);
    return bytes;
}

// Blocks of about the size an inflate's state and window take (some 43 KB),
// filled and given back, so that the next such block handed out holds
// something other than what the last read left in it.
void scribbleOverTheHeap(unsigned char with) {
    std::vector<void*> blocks;
    for (std::size_t size = 30000; size <= 60000; size += 250) {
        blocks.push_back(std::malloc(size));
        std::memset(blocks.back(), with, size);
    }
    for (void* block : blocks)
        std::free(block);
}

TEST(ArchiveReader, ADamagedMemberReadsTheSameEveryTime) {
    if (PHYSFS_isInit())
        PHYSFS_deinit();
    startArchiveReader();
    const char* archive = MORVADEL_SOURCE_DIR "/tests/fuzz/regressions/archive/font-inflated-from-a-window-never-written.zip";
    ASSERT_NE(PHYSFS_mount(archive, "/", 1), 0) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    scribbleOverTheHeap(0x11);
    const std::vector<unsigned char> first = member("fonts/badabb.ttf");
    scribbleOverTheHeap(0xee);
    const std::vector<unsigned char> second = member("fonts/badabb.ttf");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    PHYSFS_unmount(archive);
    PHYSFS_deinit();
}

}  // namespace
