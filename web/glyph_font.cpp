// Text from glyphs rendered at build time, drawn exactly as Allegro's TTF
// addon draws them: each glyph from one image, with the addon's offsets,
// advances and kerning (the game's font kerns "T" against the letters after
// it, so a plain bitmap font, which has no kerning, would not do), and with
// the same calls, so that every screen stays pixel-equal to the desktop's.
//
// Allegro makes its fonts through a table of operations that its font addon
// declares but does not install. The page's build compiles against the
// pinned Allegro's own declaration of it (tools/deps/build.sh installs that
// header), so that a change of that layout fails to compile; the desktop's
// tests of this file, against Debian's Allegro of the same version, which
// does not install it, use the copy in web/allegro_font_layout.h.
#define ALLEGRO_UNSTABLE
#include "web/glyph_font.h"

#include "assets/png_loader.h"

#include <allegro5/allegro.h>
#ifdef __EMSCRIPTEN__
#include <allegro5/internal/aintern_font.h>
#else
#include "web/allegro_font_layout.h"
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace {

struct Glyph {
    int x = 0;  // in the image
    int y = 0;
    int width = 0;
    int height = 0;
    int offsetX = 0;  // from the pen, and from the top of the line
    int offsetY = 0;
    int advance = 0;
};

struct GlyphFont {
    ALLEGRO_BITMAP* image = nullptr;
    int ascent = 0;
    int descent = 0;
    std::map<int, Glyph> glyphs;
    std::map<std::pair<int, int>, int> kerning;
};

const GlyphFont& glyphsOf(const ALLEGRO_FONT* f) { return *static_cast<const GlyphFont*>(f->data); }

const Glyph* findGlyph(const ALLEGRO_FONT* f, int codepoint) {
    const auto& glyphs = glyphsOf(f).glyphs;
    auto found = glyphs.find(codepoint);
    return found == glyphs.end() ? nullptr : &found->second;
}

int kerningOf(const ALLEGRO_FONT* f, int previous, int codepoint) {
    const auto& kerning = glyphsOf(f).kerning;
    auto found = kerning.find({previous, codepoint});
    return found == kerning.end() ? 0 : found->second;
}

int fontHeight(const ALLEGRO_FONT* f) { return f->height; }
int fontAscent(const ALLEGRO_FONT* f) { return glyphsOf(f).ascent; }
int fontDescent(const ALLEGRO_FONT* f) { return glyphsOf(f).descent; }

// As the TTF addon: its cache keeps two pixels around a glyph, and it counts
// one of them on each side.
int charLength(const ALLEGRO_FONT* f, int ch) {
    const Glyph* glyph = findGlyph(f, ch);
    return glyph && glyph->width > 0 ? glyph->width + 2 : -2;
}

// The TTF addon draws a glyph with one pixel of its cache's empty border
// around it: so does this.
int drawGlyph(const ALLEGRO_FONT* f, ALLEGRO_COLOR color, int previous, int ch, float x, float y) {
    const Glyph* glyph = findGlyph(f, ch);
    if (!glyph)
        return 0;
    const int kerning = previous == -1 ? 0 : kerningOf(f, previous, ch);
    if (glyph->width > 0 && glyph->height > 0)
        al_draw_tinted_bitmap_region(glyphsOf(f).image, color, float(glyph->x - 1), float(glyph->y - 1),
                                     float(glyph->width + 2), float(glyph->height + 2),
                                     x + float(glyph->offsetX + kerning - 1), y + float(glyph->offsetY - 1), 0);
    return kerning + glyph->advance;
}

int renderChar(const ALLEGRO_FONT* f, ALLEGRO_COLOR color, int ch, float x, float y) {
    return drawGlyph(f, color, -1, ch, x, y);
}

int render(const ALLEGRO_FONT* f, ALLEGRO_COLOR color, const ALLEGRO_USTR* text, float x, float y) {
    const bool held = al_is_bitmap_drawing_held();
    al_hold_bitmap_drawing(true);
    int pos = 0;
    int advance = 0;
    int previous = -1;
    for (int32_t ch; (ch = al_ustr_get_next(text, &pos)) >= 0; previous = ch)
        advance += drawGlyph(f, color, previous, ch, x + float(advance), y);
    al_hold_bitmap_drawing(held);
    return advance;
}

int getGlyphAdvance(const ALLEGRO_FONT* f, int codepoint1, int codepoint2) {
    if (codepoint1 == ALLEGRO_NO_KERNING)
        return 0;
    const Glyph* glyph = findGlyph(f, codepoint1);
    const int kerning = codepoint2 == ALLEGRO_NO_KERNING ? 0 : kerningOf(f, codepoint1, codepoint2);
    return (glyph ? glyph->advance : 0) + kerning;
}

int textLength(const ALLEGRO_FONT* f, const ALLEGRO_USTR* text) {
    int pos = 0;
    int length = 0;
    int32_t next = al_ustr_get_next(text, &pos);
    while (next >= 0) {
        const int32_t ch = next;
        next = al_ustr_get_next(text, &pos);
        length += getGlyphAdvance(f, ch, next < 0 ? ALLEGRO_NO_KERNING : next);
    }
    return length;
}

bool getGlyphDimensions(const ALLEGRO_FONT* f, int codepoint, int* bbx, int* bby, int* bbw, int* bbh) {
    const Glyph* glyph = findGlyph(f, codepoint);
    if (!glyph)
        return false;
    // The TTF addon reports a glyph with nothing to draw (a space) as 4
    // pixels less than nothing: its cache's border, never added.
    const bool drawn = glyph->width > 0 && glyph->height > 0;
    *bbx = glyph->offsetX;
    *bby = glyph->offsetY;
    *bbw = drawn ? glyph->width : -4;
    *bbh = drawn ? glyph->height : -4;
    return true;
}

void getTextDimensions(const ALLEGRO_FONT* f, const ALLEGRO_USTR* text, int* bbx, int* bby, int* bbw, int* bbh) {
    int pos = 0;
    int x = 0;
    int top = f->height;
    int bottom = 0;
    bool first = true;
    *bbx = 0;
    int32_t next = al_ustr_get_next(text, &pos);
    while (next >= 0) {
        const int32_t ch = next;
        next = al_ustr_get_next(text, &pos);
        int gx = 0, gy = 0, gw = 0, gh = 0;
        if (!getGlyphDimensions(f, ch, &gx, &gy, &gw, &gh))
            continue;
        x += next < 0 ? gx + gw : getGlyphAdvance(f, ch, next);
        top = std::min(top, gy);
        bottom = std::max(bottom, gy + gh);
        if (first)
            *bbx = gx;
        first = false;
    }
    *bby = top;
    *bbw = x - *bbx;
    *bbh = bottom - top;
}

int getFontRanges(ALLEGRO_FONT* f, int rangesCount, int* ranges) {
    int count = 0;
    int last = -2;
    for (const auto& entry : glyphsOf(f).glyphs) {
        if (entry.first != last + 1) {
            if (count < rangesCount)
                ranges[count * 2] = entry.first;
            ++count;
        }
        if (count - 1 < rangesCount)
            ranges[(count - 1) * 2 + 1] = entry.first;
        last = entry.first;
    }
    return count;
}

bool getGlyph(const ALLEGRO_FONT* f, int prevCodepoint, int codepoint, ALLEGRO_GLYPH* out) {
    const Glyph* glyph = findGlyph(f, codepoint);
    if (!glyph)
        return false;
    const int kerning = prevCodepoint == -1 ? 0 : kerningOf(f, prevCodepoint, codepoint);
    const bool drawn = glyph->width > 0 && glyph->height > 0;
    out->bitmap = drawn ? glyphsOf(f).image : nullptr;
    out->x = glyph->x;
    out->y = glyph->y;
    out->w = glyph->width;
    out->h = glyph->height;
    out->kerning = kerning;
    out->offset_x = glyph->offsetX;
    out->offset_y = glyph->offsetY;
    out->advance = kerning + glyph->advance;
    return true;
}

void destroy(ALLEGRO_FONT* f) {
    auto* glyphs = static_cast<GlyphFont*>(f->data);
    al_destroy_bitmap(glyphs->image);
    delete glyphs;
    delete f;
}

ALLEGRO_FONT_VTABLE operations = {
    fontHeight,        fontAscent,    fontDescent, charLength,         textLength,      renderChar, render, destroy,
    getTextDimensions, getFontRanges, getGlyphDimensions, getGlyphAdvance, getGlyph,
};

// The metrics' words and whole numbers in turn, as a text stream would
// read them, without a stream: the page's program is smaller without the
// standard library's streams and locales.
class MetricsText {
public:
    explicit MetricsText(const std::string& text) : at(text.data()), end(text.data() + text.size()) {}

    bool word(std::string& found) {
        skipSpace();
        const char* start = at;
        while (at < end && !isSpace(*at))
            ++at;
        found.assign(start, at);
        return at > start;
    }

    // Sets failed where no whole number in int's range comes next.
    MetricsText& operator>>(int& value) {
        skipSpace();
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || (next < end && !isSpace(*next)))
            failed = true;
        at = next;
        return *this;
    }

    bool failed = false;

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    void skipSpace() {
        while (at < end && isSpace(*at))
            ++at;
    }
    const char* at;
    const char* end;
};

bool parseMetrics(const std::string& text, int size, ALLEGRO_FONT& f, GlyphFont& glyphs) {
    MetricsText lines(text);
    std::string word;
    int sizeFound = 0;
    while (lines.word(word)) {
        if (word == "size") {
            lines >> sizeFound;
        } else if (word == "height") {
            lines >> f.height;
        } else if (word == "ascent") {
            lines >> glyphs.ascent;
        } else if (word == "descent") {
            lines >> glyphs.descent;
        } else if (word == "glyph") {
            int codepoint = 0;
            Glyph g;
            lines >> codepoint >> g.x >> g.y >> g.width >> g.height >> g.offsetX >> g.offsetY >> g.advance;
            glyphs.glyphs[codepoint] = g;
        } else if (word == "kerning") {
            int first = 0, second = 0, kerning = 0;
            lines >> first >> second >> kerning;
            glyphs.kerning[{first, second}] = kerning;
        } else {
            return false;
        }
        if (lines.failed)
            return false;
    }
    return sizeFound == size && f.height > 0 && !glyphs.glyphs.empty();
}

// Every glyph lies inside the image.
bool fits(const GlyphFont& glyphs) {
    const int width = al_get_bitmap_width(glyphs.image);
    const int height = al_get_bitmap_height(glyphs.image);
    for (const auto& entry : glyphs.glyphs) {
        const Glyph& g = entry.second;
        if (g.width < 0 || g.height < 0 || g.x < 1 || g.y < 1 || g.x + g.width + 1 > width ||
            g.y + g.height + 1 > height)
            return false;
    }
    return true;
}


// The glyphs' image is a few kilobytes; a file far larger is no such image.
constexpr std::uint64_t glyphFileLimit = std::uint64_t(1) << 20;

}  // namespace

ALLEGRO_FONT* loadGlyphFont(const char* filename, int size, int flags) {
    ALLEGRO_FILE* file = al_fopen(glyphFileOf(filename).c_str(), "rb");
    if (!file)
        return nullptr;
    auto* f = new ALLEGRO_FONT{nullptr, 0, nullptr, &operations, nullptr};
    auto* glyphs = new GlyphFont;
    f->data = glyphs;
    std::string metrics;
    const std::int64_t length = al_fsize(file);
    if (length >= 0 && std::uint64_t(length) <= glyphFileLimit) {
        glyphs->image = loadPngFileWithText(file, flags, "glyphs", metrics);
        if (glyphs->image && !parseMetrics(metrics, size, *f, *glyphs)) {
            al_destroy_bitmap(glyphs->image);
            glyphs->image = nullptr;
        }
    }
    al_fclose(file);
    if (!glyphs->image || !fits(*glyphs)) {
        destroy(f);
        return nullptr;
    }
    return f;
}
