/*
 * Turns a seed or a fixed recipe into damaged bytes. damageFromSeed draws a Damage, damaged
 * applies it to a copy of the contents, and describe works out the same landing place from the
 * same size. The png functions walk the chunks to find their spot, then either hand damaged a
 * fixed Damage or edit the bytes themselves. No state is kept between calls, so equal arguments
 * give equal results, and only readBytes and writeBytes touch the disk.
 */
#include "support/archive_damage.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

// SplitMix64: the same numbers from the same seed on every machine and
// standard library, which std::*_distribution does not promise.
class SeededBits {
public:
    explicit SeededBits(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The bound must not be zero, as it is the divisor.
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
    std::uint64_t state;
};

// Where a PNG chunk's data lies in the file.
struct Chunk {
    std::size_t data = 0;
    std::size_t size = 0;
};

// Reads the most significant byte first: 00 00 01 02 gives 258. The at() call throws
// std::out_of_range when fewer than four bytes are left.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>(value >> (24 - 8 * i) & 0xff);
}

Chunk findChunk(const std::string& png, const std::string& type) {
    // Chunks start after the 8-byte signature. The condition keeps the length and type fields
    // inside the file, but the size returned is the one the chunk declares, so callers pass a
    // whole PNG.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t size = bigEndian(png, at);
        if (png.compare(at + 4, 4, type) == 0)
            return {at + 8, size};
        // Length, type and checksum take 4 bytes each around the data: a 13-byte IHDR at 8 puts
        // the next chunk at 8 + 12 + 13 = 33.
        at += 12 + size;
    }
    throw std::runtime_error("no " + type + " chunk");
}

std::uint32_t crc32(const std::string& bytes, std::size_t from, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = from; i < from + size; ++i) {
        crc ^= static_cast<std::uint8_t>(bytes[i]);
        // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is
        // mixed in only when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

const char* kindName(DamageKind kind) {
    switch (kind) {
    case DamageKind::Flip: return "flip";
    case DamageKind::Zero: return "zero";
    case DamageKind::Truncate: return "truncate";
    }
    return "?";
}

}  // namespace

std::string Damage::describe(std::size_t targetSize) const {
    std::ostringstream text;
    // Uses the same modulo as damaged(), so 1000 in a 300-byte file is reported as byte 100. An
    // empty target reports 0 instead of dividing by zero.
    text << kindName(kind) << " in " << (member.empty() ? "the archive" : member) << " at byte "
         << (targetSize ? where % targetSize : 0) << " of " << targetSize;
    // A cut uses neither count nor mask. The mask is widened to unsigned because a std::uint8_t
    // would print as a character.
    if (kind != DamageKind::Truncate)
        text << ", " << count << " byte(s), mask 0x" << std::hex << unsigned(mask);
    return text.str();
}

Damage damageFromSeed(std::uint64_t seed, const std::vector<std::string>& members) {
    const std::uint64_t targets = members.size() + 1;
    SeededBits bits(seed);
    Damage damage;
    // With two members, seeds 0 and 1 hit them, seed 2 leaves member empty and so means the
    // archive, and seed 3 starts over.
    const std::uint64_t target = seed % targets;
    if (target < members.size())
        damage.member = members[target];
    // The order of these draws is part of what a seed means: moving, adding or removing one
    // changes the damage of known seeds. The bound 3 must match the number of DamageKind values.
    damage.kind = static_cast<DamageKind>(bits.below(3));
    damage.where = bits.next();
    damage.count = static_cast<std::size_t>(1 + bits.below(16));
    // The range is 1 to 255: a zero mask would make a flip change nothing.
    damage.mask = static_cast<std::uint8_t>(1 + bits.below(255));
    return damage;
}

std::string damaged(std::string bytes, const Damage& damage) {
    if (bytes.empty())
        return bytes;
    // The start is below the size, so a cut removes at least one byte. The modulo is also why
    // empty input has to return first.
    const std::size_t start = static_cast<std::size_t>(damage.where % bytes.size());
    // Damage stops at the end of the file: 16 bytes from byte 95 of 100 touch only 95 to 99.
    const std::size_t end = std::min(bytes.size(), start + damage.count);
    switch (damage.kind) {
    case DamageKind::Flip:
        for (std::size_t i = start; i < end; ++i)
            bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) ^ damage.mask);
        break;
    case DamageKind::Zero:
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end), '\0');
        break;
    case DamageKind::Truncate:
        bytes.resize(start);
        break;
    }
    return bytes;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

std::string pngFlippedInPixels(std::string png) {
    const Chunk idat = findChunk(png, "IDAT");
    // Eight bytes from the middle of the first IDAT chunk: data at 41 with size 1000 gives 541 to
    // 548. The offset lies inside the file, so the modulo in damaged() leaves it alone.
    return damaged(png, {"", DamageKind::Flip, idat.data + idat.size / 2, 8, 0x5a});
}

std::string pngZeroedInPixels(std::string png) {
    const Chunk idat = findChunk(png, "IDAT");
    return damaged(png, {"", DamageKind::Zero, idat.data + idat.size / 3, 32, 0});
}

std::string pngCutInPixels(std::string png) {
    const Chunk idat = findChunk(png, "IDAT");
    png.resize(idat.data + idat.size / 2);
    return png;
}

std::string pngCutInHeader(std::string png) {
    png.resize(20);  // the signature and half of the header chunk
    return png;
}

std::string pngWithAbsurdSize(std::string png) {
    const Chunk ihdr = findChunk(png, "IHDR");
    putBigEndian(png, ihdr.data, 60000);
    putBigEndian(png, ihdr.data + 4, 60000);
    // A PNG checksum covers the type and the data but not the length, hence 4 bytes earlier and 4
    // longer. It must come after both size writes, or it would match the old dimensions.
    putBigEndian(png, ihdr.data + ihdr.size, crc32(png, ihdr.data - 4, ihdr.size + 4));
    return png;
}
