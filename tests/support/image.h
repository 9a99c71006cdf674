#pragma once
// A picture of (part of) a game window, an off-screen canvas or an image
// file, the few measures the tests take of it, and a PNG writer for pictures
// a person should look at.

#include <allegro5/allegro.h>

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

// Straight (not premultiplied) alpha; what a window shows is opaque.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

class Image {
public:
    Image() = default;
    Image(int width, int height) : w(width), h(height), pixels(std::size_t(width) * std::size_t(height)) {}
    // A copy of a bitmap's pixels; an empty image for no bitmap.
    static Image of(ALLEGRO_BITMAP* bitmap);

    int width() const { return w; }
    int height() const { return h; }
    bool empty() const { return pixels.empty(); }
    Rgba& at(int x, int y) { return pixels[index(x, y)]; }
    const Rgba& at(int x, int y) const { return pixels[index(x, y)]; }
    const std::vector<Rgba>& all() const { return pixels; }

    Image crop(const Rect& r) const;
    // This image scaled to that size, sharp: each pixel takes the one pixel
    // of this image whose scaled area holds its centre, the later one where
    // the centre falls on the line between two, as the game scales its
    // frames onto a window of a screen scaled above 100 %.
    Image scaledSharp(int width, int height) const;
    // Number of pixels of the same position whose channels (alpha too) differ
    // by more than the tolerance; images of different sizes differ everywhere.
    int differingPixels(const Image& other, int tolerance = 0) const;
    bool operator==(const Image& other) const { return w == other.w && h == other.h && differingPixels(other) == 0; }
    bool operator!=(const Image& other) const { return !(*this == other); }
    int count(const Rect& r, const std::function<bool(const Rgba&)>& test) const;
    // True when every pixel has one colour (a black frame, an unpainted window).
    bool uniform() const;

    // Written by the media library, which it starts if nobody has, to the
    // disk even while the game reads through its archive.
    bool writePng(const std::string& path) const;

private:
    std::size_t index(int x, int y) const { return std::size_t(y) * std::size_t(w) + std::size_t(x); }

    int w = 0;
    int h = 0;
    std::vector<Rgba> pixels;
};

// Anything but black: the main loop has drawn (start-up shows only a black
// frame). False for an empty image, as of a window that cannot be read.
bool showsAnythingButBlack(const Image& shot);

// Reads the width and height from a PNG file's header; {0,0} when unreadable.
struct Size {
    int w = 0;
    int h = 0;
};
Size pngSize(const std::string& path);
