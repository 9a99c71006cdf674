/*
 * Ends the process on a failed check, counts the memory blocks Allegro holds, and reads or repairs
 * just enough of PNG and Ogg for the targets and the mutators. setUpFuzzProcess puts the counting
 * allocator in place before Allegro starts, so a target can compare allegroBlocks before and after
 * a load. mendChecksums scans the bytes for signatures and passes each hit to a PNG or an Ogg
 * helper. bitmapDigest chains bytesDigest over a bitmap's size and rows.
 */
#include "fuzz/fuzz_support.h"

#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

std::string fuzzInputName;

// Where the sanitizers write their reports: libFuzzer keeps that open when
// it silences the game's own error stream (-close_fd_mask=2).
extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

void fuzzFinding(const std::string& what) {
    const std::string line =
        "finding" + (fuzzInputName.empty() ? std::string() : " in " + fuzzInputName) + ": " + what;
    // The symbol is weak, so its address is null in a program linked without a sanitizer runtime,
    // and the line goes to stderr instead.
    if (__sanitizer_report_error_summary) {
        __sanitizer_report_error_summary(line.c_str());
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        // abort need not flush open streams, so the line is pushed out first.
        std::fflush(stderr);
    }
    std::abort();
}

namespace {

// Blocks Allegro keeps for itself are counted too, so callers compare two readings instead of
// expecting zero.
long liveBlocks = 0;

void* countedMalloc(std::size_t n, int, const char*, const char*) {
    void* block = std::malloc(n);
    liveBlocks += block != nullptr;
    return block;
}

void countedFree(void* block, int, const char*, const char*) {
    liveBlocks -= block != nullptr;
    std::free(block);
}

void* countedRealloc(void* block, std::size_t n, int, const char*, const char*) {
    void* moved = std::realloc(block, n);
    // Growing from null makes a new block, and a null result for size 0 means the old one was
    // freed. A move leaves the count alone, and so does a failed resize, which keeps the old block
    // alive.
    if (!block && moved)
        ++liveBlocks;
    else if (block && !moved && n == 0)
        --liveBlocks;
    return moved;
}

void* countedCalloc(std::size_t count, std::size_t n, int, const char*, const char*) {
    void* block = std::calloc(count, n);
    liveBlocks += block != nullptr;
    return block;
}

ALLEGRO_MEMORY_INTERFACE counted = {countedMalloc, countedFree, countedRealloc, countedCalloc};

std::uint32_t bigEndian(const std::uint8_t* p) {
    // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as an int,
    // would reach the sign bit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void putBigEndian(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(value >> (24 - 8 * i));
}

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Every chunk after the signature at START: length, type, data, CRC of the
// type and the data.
void mendPngChunks(std::uint8_t* bytes, std::size_t size, std::size_t start) {
    std::size_t at = start + sizeof pngSignature;
    while (at + 12 <= size) {
        const std::size_t length = bigEndian(bytes + at);
        // The loop condition keeps this subtraction from wrapping; a length that runs past the end
        // stops the walk, leaving the rest as it was.
        if (length > size - at - 12)
            return;
        // For a 13-byte IHDR the CRC covers 17 bytes from the type on, is written 21 bytes into
        // the chunk, and the next chunk starts at 25.
        const uLong crc = crc32(crc32(0, nullptr, 0), bytes + at + 4, static_cast<uInt>(length + 4));
        putBigEndian(bytes + at + 8 + length, static_cast<std::uint32_t>(crc));
        at += length + 12;
    }
}

// Ogg's own CRC: polynomial 0x04c11db7, most significant bit first, no
// reflection, starting from zero.
std::uint32_t oggCrc(const std::uint8_t* bytes, std::size_t size) {
    // Built on the first call and kept. zlib's crc32 uses the reflected form, so it cannot stand
    // in here.
    static const auto table = [] {
        struct Table { std::uint32_t entry[256]; } t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
            t.entry[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table.entry[((crc >> 24) ^ bytes[i]) & 0xff];
    return crc;
}

// A page: "OggS", 22 more header bytes with the CRC at 22 to 25 (little
// endian), the segment count, the segment table, then the body. Returns
// the page's size, 0 where no whole page starts.
std::size_t mendOggPage(std::uint8_t* bytes, std::size_t size) {
    if (size < 27)
        return 0;
    const std::size_t segments = bytes[26];
    if (size < 27 + segments)
        return 0;
    // The body is as long as the segment table's entries add up to: two segments of 255 and 10
    // bytes make a page of 27 + 2 + 265 = 294.
    std::size_t page = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i)
        page += bytes[27 + i];
    if (page > size)
        return 0;
    // The CRC is defined over the page with its own field zero, so the old value must be cleared
    // before the sum.
    std::memset(bytes + 22, 0, 4);
    const std::uint32_t crc = oggCrc(bytes, page);
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = std::uint8_t(crc >> (8 * i));
    return page;
}

}  // namespace

void countAllegroBlocks() { al_set_memory_interface(&counted); }

long allegroBlocks() { return liveBlocks; }

void setUpFuzzProcess() {
    static bool ready = false;
    if (ready)
        return;
    // Were this to come after the install, blocks taken from the default allocator would be freed
    // through the counter and push it too low.
    countAllegroBlocks();
    fuzzRequire(al_install_system(ALLEGRO_VERSION_INT, nullptr), "Allegro did not install");
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    fuzzRequire(initImageReader(), "the picture readers did not set up");
    ready = true;
}

bool pngHeaderSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width, std::uint32_t& height) {
    if (size < 8 || std::memcmp(bytes, pngSignature, 8) != 0)
        return false;
    // libpng reads on past chunks it does not know to the first IHDR.
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::size_t length = bigEndian(bytes + at);
        if (length > size - at - 12)
            return false;
        if (std::memcmp(bytes + at + 4, "IHDR", 4) == 0) {
            // An IHDR is always 13 bytes long. On each false return the caller's width and height
            // stay untouched, and the chunk's CRC is not looked at.
            if (length != 13)
                return false;
            width = bigEndian(bytes + at + 8);
            height = bigEndian(bytes + at + 12);
            return true;
        }
        at += length + 12;
    }
    return false;
}

void mendChecksums(std::uint8_t* bytes, std::size_t size) {
    for (std::size_t at = 0; at + 8 <= size; ++at) {
        if (std::memcmp(bytes + at, pngSignature, 8) == 0) {
            // The scan goes on from the next byte rather than after the picture, so a signature
            // further inside is still found.
            mendPngChunks(bytes, size, at);
        } else if (std::memcmp(bytes + at, "OggS", 4) == 0) {
            const std::size_t page = mendOggPage(bytes + at, size - at);
            // One less than the page, since the loop adds one: a 294-byte page at 100 continues at
            // 394.
            if (page)
                at += page - 1;
        }
    }
}

// 64-bit FNV-1a. Passing in an earlier result continues it, as if both runs of bytes had been one.
std::uint64_t bytesDigest(const void* bytes, std::size_t size, std::uint64_t digest) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        digest = (digest ^ p[i]) * 1099511628211ull;
    return digest;
}

std::uint64_t bitmapDigest(ALLEGRO_BITMAP* bitmap) {
    const int width = al_get_bitmap_width(bitmap);
    const int height = al_get_bitmap_height(bitmap);
    // The size goes in first so that a 4x2 and a 2x4 bitmap with the same pixel bytes differ.
    std::uint64_t digest = bytesDigest(&width, sizeof width);
    digest = bytesDigest(&height, sizeof height, digest);
    // A fixed format gives four bytes a pixel in one order, whatever format the bitmap itself has.
    ALLEGRO_LOCKED_REGION* region = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    fuzzRequire(region != nullptr, "a loaded bitmap cannot be locked");
    // Row by row, because the pitch may be negative or wider than the pixels, and padding must
    // stay out of the digest.
    for (int y = 0; y < height; ++y)
        digest = bytesDigest(static_cast<const char*>(region->data) + std::ptrdiff_t(y) * region->pitch,
                             std::size_t(width) * 4, digest);
    al_unlock_bitmap(bitmap);
    return digest;
}
