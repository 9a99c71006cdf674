/*
 * Mutates a picture as a whole, and an archive preferably inside one member, whose contents are
 * unpacked, mutated and packed into a newly written zip. readZip and writeZip are the two ends of
 * that path, with a list of Member between them. Where an archive cannot be read, its member
 * cannot be unpacked or the result would not fit, mutateArchive falls back to mutatedWhole on the
 * untouched input. Both mutators write their result into the caller's buffer and return its new
 * size.
 */
#include "fuzz/mutators.h"

#include "fuzz/fuzz_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Defined by libFuzzer's runtime: it changes the bytes in place and returns their new length, at
// most maxSize.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// Takes up to four bytes, last one first, so 34 12 reads as 0x1234.
std::uint32_t little(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

void append(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
}

// The CRC and size describe the unpacked contents; the stored length is the length of data.
struct Member {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    std::string data;  // as stored: compressed where method is 8
};

// The members of a zip as its central directory lists them; false where the
// bytes do not hold a whole, plain (one disk, no zip64) zip.
bool readZip(const std::uint8_t* bytes, std::size_t size, std::vector<Member>& members) {
    if (size < 22)
        return false;
    // The end record is 22 bytes plus a comment of at most 65535, so the search runs backwards
    // from the last place it fits and gives up beyond that reach.
    std::size_t end = size - 22;
    while (std::memcmp(bytes + end, "PK\5\6", 4) != 0) {
        if (end == 0 || size - end > 22 + 65535)
            return false;
        --end;
    }
    const std::size_t count = little(bytes + end + 10, 2);
    std::size_t at = little(bytes + end + 16, 4);
    for (std::size_t i = 0; i < count; ++i) {
        if (at + 46 > size || std::memcmp(bytes + at, "PK\1\2", 4) != 0)
            return false;
        Member m;
        m.method = std::uint16_t(little(bytes + at + 10, 2));
        m.crc = little(bytes + at + 16, 4);
        const std::size_t stored = little(bytes + at + 20, 4);
        m.size = little(bytes + at + 24, 4);
        const std::size_t nameLength = little(bytes + at + 28, 2);
        const std::size_t local = little(bytes + at + 42, 4);
        // The name and the local header must both lie within the bytes before either is read.
        if (at + 46 + nameLength > size || local + 30 > size || std::memcmp(bytes + local, "PK\3\4", 4) != 0)
            return false;
        m.name.assign(reinterpret_cast<const char*>(bytes + at + 46), nameLength);
        // The local header has name and extra lengths of its own, which may differ from the
        // directory's, so the data is located with those.
        const std::size_t data = local + 30 + little(bytes + local + 26, 2) + little(bytes + local + 28, 2);
        if (data > size || stored > size - data)
            return false;
        m.data.assign(reinterpret_cast<const char*>(bytes + data), stored);
        // A later entry may still fail, so on false the list can hold the members read so far.
        members.push_back(std::move(m));
        // Extra fields and comments are skipped and not kept, so writeZip writes none.
        at += 46 + nameLength + little(bytes + at + 30, 2) + little(bytes + at + 32, 2);
    }
    return true;
}

std::string writeZip(const std::vector<Member>& members) {
    std::string out, directory;
    for (const Member& m : members) {
        // Taken before the local header is added, as the directory must point at that header's
        // first byte.
        const std::uint32_t offset = std::uint32_t(out.size());
        // Both headers share the run of fields from the needed version to the extra length, so one
        // pass writes them; the directory is gathered apart and added after the last member.
        for (std::string* header : {&out, &directory}) {
            const bool central = header == &directory;
            *header += central ? "PK\1\2" : "PK\3\4";
            if (central)
                append(*header, 0x0314, 2);  // made on Unix, zip 2.0
            append(*header, 20, 2);
            // No flags: sizes and CRC stand in the local header itself, so no data descriptor
            // follows the data.
            append(*header, 0, 2);
            append(*header, m.method, 2);
            append(*header, 0, 2);     // 00:00
            append(*header, 0x21, 2);  // 1980-01-01
            append(*header, m.crc, 4);
            append(*header, std::uint32_t(m.data.size()), 4);
            append(*header, m.size, 4);
            append(*header, std::uint32_t(m.name.size()), 2);
            append(*header, 0, 2);
            if (central) {
                append(*header, 0, 2);
                append(*header, 0, 2);
                append(*header, 0, 2);
                // The Unix file mode belongs in the upper 16 bits of the external attributes.
                append(*header, 0644u << 16, 4);
                append(*header, offset, 4);
            }
            *header += m.name;
        }
        out += m.data;
    }
    const std::uint32_t start = std::uint32_t(out.size());
    out += directory;
    out += "PK\5\6";
    append(out, 0, 4);
    // Entries on this disk, then in total. The list came from a 16-bit count, so its length fits.
    append(out, std::uint32_t(members.size()), 2);
    append(out, std::uint32_t(members.size()), 2);
    append(out, std::uint32_t(directory.size()), 4);
    append(out, start, 4);
    append(out, 0, 2);
    return out;
}

bool inflated(const Member& m, std::string& out) {
    if (m.method == 0) {
        out = m.data;
        return true;
    }
    // The size is only the archive's claim, so it is capped at 16 MiB before a buffer of that size
    // is made.
    if (m.method != 8 || m.size > (1u << 24))
        return false;
    out.assign(m.size, '\0');
    z_stream z{};
    // Negative window bits mean raw deflate, as zip members carry no zlib header.
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data.data()));
    z.avail_in = uInt(m.data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // One call is enough because the buffer has the full claimed size; a stream that ends short of
    // it or needs more counts as a failure.
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return status == Z_STREAM_END && z.total_out == m.size;
}

std::size_t mutatedWhole(std::uint8_t* data, std::size_t size, std::size_t maxSize, bool mend) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (mend)
        mendChecksums(data, size);
    return size;
}

}  // namespace

std::size_t mutatePicture(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed) {
    // About one seed in four leaves the checksums stale.
    return mutatedWhole(data, size, maxSize, seed % 4 != 0);
}

std::size_t mutateArchive(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed) {
    // Every choice is drawn from the seed, so that the same input and seed repeat the same
    // choices.
    std::minstd_rand random(seed);
    std::vector<Member> members;
    // About a quarter of the calls skip the zip reading altogether, and half of the whole
    // mutations made here keep stale checksums.
    if (random() % 4 == 0 || !readZip(data, size, members) || members.empty())
        return mutatedWhole(data, size, maxSize, random() % 2 == 0);
    // A reference into the list, so the changes below are what writeZip packs.
    Member& m = members[random() % members.size()];
    std::string bytes;
    if (!inflated(m, bytes))
        return mutatedWhole(data, size, maxSize, true);
    // Everything but this member's data. readZip has checked that the data lies within the bytes,
    // so this cannot wrap.
    const std::size_t others = size - m.data.size();
    if (others >= maxSize)
        return mutatedWhole(data, size, maxSize, true);
    // Room to grow, within what the whole archive may become with its headers.
    std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
    buffer.resize(std::min(maxSize - others, bytes.size() * 2 + 64));
    std::size_t length = buffer.empty() ? 0 : LLVMFuzzerMutate(buffer.data(), bytes.size(), buffer.size());
    if (random() % 4 != 0)
        mendChecksums(buffer.data(), length);
    m.data.assign(reinterpret_cast<const char*>(buffer.data()), length);
    // The mutated bytes go in as they are, without deflating, so the stored and unpacked sizes are
    // equal.
    m.method = 0;
    m.size = std::uint32_t(length);
    // Must follow mendChecksums, which may change the bytes this CRC covers.
    m.crc = std::uint32_t(crc32(crc32(0, nullptr, 0), buffer.data(), uInt(length)));
    const std::string packed = writeZip(members);
    // The caller's data is not written before this test, so the fallback still starts from the
    // original archive.
    if (packed.size() > maxSize)
        return mutatedWhole(data, size, maxSize, true);
    std::memcpy(data, packed.data(), packed.size());
    return packed.size();
}
