/*
 * Cuts pixels into glyphs, names each by its nearest reference shape, and turns the resulting text
 * into numbers. The constructor has ImageMagick draw the known characters and keeps one shape for
 * each; read() sends screen pixels through the same glyphBoxes() and shapeOf(), so both sides
 * compare directly whatever their pixel size. The parsers refuse text with anything unexpected in
 * it, so a '?' from read() ends as no value.
 */
#include "player/text_reader.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// A run of inked columns and the rows its ink spans.
std::vector<Rect> glyphBoxes(const Image& image, const Rect& box, const InkTest& ink) {
    // Clipped to the image, so a box may hang over an edge; x1 and y1 are exclusive, and a box
    // wholly outside yields no glyphs.
    const int x0 = std::max(box.x, 0), x1 = std::min(box.x + box.w, image.width());
    const int y0 = std::max(box.y, 0), y1 = std::min(box.y + box.h, image.height());
    auto inkedColumn = [&](int x) {
        for (int y = y0; y < y1; ++y)
            if (ink(image.at(x, y)))
                return true;
        return false;
    };
    std::vector<Rect> boxes;
    for (int x = x0; x < x1;) {
        if (!inkedColumn(x)) {
            ++x;
            continue;
        }
        // A glyph ends at the first column without ink. The colon's two dots share columns and
        // stay one box; two characters that touch would also come out as one.
        const int left = x;
        while (x < x1 && inkedColumn(x))
            ++x;
        int top = y1, bottom = -1, inked = 0;
        for (int y = y0; y < y1; ++y)
            for (int cx = left; cx < x; ++cx)
                if (ink(image.at(cx, y))) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    ++inked;
                }
        if (inked >= 6)  // a stray pixel of the art is no glyph
            boxes.push_back({left, top, x - left, bottom - top + 1});
    }
    return boxes;
}

// Tests 4 x 4 points in each grid cell and stores the inked share, so 4 hits of 16 give 0.25. The
// points are fractions of the box, which takes the glyph's size out of the result; in small glyphs
// several points fall on one pixel.
DigitReader::Glyph shapeOf(const Image& image, const Rect& r, const InkTest& ink) {
    DigitReader::Glyph g;
    g.ratio = float(r.w) / float(r.h);
    g.coverage.resize(DigitReader::gridW * DigitReader::gridH);
    constexpr int samples = 4;
    for (int gy = 0; gy < DigitReader::gridH; ++gy)
        for (int gx = 0; gx < DigitReader::gridW; ++gx) {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const float fx = (float(gx) + (float(sx) + 0.5f) / samples) / DigitReader::gridW;
                    const float fy = (float(gy) + (float(sy) + 0.5f) / samples) / DigitReader::gridH;
                    const int px = r.x + std::min(r.w - 1, int(fx * float(r.w)));
                    const int py = r.y + std::min(r.h - 1, int(fy * float(r.h)));
                    hits += ink(image.at(px, py)) ? 1 : 0;
                }
            g.coverage[std::size_t(gy * DigitReader::gridW + gx)] = float(hits) / (samples * samples);
        }
    return g;
}

// Mean cell difference, 0 to 1, plus a penalty for differing proportions, which the stretched grid
// cannot show. The logarithm charges twice as wide and half as wide alike: 0.3 * ln 2, about 0.21.
float distance(const DigitReader::Glyph& a, const DigitReader::Glyph& b) {
    float sum = 0;
    for (std::size_t i = 0; i < a.coverage.size(); ++i)
        sum += std::abs(a.coverage[i] - b.coverage[i]);
    return sum / float(a.coverage.size()) + 0.3f * std::abs(std::log(a.ratio / b.ratio));
}

// A binary PPM (P6, 8 bit) from a command's standard output.
Image readPpm(const std::string& command) {
    std::string data;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            data.append(buffer, n);
        pclose(pipe);
    }
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        const std::size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        return data.substr(start, pos - start);
    };
    // A command that gave no output ends here too, with an empty token.
    if (token() != "P6")
        return {};
    const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str()), max = std::atoi(token().c_str());
    // Exactly one whitespace byte separates the header from the pixels; skipping more could
    // swallow pixel bytes that happen to equal a space.
    ++pos;
    if (w <= 0 || h <= 0 || max != 255 || data.size() < pos + std::size_t(w) * std::size_t(h) * 3)
        return {};
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, pos += 3)
            image.at(x, y) = {std::uint8_t(data[pos]), std::uint8_t(data[pos + 1]), std::uint8_t(data[pos + 2])};
    return image;
}

// Beyond this a glyph is like none of the references.
constexpr float unlike = 0.25f;

}  // namespace

DigitReader::DigitReader(const std::string& fontFile) {
    static const std::string alphabet = "0123456789:";
    std::string spaced;
    // The two spaces leave blank columns between neighbours, which glyphBoxes() needs to tell them
    // apart.
    for (char c : alphabet)
        spaced += std::string(1, c) + "  ";
    const Image sheet = readPpm("convert -size 1000x140 xc:white -font '" + fontFile
                                + "' -pointsize 72 -fill black -draw \"text 20,100 '" + spaced
                                + "'\" -depth 8 ppm:- 2>/dev/null");
    if (sheet.empty()) {
        problem = "ImageMagick's convert did not render the font " + fontFile;
        return;
    }
    const InkTest dark = [](const Rgba& p) { return p.r < 128; };
    const std::vector<Rect> boxes = glyphBoxes(sheet, {0, 0, sheet.width(), sheet.height()}, dark);
    // Boxes are paired with the alphabet by position, so one split or merged glyph would shift the
    // labels after it; any count but 11 is refused.
    if (boxes.size() != alphabet.size()) {
        problem = "the font's digits came out as " + std::to_string(boxes.size()) + " glyphs";
        return;
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        references.emplace_back(alphabet[i], shapeOf(sheet, boxes[i], dark));
}

std::string DigitReader::read(const Image& screen, const Rect& box, const InkTest& ink) const {
    std::string text;
    for (const Rect& r : glyphBoxes(screen, box, ink)) {
        const Glyph g = shapeOf(screen, r, ink);
        char best = '?';
        // Starting at the limit means a reference wins only when closer than 0.25. Without
        // references, after a failed constructor, each glyph reads '?'.
        float nearest = unlike;
        for (const auto& [c, reference] : references) {
            const float d = distance(g, reference);
            if (d < nearest) {
                nearest = d;
                best = c;
            }
        }
        text += best;
    }
    return text;
}

std::optional<int> parseCount(const std::string& text) {
    // Six digits at most keep stoi() within int. Leading zeros pass, so "07" gives 7, as
    // parseClock() needs.
    if (text.empty() || text.size() > 6
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(text);
}

std::optional<int> parseClock(const std::string& text) {
    const auto colon = text.find(':');
    // The colon and two digits make 3: "3:07" has size 4 and its colon at 1, and gives 3 * 60 + 7
    // = 187.
    if (colon == std::string::npos || text.size() - colon != 3)
        return std::nullopt;
    const std::optional<int> minutes = parseCount(text.substr(0, colon));
    const std::optional<int> seconds = parseCount(text.substr(colon + 1));
    if (!minutes || !seconds || *seconds > 59)
        return std::nullopt;
    return *minutes * 60 + *seconds;
}
