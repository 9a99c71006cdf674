/*
 * Makes damaged variants of an Ogg file, each a row with its name, the function that does the
 * damage and whether the result should still play. Pages are found by walking from header to
 * header, and the list of their starts closes with the file's size, so two neighbouring entries
 * bound a page. The functions work on copies, and the music passed in stays whole.
 */
#include "support/damaged_music.h"

#include <ogg/ogg.h>

#include <cstdint>
#include <stdexcept>

namespace {

// Without the cast a byte of 200 could come out as -56 and turn into a huge size. at() throws past
// the end.
std::uint8_t at(const std::string& bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes.at(i)); }

// Byte 26 counts the segments, and one length byte for each follows the 27 fixed ones. Two
// segments of 255 and 10 bytes give 27 + 2 + 265 = 294.
std::size_t pageSize(const std::string& ogg, std::size_t start) {
    const std::size_t segments = at(ogg, start + 26);
    std::size_t size = 27 + segments;
    for (std::size_t s = 0; s < segments; ++s)
        size += at(ogg, start + 27 + s);
    return size;
}

// The page in the middle of the sound: past the headers, before the end.
std::size_t middlePage(const std::vector<std::size_t>& starts) { return starts.at(starts.size() / 2); }

// Bytes of the sound flipped in each page from a fifth of the file to four
// fifths, in the page's body: the packets are damaged, the pages' lengths
// stay right.
std::string flippedInPages(std::string ogg) {
    const std::vector<std::size_t> starts = oggPageStarts(ogg);
    for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
        const std::size_t start = starts[p];
        if (start < ogg.size() / 5 || start > ogg.size() * 4 / 5)
            continue;
        // The header and its length bytes are left alone, so resealed() can still walk the pages.
        // From the eighth body byte on, every 97th is changed: in a body of 200 bytes, those at 7
        // and 104.
        const std::size_t header = 27 + at(ogg, start + 26);
        for (std::size_t i = start + header + 7; i < starts[p + 1]; i += 97)
            ogg[i] = char(ogg[i] ^ 0xa5);
    }
    return ogg;
}

// Each page's checksum made right again, for the bytes it now holds.
std::string resealed(std::string ogg) {
    const std::vector<std::size_t> starts = oggPageStarts(ogg);
    for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
        const std::size_t start = starts[p];
        const std::size_t header = 27 + at(ogg, start + 26);
        // The page points into the string itself, so libogg writes the new checksum in place.
        auto* bytes = reinterpret_cast<unsigned char*>(&ogg[start]);
        ogg_page page{bytes, long(header), bytes + header, long(starts[p + 1] - start - header)};
        ogg_page_checksum_set(&page);
    }
    return ogg;
}

}  // namespace

// Pages of 58 and 4000 bytes give {0, 58, 4058}; an empty string gives {0}.
std::vector<std::size_t> oggPageStarts(const std::string& ogg) {
    std::vector<std::size_t> starts;
    for (std::size_t start = 0; start < ogg.size(); start += pageSize(ogg, start)) {
        if (ogg.compare(start, 4, "OggS") != 0)
            throw std::runtime_error("not a whole Ogg file");
        starts.push_back(start);
    }
    starts.push_back(ogg.size());
    return starts;
}

// The first 4,002 bytes are the stream's headers; its sound follows.
const std::vector<DamagedMusic> damagedMusic = {
    {"CutInItsHeaders", [](const std::string& m) { return m.substr(0, 3000); }, false},
    {"CutMidPage", [](const std::string& m) { return m.substr(0, 12000); }, false},
    {"CutBetweenPages", [](const std::string& m) { return m.substr(0, middlePage(oggPageStarts(m))); }, false},
    {"PageChecksumBroken", [](const std::string& m) {
         std::string d = m;
         const std::size_t start = middlePage(oggPageStarts(m));
         // One bit changes and the stored checksum does not, so the two disagree.
         d[start + pageSize(m, start) / 2] = char(d[start + pageSize(m, start) / 2] ^ 0x10);
         return d;
     }, false},
    {"PagesDamagedMidway", [](const std::string& m) { return flippedInPages(m); }, false},
    {"PageMissing", [](const std::string& m) {
         // The remaining pages keep valid checksums; what shows the loss is the gap in their
         // sequence numbers.
         const std::size_t start = middlePage(oggPageStarts(m));
         return m.substr(0, start) + m.substr(start + pageSize(m, start));
     }, false},
    {"PagesSwapped", [](const std::string& m) {
         // The middle page needs another after it, so the music must have at least four pages.
         const std::size_t first = middlePage(oggPageStarts(m));
         const std::size_t second = first + pageSize(m, first);
         const std::size_t end = second + pageSize(m, second);
         return m.substr(0, first) + m.substr(second, end - second) + m.substr(first, second - first) + m.substr(end);
     }, false},
    {"GarbageBeforeFirstPage", [](const std::string& m) { return std::string(64, 'x') + m; }, false},
    {"GarbageAfterLastPage", [](const std::string& m) { return m + std::string(64, 'x'); }, false},
    {"TwoStreams", [](const std::string& m) { return m + m; }, false},
    {"NotOggAtAll", [](const std::string& m) { return std::string(m.size(), 'x'); }, false},
    {"SoundDamagedInWholePages", [](const std::string& m) { return resealed(flippedInPages(m)); }, true},
};

void PrintTo(const DamagedMusic& row, std::ostream* out) { *out << row.name; }
