#pragma once
// The names the page fetches the data's files by: each file's own, but a
// font's, which comes as the glyphs the site build rendered from it
// (glyph_font.h). The site build and its tests take them from
// tools/page/page_settings.cpp, which prints these.

#include <string>

inline constexpr char fontExtension[] = ".ttf";

inline bool isFontFile(const std::string& file) {
    const std::string ttf = fontExtension;
    return file.size() > ttf.size() && file.compare(file.size() - ttf.size(), ttf.size(), ttf) == 0;
}

// The file that holds a font's glyphs: "fonts/badabb.ttf" gives
// "fonts/badabb.glyphs".
inline std::string glyphFileOf(const std::string& ttfFile) {
    return (isFontFile(ttfFile) ? ttfFile.substr(0, ttfFile.size() - (sizeof fontExtension - 1)) : ttfFile) + ".glyphs";
}

// What the page fetches for a file of the data.
inline std::string pageFile(const std::string& file) { return isFontFile(file) ? glyphFileOf(file) : file; }
