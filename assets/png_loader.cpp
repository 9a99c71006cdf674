#include "assets/png_loader.h"

#include <allegro5/allegro_image.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Everything a decoding holds lives here, owned by the caller of the
// function that sets the jump point: libpng leaves its errors by longjmp,
// and only what sits outside that function's own frame is sure to be intact
// afterwards, to be released by this destructor.
struct PngDecoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    // Rows of width * 4 bytes, straight alpha; left uninitialised, since
    // libpng writes every byte before anything reads it.
    std::unique_ptr<png_byte[]> rgba;
    std::vector<png_bytep> rows;

    PngDecoding() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngDecoding() { png_destroy_read_struct(&png, &info, nullptr); }
    PngDecoding(const PngDecoding&) = delete;
    PngDecoding& operator=(const PngDecoding&) = delete;
};

// A damaged file is the player's problem to hear about, through the game's
// own message; libpng's words would only add noise to the error stream.
[[noreturn]] void leaveDecoding(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<ALLEGRO_FILE*>(png_get_io_ptr(png));
    if (al_fread(file, data, length) != length)
        png_error(png, "file ends early");
}

// Any libpng type and depth comes out as 8-bit RGBA, opaque where the file
// has no alpha.
void askForRgba(png_structp png) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
}

void readHeader(PngDecoding& d) {
    png_read_info(d.png, d.info);
    askForRgba(d.png);
    png_read_update_info(d.png, d.info);
    d.width = png_get_image_width(d.png, d.info);
    d.height = png_get_image_height(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != d.width * 4)
        png_error(d.png, "not RGBA after the transformations");
}

void readPixels(PngDecoding& d) {
    d.rgba.reset(new png_byte[d.width * d.height * 4]);
    d.rows.resize(d.height);
    for (std::size_t y = 0; y < d.height; ++y)
        d.rows[y] = d.rgba.get() + y * d.width * 4;
    png_read_image(d.png, d.rows.data());
}

// The only function that sets a jump point; it keeps nothing in its own frame.
bool decode(PngDecoding& d, ALLEGRO_FILE* file) {
    if (!d.png || !d.info)
        return false;
    png_set_error_fn(d.png, nullptr, leaveDecoding, ignoreWarning);
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_set_user_limits(d.png, pngSideLimit, pngSideLimit);
    png_set_read_fn(d.png, file, readBytes);
    readHeader(d);
    readPixels(d);
    return true;
}

png_byte premultiplied(png_byte channel, png_byte alpha) {
    return static_cast<png_byte>(unsigned(channel) * alpha / 255u);
}

void copyRow(const png_byte* from, std::uint8_t* to, std::size_t width, bool premultiply) {
    if (!premultiply) {
        std::memcpy(to, from, width * 4);
        return;
    }
    for (std::size_t x = 0; x < width * 4; x += 4) {
        const png_byte alpha = from[x + 3];
        to[x] = premultiplied(from[x], alpha);
        to[x + 1] = premultiplied(from[x + 1], alpha);
        to[x + 2] = premultiplied(from[x + 2], alpha);
        to[x + 3] = alpha;
    }
}

// Nothing here can jump: libpng is done before the bitmap exists.
ALLEGRO_BITMAP* makeBitmap(const PngDecoding& d, bool premultiply) {
    ALLEGRO_BITMAP* bitmap = al_create_bitmap(static_cast<int>(d.width), static_cast<int>(d.height));
    if (!bitmap)
        return nullptr;
    ALLEGRO_LOCKED_REGION* region =
        al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    if (!region) {
        al_destroy_bitmap(bitmap);
        return nullptr;
    }
    for (std::size_t y = 0; y < d.height; ++y)
        copyRow(d.rows[y], static_cast<std::uint8_t*>(region->data) + static_cast<std::ptrdiff_t>(y) * region->pitch,
                d.width, premultiply);
    al_unlock_bitmap(bitmap);
    return bitmap;
}

}  // namespace

ALLEGRO_BITMAP* loadPngFile(ALLEGRO_FILE* file, int flags) {
    PngDecoding decoding;
    if (!file || !decode(decoding, file))
        return nullptr;
    const bool premultiply = !((flags | al_get_new_bitmap_flags()) & ALLEGRO_NO_PREMULTIPLIED_ALPHA);
    return makeBitmap(decoding, premultiply);
}

ALLEGRO_BITMAP* loadPng(const char* filename, int flags) {
    ALLEGRO_FILE* file = al_fopen(filename, "rb");
    if (!file)
        return nullptr;
    ALLEGRO_BITMAP* bitmap = loadPngFile(file, flags);
    al_fclose(file);
    return bitmap;
}

bool usePngLoader() {
    return al_register_bitmap_loader(".png", loadPng) && al_register_bitmap_loader_f(".png", loadPngFile);
}
