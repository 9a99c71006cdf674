#pragma once
// The game's way into Allegro's reader of ".ttf" fonts, on the editions
// that draw their text with FreeType.
//
// Allegro's TTF reader (5.2.8) keeps the glyphs it renders on pages at
// least 256 pixels wide, and a glyph wider than the page being filled goes
// there all the same, partly outside it: Allegro's own assertion ends the
// game where it checks, and elsewhere the glyph is written past the page's
// memory. A damaged font can have such a glyph. This reader first measures
// with FreeType the glyph of every character the screens write, before
// Allegro renders any, and refuses a font with one too wide for a page as
// the damaged font it is; any other font it leaves to Allegro's reader.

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
