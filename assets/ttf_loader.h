#pragma once
// The game's way into Allegro's reader of ".ttf" fonts, on the editions
// that draw their text with FreeType. Before Allegro renders a glyph, it
// measures with FreeType the glyph of every character the screens write
// (fontTexts) and refuses the font, as damaged, where one of them
//
// - has no outline: cut short, a font keeps its tables but loses its
//   outlines, and every text would vanish from the screens;
// - is wider than a glyph page: Allegro's TTF reader (5.2.8) keeps the
//   glyphs it renders on pages at least 256 pixels wide and puts a wider
//   one there all the same, partly outside it, which Allegro's own
//   assertion ends the game for where it checks and which elsewhere writes
//   past the page's memory.
//
// Measuring outlines renders nothing: no glyph page is made, in memory or on
// the display, before a screen writes.

#include <allegro5/allegro_font.h>

#include <cstddef>

// Registers the reader for ".ttf", after al_init_ttf_addon() has
// registered Allegro's own. False when Allegro refused the registration.
bool useTtfLoader();

// The widest glyph a font may have, in pixels: Allegro keeps two pixels
// free on each side of a glyph, and a little more is left for the
// rendering's rounding.
constexpr int ttfGlyphWidthLimit = 248;
// A font file larger than this (the game's is 7 KB) is refused unread.
constexpr std::size_t ttfFileLimit = std::size_t(16) << 20;
ALLEGRO_FONT* loadTtf(const char* filename, int size, int flags);
