#pragma once
// What the fuzz targets share: how a check that fails ends the run, a count
// of the memory Allegro holds, and the few facts of the file formats they
// check the game's readers against or mend after a mutation.
//
// A target calls the game's own functions on one input and checks what it
// can check cheaply beyond "no crash". A check that fails is a finding: the
// process ends with the check's words, which libFuzzer reports as a crash
// with the input that caused it, and which fails the replay test.

#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The input being replayed, named in a finding's words (empty under libFuzzer,
// which names the input itself).
extern std::string fuzzInputName;

[[noreturn]] void fuzzFinding(const std::string& what);

inline void fuzzRequire(bool holds, const char* what) {
    if (!holds)
        fuzzFinding(what);
}

// Routes Allegro's allocations through a counter: call before Allegro is
// installed. allegroBlocks() is the number of blocks it holds now.
void countAllegroBlocks();
long allegroBlocks();

// Makes the process ready for either target, once: Allegro without a
// display, every new bitmap a memory bitmap, the game's PNG reader
// registered and every block Allegro takes counted.
void setUpFuzzProcess();

// The width and height the header of a PNG file claims: its first IHDR
// chunk, as libpng reads it; false unless the bytes begin with the
// signature and hold a whole IHDR.
bool pngHeaderSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width, std::uint32_t& height);

// Writes the right checksum into every whole PNG chunk (after each PNG
// signature) and every whole Ogg page in the bytes, so that a mutation
// inside one reaches the code that reads it rather than the checksum test.
void mendChecksums(std::uint8_t* bytes, std::size_t size);

// A bitmap's size and pixels, as one value to compare two loads by.
std::uint64_t bitmapDigest(ALLEGRO_BITMAP* bitmap);
std::uint64_t bytesDigest(const void* bytes, std::size_t size, std::uint64_t digest = 14695981039346656037ull);
