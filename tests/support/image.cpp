/*
 * Copies pixels between Allegro bitmaps and plain images held in memory, and derives cut-outs,
 * scaled copies and counts from them without touching the original. The measures work on the
 * copied pixels alone, so they need neither a display nor Allegro running. Only reading a bitmap
 * and writing a picture go through Allegro, by locking the bitmap in one shared byte layout.
 */
#include "support/image.h"

#include <allegro5/allegro_image.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>

Image Image::crop(const Rect& r) const {
    // Both corners are clamped, not the size, so a part outside the image is cut off: in an image
    // 10 wide, x = -3 with w = 5 gives columns 0 and 1. A rectangle wholly outside gives an empty
    // image.
    const int x0 = std::clamp(r.x, 0, w), y0 = std::clamp(r.y, 0, h);
    const int x1 = std::clamp(r.x + r.w, 0, w), y1 = std::clamp(r.y + r.h, 0, h);
    Image out(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.at(x - x0, y - y0) = at(x, y);
    return out;
}

Image Image::scaledSharp(int width, int height) const {
    Image out(width, height);
    // The centre of pixel p lies at (p + 1/2) * size / new size in this image.
    const auto from = [](int p, int size, int scaled) { return int((2LL * p + 1) * size / (2LL * scaled)); };
    // Going from 2 pixels to 3, columns 0, 1 and 2 read 0, 1 and 1: the middle centre, 3 * 2 / 6,
    // falls exactly on the line and takes the later pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.at(x, y) = at(from(x, w, width), from(y, h, height));
    return out;
}

int Image::differingPixels(const Image& other, int tolerance) const {
    // Without this check the loop below would index the other image's pixels by this one's count.
    if (w != other.w || h != other.h)
        return std::max(w * h, other.w * other.h);
    int n = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgba& p = pixels[i];
        const Rgba& q = other.pixels[i];
        if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance ||
            std::abs(p.a - q.a) > tolerance)
            ++n;
    }
    return n;
}

int Image::count(const Rect& r, const std::function<bool(const Rgba&)>& test) const {
    int n = 0;
    // Clipped to the image, so the test sees only pixels that exist.
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, h); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, w); ++x)
            n += test(at(x, y)) ? 1 : 0;
    return n;
}

bool Image::uniform() const {
    // Alpha is not compared. An empty image counts as uniform, and pixels[0] is then never read.
    for (const Rgba& p : pixels)
        if (p.r != pixels[0].r || p.g != pixels[0].g || p.b != pixels[0].b)
            return false;
    return true;
}

namespace {

// Both ways between a bitmap and an image go through this layout: one byte
// each of red, green, blue and alpha, in that order.
constexpr int rgbaLayout = ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE;

}  // namespace

Image Image::of(ALLEGRO_BITMAP* bitmap) {
    if (!bitmap)
        return {};
    Image out(al_get_bitmap_width(bitmap), al_get_bitmap_height(bitmap));
    ALLEGRO_LOCKED_REGION* region = al_lock_bitmap(bitmap, rgbaLayout, ALLEGRO_LOCK_READONLY);
    // A failed lock gives an image of the bitmap's size in the default colour, opaque black, not
    // an empty one.
    if (!region)
        return out;
    for (int y = 0; y < out.h; ++y) {
        // Allegro's pitch may be negative, for rows stored bottom up, so the row offset is
        // computed signed.
        const auto* row = static_cast<const std::uint8_t*>(region->data) + std::ptrdiff_t(y) * region->pitch;
        for (int x = 0; x < out.w; ++x, row += 4)
            out.at(x, y) = {row[0], row[1], row[2], row[3]};
    }
    al_unlock_bitmap(bitmap);
    return out;
}

bool Image::writePng(const std::string& path) const {
    if (!al_is_system_installed() && !al_install_system(ALLEGRO_VERSION_INT, nullptr))
        return false;
    if (!al_is_image_addon_initialized() && !al_init_image_addon())
        return false;
    ALLEGRO_STATE state;
    // The flags and file interface changed below are the calling thread's own settings, put back
    // before returning.
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS | ALLEGRO_STATE_NEW_FILE_INTERFACE);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    al_set_standard_file_interface();
    ALLEGRO_BITMAP* bitmap = al_create_bitmap(w, h);
    bool written = false;
    if (bitmap) {
        if (ALLEGRO_LOCKED_REGION* region = al_lock_bitmap(bitmap, rgbaLayout, ALLEGRO_LOCK_WRITEONLY)) {
            for (int y = 0; y < h; ++y) {
                auto* row = static_cast<std::uint8_t*>(region->data) + std::ptrdiff_t(y) * region->pitch;
                for (int x = 0; x < w; ++x, row += 4) {
                    const Rgba& p = at(x, y);
                    row[0] = p.r, row[1] = p.g, row[2] = p.b, row[3] = p.a;
                }
            }
            // Unlocked before saving, since Allegro cannot lock a bitmap twice and saving needs to
            // read it.
            al_unlock_bitmap(bitmap);
            written = al_save_bitmap(path.c_str(), bitmap);
        }
        al_destroy_bitmap(bitmap);
    }
    al_restore_state(&state);
    return written;
}

Size pngSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::uint8_t head[24] = {};
    if (!file.read(reinterpret_cast<char*>(head), sizeof head))
        return {};
    // PNG stores its numbers high byte first: 0, 0, 1, 128 reads as 256 + 128 = 384.
    auto big = [&](int at) { return int(head[at]) << 24 | int(head[at + 1]) << 16 | int(head[at + 2]) << 8 | head[at + 3]; };
    return {big(16), big(20)};
}

bool showsAnythingButBlack(const Image& shot) {
    return std::any_of(shot.all().begin(), shot.all().end(), [](const Rgba& p) { return p.r || p.g || p.b; });
}
