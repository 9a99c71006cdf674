#include "support/image.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

Image Image::crop(const Rect& r) const {
    const int x0 = std::clamp(r.x, 0, w), y0 = std::clamp(r.y, 0, h);
    const int x1 = std::clamp(r.x + r.w, 0, w), y1 = std::clamp(r.y + r.h, 0, h);
    Image out(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.at(x - x0, y - y0) = at(x, y);
    return out;
}

int Image::differingPixels(const Image& other, int tolerance) const {
    if (w != other.w || h != other.h)
        return std::max(w * h, other.w * other.h);
    int n = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgb& a = pixels[i];
        const Rgb& b = other.pixels[i];
        if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance || std::abs(a.b - b.b) > tolerance)
            ++n;
    }
    return n;
}

int Image::count(const Rect& r, const std::function<bool(const Rgb&)>& test) const {
    int n = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, h); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, w); ++x)
            n += test(at(x, y)) ? 1 : 0;
    return n;
}

bool Image::uniform() const {
    for (const Rgb& p : pixels)
        if (p.r != pixels[0].r || p.g != pixels[0].g || p.b != pixels[0].b)
            return false;
    return true;
}

// A PNG of stored (uncompressed) deflate blocks: big but needs no library,
// and only failure screenshots and OCR crops are written.
namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

void writeChunk(std::ofstream& file, const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk;
    putBigEndian(chunk, std::uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    putBigEndian(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
    file.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
}

}  // namespace

bool Image::writePng(const std::string& path) const {
    std::ofstream file(path, std::ios::binary);
    if (!file)
        return false;
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.write(reinterpret_cast<const char*>(signature), sizeof signature);

    std::vector<std::uint8_t> header;
    putBigEndian(header, std::uint32_t(w));
    putBigEndian(header, std::uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    writeChunk(file, "IHDR", header);

    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t(h) * (1 + 3 * std::size_t(w)));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) {
            const Rgb& p = at(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b});
        }
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.insert(z.end(), {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    putBigEndian(z, (b << 16) | a);
    writeChunk(file, "IDAT", z);
    writeChunk(file, "IEND", {});
    return bool(file);
}

Size pngSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::uint8_t head[24] = {};
    if (!file.read(reinterpret_cast<char*>(head), sizeof head))
        return {};
    auto big = [&](int at) { return int(head[at]) << 24 | int(head[at + 1]) << 16 | int(head[at + 2]) << 8 | head[at + 3]; };
    return {big(16), big(20)};
}
