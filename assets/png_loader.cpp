#include "assets/png_loader.h"

#include <allegro5/allegro_image.h>
#include <png.h>

#include <cstddef>
#include <cstring>

namespace {

// Everything a decoding holds lives here, owned by the caller of the
// function that sets the jump point: libpng leaves its errors by longjmp,
// and only what sits outside that function's own frame is sure to be intact
// afterwards. The destructor then unlocks and destroys a bitmap that a
// damaged file left half written.
struct PngDecoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ALLEGRO_BITMAP* bitmap = nullptr;
    ALLEGRO_LOCKED_REGION* region = nullptr;
    // The text chunk asked for, if any, and where its text goes.
    const char* keyword = nullptr;
    std::string* text = nullptr;

    PngDecoding() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngDecoding() {
        if (region)
            al_unlock_bitmap(bitmap);
        if (bitmap)
            al_destroy_bitmap(bitmap);
        png_destroy_read_struct(&png, &info, nullptr);
    }
    PngDecoding(const PngDecoding&) = delete;
    PngDecoding& operator=(const PngDecoding&) = delete;

    // The finished bitmap, unlocked, now the caller's.
    ALLEGRO_BITMAP* release() {
        al_unlock_bitmap(bitmap);
        region = nullptr;
        ALLEGRO_BITMAP* finished = bitmap;
        bitmap = nullptr;
        return finished;
    }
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

png_byte premultiplied(png_byte channel, png_byte alpha) {
    return static_cast<png_byte>(unsigned(channel) * alpha / 255u);
}

// Runs on each row in libpng's own row buffer, after its other
// transformations and before the row is handed over, so the bitmap is only
// ever written. Opaque pixels, most of them, stay as they are.
void premultiplyRow(png_structp, png_row_infop row, png_bytep pixels) {
    for (png_size_t x = 0; x < row->rowbytes; x += 4) {
        const png_byte alpha = pixels[x + 3];
        if (alpha == 255)
            continue;
        pixels[x] = premultiplied(pixels[x], alpha);
        pixels[x + 1] = premultiplied(pixels[x + 1], alpha);
        pixels[x + 2] = premultiplied(pixels[x + 2], alpha);
    }
}

// Any libpng type and depth comes out as 8-bit RGBA, opaque where the file
// has no alpha. The number of passes: 7 for an interlaced file, else 1.
int askForRgba(png_structp png, bool premultiply) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    if (premultiply)
        png_set_read_user_transform_fn(png, premultiplyRow);
    return png_set_interlace_handling(png);
}

void keepText(PngDecoding& d) {
    png_textp chunks = nullptr;
    const int count = png_get_text(d.png, d.info, &chunks, nullptr);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(chunks[i].key, d.keyword) == 0) {
            d.text->assign(chunks[i].text, chunks[i].text_length);
            return;
        }
}

// Only a header that was read completely and makes sense gets a bitmap.
bool makeBitmap(PngDecoding& d, int passes) {
    const png_uint_32 width = png_get_image_width(d.png, d.info);
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != png_size_t(width) * 4)
        png_error(d.png, "not RGBA after the transformations");
    d.bitmap = al_create_bitmap(static_cast<int>(width), static_cast<int>(height));
    if (!d.bitmap)
        return false;
    // Interlaced rows are put together over several passes, from what the
    // earlier ones left in the bitmap.
    d.region = al_lock_bitmap(d.bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE,
                              passes > 1 ? ALLEGRO_LOCK_READWRITE : ALLEGRO_LOCK_WRITEONLY);
    return d.region != nullptr;
}

void readRows(PngDecoding& d, int passes) {
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    auto* first = static_cast<png_bytep>(d.region->data);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(d.png, first + static_cast<std::ptrdiff_t>(y) * d.region->pitch, nullptr);
}

// The only function that sets a jump point; it keeps nothing in its own frame.
bool decode(PngDecoding& d, ALLEGRO_FILE* file, bool premultiply) {
    if (!d.png || !d.info)
        return false;
    png_set_error_fn(d.png, nullptr, leaveDecoding, ignoreWarning);
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_set_user_limits(d.png, pngSideLimit, pngSideLimit);
    // libpng excuses some faults of a file as benign and reads on, among
    // them a chunk that claims more bytes than any picture's chunk needs:
    // it would first take that much memory, gigabytes for a few damaged
    // bytes. A picture that needs excusing is a damaged one.
    png_set_benign_errors(d.png, 0);
#ifdef PNG_IGNORE_ADLER32
    // The checksum of each chunk already covers every byte of the compressed
    // pixels, and stays checked; zlib's own sum over the same bytes would
    // only cost time.
    png_set_option(d.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_read_fn(d.png, file, readBytes);
    png_read_info(d.png, d.info);
    if (d.keyword)
        keepText(d);
    const int passes = askForRgba(d.png, premultiply);
    png_read_update_info(d.png, d.info);
    if (!makeBitmap(d, passes))
        return false;
    readRows(d, passes);
    return true;
}

ALLEGRO_BITMAP* load(ALLEGRO_FILE* file, int flags, const char* keyword, std::string* text) {
    PngDecoding decoding;
    decoding.keyword = keyword;
    decoding.text = text;
    const bool premultiply = !((flags | al_get_new_bitmap_flags()) & ALLEGRO_NO_PREMULTIPLIED_ALPHA);
    if (!file || !decode(decoding, file, premultiply))
        return nullptr;
    return decoding.release();
}

}  // namespace

ALLEGRO_BITMAP* loadPngFile(ALLEGRO_FILE* file, int flags) { return load(file, flags, nullptr, nullptr); }

ALLEGRO_BITMAP* loadPngFileWithText(ALLEGRO_FILE* file, int flags, const char* keyword, std::string& text) {
    text.clear();
    return load(file, flags, keyword, &text);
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
