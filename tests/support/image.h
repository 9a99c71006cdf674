#pragma once
// An RGB picture of (part of) a game window, the few measures the tests take
// of it, and a PNG writer for pictures a person should look at.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    int centreX() const { return x + w / 2; }
    int centreY() const { return y + h / 2; }
};

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

class Image {
public:
    Image() = default;
    Image(int width, int height) : w(width), h(height), pixels(std::size_t(width) * height) {}

    int width() const { return w; }
    int height() const { return h; }
    bool empty() const { return pixels.empty(); }
    Rgb& at(int x, int y) { return pixels[std::size_t(y) * w + x]; }
    const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * w + x]; }

    Image crop(const Rect& r) const;
    // Number of pixels of the same position whose channels differ by more
    // than the tolerance; images of different sizes differ everywhere.
    int differingPixels(const Image& other, int tolerance = 0) const;
    bool operator==(const Image& other) const { return w == other.w && h == other.h && differingPixels(other) == 0; }
    bool operator!=(const Image& other) const { return !(*this == other); }
    int count(const Rect& r, const std::function<bool(const Rgb&)>& test) const;
    // True when every pixel has one colour (a black frame, an unpainted window).
    bool uniform() const;

    bool writePng(const std::string& path) const;

private:
    int w = 0;
    int h = 0;
    std::vector<Rgb> pixels;
};

// Reads the width and height from a PNG file's header; {0,0} when unreadable.
struct Size {
    int w = 0;
    int h = 0;
};
Size pngSize(const std::string& path);
