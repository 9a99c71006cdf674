// The game's PNG reader against the image addon's own: the same pixels from
// every image of the real archive, and a failed load, with nothing left
// allocated, for every kind of damaged file.

#include "assets/png_loader.h"
#include "support/archive_damage.h"

#include <gtest/gtest.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_physfs.h>
#include <physfs.h>
#include <png.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every test starts with memory bitmaps and Allegro's standard file interface, and leaves the same
// state behind. Both are Allegro settings that outlive a single test, so a test may change them
// without passing the change on.
class PngReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_image_addon());
        // Memory bitmaps need no display, so the readers can run without a window.
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        al_set_standard_file_interface();
    }
    void TearDown() override {
        // Runs even when an ASSERT left the test early, so a test that switched to PhysicsFS
        // cannot make the next one look for its disk paths in the archive.
        al_set_standard_file_interface();
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
};

// Copies a bitmap out as packed R, G, B, A bytes, top row first, whatever format it is stored in.
// That makes byte 4 * (y * width + x) the red of a pixel in any two results. A failed lock gives
// an empty vector.
std::vector<std::uint8_t> pixelsOf(ALLEGRO_BITMAP* bitmap) {
    const int width = al_get_bitmap_width(bitmap);
    const int height = al_get_bitmap_height(bitmap);
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    ALLEGRO_LOCKED_REGION* region = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    if (!region)
        return {};
    const std::size_t rowBytes = std::size_t(width) * 4;
    // Rows are copied one at a time because the pitch may exceed the row's own bytes, and is
    // negative when the region is stored bottom-up; the offset is therefore signed.
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[std::size_t(y) * rowBytes],
                    static_cast<const char*>(region->data) + std::ptrdiff_t(y) * region->pitch, rowBytes);
    al_unlock_bitmap(bitmap);
    return pixels;
}

// The images of the data folder, as paths inside the archive.
std::vector<std::string> archiveImages() {
    std::vector<std::string> images;
    const fs::path data = MORVADEL_DATA_DIR;
    // Paths are taken relative to the data folder and with forward slashes, such as
    // images/system/soundOn.png, which is how PhysicsFS names a file in an archive mounted at the
    // root.
    for (const auto& entry : fs::recursive_directory_iterator(data / "images"))
        if (entry.path().extension() == ".png")
            images.push_back(fs::relative(entry.path(), data).generic_string());
    return images;
}

// Both readers on every image of the archive the game reads, with alpha
// premultiplied as by default and left straight when the flags say so.
TEST_F(PngReader, GivesTheAddonsPixelsForEveryImageOfTheArchive) {
    // PHYSFS_init fails when the library is already running, which is accepted here; the mount
    // below needs it running either way.
    ASSERT_TRUE(PHYSFS_init(nullptr) || PHYSFS_isInit());
    ASSERT_TRUE(PHYSFS_mount(MORVADEL_BUILD_DIR "/data.dat", "/", 1));
    // From here both readers open their paths inside the archive. archiveImages still lists the
    // disk, since std::filesystem does not go through Allegro.
    al_set_physfs_file_interface();
    const std::vector<std::string> images = archiveImages();
    // Fixes the count so that an empty folder cannot let the loop pass without comparing anything;
    // adding or removing an image means changing this number.
    ASSERT_EQ(images.size(), 26u);
    for (int flags : {0, int(ALLEGRO_NO_PREMULTIPLIED_ALPHA)}) {
        for (const std::string& path : images) {
            SCOPED_TRACE(path + (flags ? ", straight alpha" : ", premultiplied"));
            // This is the addon's reader only while usePngLoader() has not run in the process;
            // after that, both calls would lead to the same reader.
            ALLEGRO_BITMAP* theirs = al_load_bitmap_flags(path.c_str(), flags);
            ALLEGRO_BITMAP* ours = loadPng(path.c_str(), flags);
            ASSERT_NE(theirs, nullptr);
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(al_get_bitmap_width(ours), al_get_bitmap_width(theirs));
            EXPECT_EQ(al_get_bitmap_height(ours), al_get_bitmap_height(theirs));
            EXPECT_EQ(al_get_bitmap_format(ours), al_get_bitmap_format(theirs));
            EXPECT_EQ(al_get_bitmap_flags(ours), al_get_bitmap_flags(theirs));
            const std::vector<std::uint8_t> expected = pixelsOf(theirs);
            // Two failed locks would give two empty vectors that compare equal, so the expected
            // pixels must exist first.
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(pixelsOf(ours) == expected) << "the pixels differ";
            al_destroy_bitmap(ours);
            al_destroy_bitmap(theirs);
        }
    }
    PHYSFS_unmount(MORVADEL_BUILD_DIR "/data.dat");
}

// The premultiplication is visible at all: some image has translucent pixels
// whose colour it changes.
TEST_F(PngReader, PremultipliesOnlyWhenTheFlagsAllowIt) {
    const std::string path = std::string(MORVADEL_DATA_DIR) + "/images/system/soundOn.png";
    ALLEGRO_BITMAP* premultiplied = loadPng(path.c_str(), 0);
    ALLEGRO_BITMAP* straight = loadPng(path.c_str(), ALLEGRO_NO_PREMULTIPLIED_ALPHA);
    ASSERT_NE(premultiplied, nullptr);
    ASSERT_NE(straight, nullptr);
    const std::vector<std::uint8_t> a = pixelsOf(premultiplied);
    const std::vector<std::uint8_t> b = pixelsOf(straight);
    ASSERT_EQ(a.size(), b.size());
    int changed = 0;
    // Steps pixel by pixel. Alpha must be the same in both, and each premultiplied colour is the
    // straight one times alpha over 255, rounded down: 200 at alpha 128 is 25600 / 255, so 100.
    for (std::size_t i = 0; i < a.size(); i += 4) {
        EXPECT_EQ(a[i + 3], b[i + 3]);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(a[i + c], b[i + c] * b[i + 3] / 255) << "pixel " << i / 4;
        changed += std::memcmp(&a[i], &b[i], 3) != 0;
    }
    // An opaque image satisfies the formula even when nothing is multiplied, so at least one
    // pixel's colour has to differ.
    EXPECT_GT(changed, 0);
    al_destroy_bitmap(premultiplied);
    al_destroy_bitmap(straight);
}

// The kernel's high-water mark of this process's resident memory. It does not fall when memory is
// freed, so the difference between two readings shows only growth beyond the earlier peak. Gives
// -1 when the line is absent.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// One way to spoil a file: damage takes the bytes of a good PNG and returns the broken ones.
struct Damaged {
    // Also the suffix of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<std::string(std::string)> damage;
};

// Lets GoogleTest print a case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Damaged& d) { return os << d.name; }

// Files written for the case into a folder of their own.
class PngInTempDir : public PngReader {
protected:
    void SetUp() override {
        PngReader::SetUp();
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/morvadel-png.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // The overload taking an error code reports a failed removal there instead of throwing out
        // of TearDown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        PngReader::TearDown();
    }
    fs::path dir;
};

// The kinds of PNG file the archive does not hold but a new image might be:
// every colour type, depths below and above 8 bits, palettes with
// transparency, and interlacing, whose rows arrive over seven passes.
struct PngKind {
    const char* name;
    int colourType;
    // Bits per sample, not per pixel: an RGBA pixel at depth 16 takes eight bytes.
    int bitDepth;
    int interlace;
};

std::ostream& operator<<(std::ostream& os, const PngKind& k) { return os << k.name; }

// A test pattern in which every channel and the alpha run through many
// values, opaque and fully transparent included.
png_byte channelAt(int channel, png_uint_32 x, png_uint_32 y) {
    // The casts keep the low eight bits, so the values wrap: channel 0 at x 40, y 3 is 283, stored
    // as 27.
    switch (channel) {
    case 0: return png_byte(x * 7 + y);
    case 1: return png_byte(y * 5 + 40);
    case 2: return png_byte(x * y);
    // Columns 0 to 2, 9 to 11 and so on are opaque; the others run through x * 11 + y * 3, which
    // at x 23, y 1 is 256 and wraps to 0, fully transparent.
    default: return png_byte((x / 3) % 3 == 0 ? 255 : x * 11 + y * 3);
    }
}

// Handles whole-byte samples only; the caller packs 4-bit ones itself. Writing the byte twice
// turns 0x80 into 0x8080, whose high byte is still the 8-bit value, and makes the byte order
// irrelevant.
void appendSample(std::string& row, unsigned value, int bitDepth) {
    if (bitDepth == 16) {
        row += char(value);  // 8-bit value v as 16-bit v * 257
        row += char(value);
    } else {
        row += char(value);
    }
}

// libpng hands over the file in successive pieces, and the pointer given to png_set_write_fn comes
// back here as the string they are appended to.
void toMemory(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The pattern written as that kind of file by libpng's own writer, with no
// gamma chunk (the addon's reader would apply one, this reader does not).
std::string patternPng(const PngKind& kind, png_uint_32 width, png_uint_32 height) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Any later libpng error jumps back to this line and takes the same exit as a failed creation.
    // setjmp is reached only once both structs exist. The caller recognises failure by the empty
    // result.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, toMemory, nullptr);
    png_set_IHDR(png, info, width, height, kind.bitDepth, kind.colourType, kind.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
        // Entry i: its own colour, and alpha i.
        std::vector<png_color> palette(256);
        std::vector<png_byte> alpha(256);
        for (unsigned i = 0; i < 256; ++i) {
            // Entry 100, for example, is 100, 155, 44 (300 wrapped) with alpha 100. The palette
            // and its alpha must be set before png_write_info, which writes them ahead of the
            // pixels.
            palette[i] = {png_byte(i), png_byte(255 - i), png_byte(i * 3)};
            alpha[i] = png_byte(i);
        }
        png_set_PLTE(png, info, palette.data(), 256);
        png_set_tRNS(png, info, alpha.data(), 256, nullptr);
    }
    std::vector<std::string> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        std::string& row = rows[y];
        unsigned pending = 0;
        for (png_uint_32 x = 0; x < width; ++x) {
            switch (kind.colourType) {
            case PNG_COLOR_TYPE_PALETTE:
                row += char(x * 3 + y);
                break;
            case PNG_COLOR_TYPE_GRAY:
                if (kind.bitDepth == 4) {
                    // Keeps the top four bits of the sample; the left pixel of each pair ends up
                    // in the high half of the byte.
                    pending = pending << 4 | (channelAt(0, x, y) >> 4);
                    // A byte is complete at every odd x. In a row of odd width the last sample
                    // stands alone and moves to the high half: at width 45, x 44 of row 0 is 52,
                    // or 0x34, so the final byte is 0x30.
                    if (x % 2 == 1 || x + 1 == width) {
                        row += char(x % 2 == 1 ? pending : pending << 4);
                        pending = 0;
                    }
                } else {
                    appendSample(row, channelAt(0, x, y), kind.bitDepth);
                }
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                appendSample(row, channelAt(0, x, y), kind.bitDepth);
                appendSample(row, channelAt(3, x, y), kind.bitDepth);
                break;
            default:
                for (int c = 0; c < (kind.colourType == PNG_COLOR_TYPE_RGB ? 3 : 4); ++c)
                    appendSample(row, channelAt(c, x, y), kind.bitDepth);
            }
        }
    }
    // The pointers lead into the strings of rows, which must not change from here until the image
    // is written.
    std::vector<png_bytep> pointers(height);
    for (png_uint_32 y = 0; y < height; ++y)
        pointers[y] = reinterpret_cast<png_bytep>(rows[y].data());
    png_write_info(png, info);
    // Takes full rows for every kind; for an interlaced file libpng itself goes over them seven
    // times.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

class PngKinds : public PngInTempDir, public ::testing::WithParamInterface<PngKind> {};

TEST_P(PngKinds, GiveTheAddonsPixels) {
    const fs::path path = dir / "kind.png";
    // With odd sides, a Grey4 row ends in a half-filled byte, and the eight-pixel blocks of
    // interlacing are cut off at the right and bottom edges.
    const std::string bytes = patternPng(GetParam(), 45, 23);
    ASSERT_FALSE(bytes.empty());
    writeBytes(path, bytes);
    for (int flags : {0, int(ALLEGRO_NO_PREMULTIPLIED_ALPHA)}) {
        SCOPED_TRACE(flags ? "straight alpha" : "premultiplied");
        ALLEGRO_BITMAP* theirs = al_load_bitmap_flags(path.string().c_str(), flags);
        ALLEGRO_BITMAP* ours = loadPng(path.string().c_str(), flags);
        ASSERT_NE(theirs, nullptr);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(al_get_bitmap_width(ours), 45);
        EXPECT_EQ(al_get_bitmap_height(ours), 23);
        const std::vector<std::uint8_t> expected = pixelsOf(theirs);
        const std::vector<std::uint8_t> actual = pixelsOf(ours);
        ASSERT_EQ(actual.size(), expected.size());
        std::size_t firstDifference = 0;
        // Stops at the first differing byte, or at the size when all agree. Dividing by 4 gives
        // the pixel: byte 725 is pixel 181, which at width 45 is row 4, column 1. The size check
        // above keeps the index within both vectors.
        while (firstDifference < actual.size() && actual[firstDifference] == expected[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, actual.size()) << "the pixels differ first at pixel " << firstDifference / 4;
        al_destroy_bitmap(ours);
        al_destroy_bitmap(theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngKinds,
    ::testing::Values(PngKind{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE},
                      PngKind{"Rgba8Interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7},
                      PngKind{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_NONE},
                      PngKind{"Rgb8", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE},
                      PngKind{"Rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7},
                      PngKind{"Grey4", PNG_COLOR_TYPE_GRAY, 4, PNG_INTERLACE_NONE},
                      PngKind{"Grey8", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE},
                      PngKind{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE},
                      PngKind{"GreyAlpha16Interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, PNG_INTERLACE_ADAM7},
                      PngKind{"PaletteWithAlpha", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE},
                      PngKind{"PaletteWithAlphaInterlaced", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_ADAM7}),
    [](const ::testing::TestParamInfo<PngKind>& c) { return std::string(c.param.name); });

class DamagedPng : public PngInTempDir, public ::testing::WithParamInterface<Damaged> {};

// Refused by name and from an open file alike, without touching the peak
// memory; a leak of anything libpng or the reader took would fail the
// sanitizer build's leak check at exit.
TEST_P(DamagedPng, IsRefusedWithNothingLeftBehind) {
    for (const char* image : {"images/system/aboutInfo.png", "images/system/soundOn.png"}) {
        SCOPED_TRACE(image);
        const fs::path path = dir / "damaged.png";
        const std::string original = readBytes(fs::path(MORVADEL_DATA_DIR) / image);
        const std::string broken = GetParam().damage(original);
        // Damage that changed nothing would leave a good file, and the refusals below would then
        // be tested on the wrong input.
        ASSERT_NE(broken, original);
        writeBytes(path, broken);
        // Read after the file has been prepared, so the test's own copies already count towards
        // the peak.
        const long peakBefore = peakResidentKb();
        EXPECT_EQ(loadPng(path.string().c_str(), 0), nullptr);
        ALLEGRO_FILE* file = al_fopen(path.string().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(loadPngFile(file, 0), nullptr);
        // The file still belongs to the test after a refused load, so loadPngFile must not close
        // it when it fails.
        al_fclose(file);
        // The limit is 16 MB for both attempts together. Only touched pages count as resident, so
        // this catches memory actually filled on the word of a damaged header.
        EXPECT_LT(peakResidentKb() - peakBefore, 16 * 1024) << "kB of peak memory taken";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedPng,
    ::testing::Values(Damaged{"BitsFlippedInPixels", pngFlippedInPixels},
                      Damaged{"BytesZeroedInPixels", pngZeroedInPixels},
                      Damaged{"CutShortInPixels", pngCutInPixels},
                      Damaged{"CutShortInHeader", pngCutInHeader},
                      Damaged{"ZeroLength", [](std::string) { return std::string(); }},
                      Damaged{"NotAPng", [](std::string) { return std::string("plain text, not a picture\n"); }},
                      Damaged{"AbsurdSize", pngWithAbsurdSize}),
    [](const ::testing::TestParamInfo<Damaged>& c) { return std::string(c.param.name); });

TEST_F(PngReader, MissingFileAndNoFileAreRefused) {
    EXPECT_EQ(loadPng("/nonexistent/morvadel.png", 0), nullptr);
    EXPECT_EQ(loadPngFile(nullptr, 0), nullptr);
}

// A plain grey PNG of that size, made by libpng's own writer.
std::string encodedPng(png_uint_32 width, png_uint_32 height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    const std::vector<png_byte> pixels(std::size_t(width) * height * 4, 0x80);
    png_alloc_size_t size = 0;
    // With no buffer, this call only works out the size needed; the second one writes. The row
    // stride of 0 means the rows are packed without gaps.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    // libpng has put the number of bytes actually written into size.
    bytes.resize(size);
    return bytes;
}

class SizeLimit : public PngInTempDir {
protected:
    // True only when the bitmap loads with exactly the sides asked for, so a clipped or scaled
    // picture counts as a failure. Which reader answers depends on whether usePngLoader() has run.
    bool loads(png_uint_32 width, png_uint_32 height) {
        const fs::path path = dir / "sized.png";
        writeBytes(path, encodedPng(width, height));
        ALLEGRO_BITMAP* bitmap = al_load_bitmap(path.string().c_str());
        if (!bitmap)
            return false;
        const bool right = al_get_bitmap_width(bitmap) == int(width) && al_get_bitmap_height(bitmap) == int(height);
        al_destroy_bitmap(bitmap);
        return right;
    }
};

// After registration al_load_bitmap leads to this reader: its limit on the
// sides holds, which the addon's reader does not have.
TEST_F(SizeLimit, RegisteredReaderServesAlLoadBitmapUpToTheLimit) {
    // Has to come before the registration: it shows that such a file is loadable, so the refusal
    // of the same size further down comes from this reader's limit.
    EXPECT_TRUE(loads(pngSideLimit + 1, 1)) << "the addon's reader takes any width";
    ASSERT_TRUE(usePngLoader());
    // Each side is tried at the limit and one past it, with the other side at 1 to keep the
    // pictures small.
    EXPECT_TRUE(loads(pngSideLimit, 1));
    EXPECT_TRUE(loads(1, pngSideLimit));
    EXPECT_FALSE(loads(pngSideLimit + 1, 1));
    EXPECT_FALSE(loads(1, pngSideLimit + 1));
}

}  // namespace
