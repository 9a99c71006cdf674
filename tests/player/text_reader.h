#pragma once
// Reads the numbers the game writes on screen (a clock "m:ss", an error
// count) by matching each glyph against the digits and the colon of the
// game's own font, rendered by ImageMagick. General OCR misreads this
// rounded font's lone digits ("1" as "4", a single "0" as nothing); glyph
// matching against the very font does not.

#include "support/image.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using InkTest = std::function<bool(const Rgba&)>;

class DigitReader {
public:
    // Renders "0123456789:" from the font file; check error().
    explicit DigitReader(const std::string& fontFile);
    const std::string& error() const { return problem; }

    // The digits and colons of the one line drawn in ink inside the box, or
    // "?" in place of a glyph like none of them; empty when no ink is there.
    std::string read(const Image& screen, const Rect& box, const InkTest& ink) const;

    // Cells of a glyph's normalised shape.
    static constexpr int gridW = 16;
    static constexpr int gridH = 24;
    struct Glyph {
        std::vector<float> coverage;  // gridW x gridH, 0..1
        float ratio = 0;             // width / height of the ink
    };

private:
    std::vector<std::pair<char, Glyph>> references;
    std::string problem;
};

// "m:ss" as seconds, "12" as 12; nothing for anything else.
std::optional<int> parseClock(const std::string& text);
std::optional<int> parseCount(const std::string& text);
