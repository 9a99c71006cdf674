#pragma once
// Damage as a broken download or a failing disk leaves it: bits flipped,
// bytes zeroed, a file cut short. Drawn from a seed so that any damaged
// archive can be made again from its seed alone.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class DamageKind { Flip, Zero, Truncate };

struct Damage {
    // A file inside the data folder ("images/system/logo.png"), or empty
    // for the packed archive itself.
    std::string member;
    DamageKind kind = DamageKind::Flip;
    // Where it starts, taken modulo the size of the file it hits; for a cut,
    // the length that is kept.
    std::uint64_t where = 0;
    std::size_t count = 1;     // bytes flipped or zeroed
    std::uint8_t mask = 0x01;  // the bits flipped in each of them

    // Where it lands in a target of that many bytes, for a person to read.
    std::string describe(std::size_t targetSize) const;
};

// The damage of one archive of a fuzz run. Consecutive seeds take the
// members and the archive in turn, so a run of N seeds hits each of the
// `members.size() + 1` targets about equally often; everything else is mixed
// from the seed.
Damage damageFromSeed(std::uint64_t seed, const std::vector<std::string>& members);

// The bytes as the damage leaves them. Empty input stays empty.
std::string damaged(std::string bytes, const Damage& damage);

// Damage aimed at the parts of a whole PNG file: its compressed pixels (the
// chunk checksum then no longer matches), its header, its declared size.
std::string pngFlippedInPixels(std::string png);
std::string pngZeroedInPixels(std::string png);
std::string pngCutInPixels(std::string png);
std::string pngCutInHeader(std::string png);
// A well-formed header with a right checksum declaring 60000 x 60000 pixels:
// 14 GB for whoever believes it.
std::string pngWithAbsurdSize(std::string png);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
