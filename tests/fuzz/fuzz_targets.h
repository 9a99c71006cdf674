#pragma once
// The fuzz targets, each set up once per process and then given one input
// at a time: by libFuzzer (fuzz_png, fuzz_archive) or by the replay test,
// which runs every kept input through them in the ordinary suite.

#include <cstddef>
#include <cstdint>

#include <string>

// One picture file's bytes, read by the game's PNG reader: whether it loaded.
void setUpPngFuzz();
bool fuzzPng(const std::uint8_t* data, std::size_t size);

// One archive's bytes as data.dat, read as start-up reads it: the line
// start-up ended with, empty where it loaded everything.
void setUpArchiveFuzz();
std::string fuzzArchive(const std::uint8_t* data, std::size_t size);
