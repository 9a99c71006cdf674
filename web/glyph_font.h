#pragma once
// The browser edition's fonts: the glyphs of a TTF as the desktop draws them,
// rendered when the site is built (tools/font/make_glyphs.cpp), drawn by the
// same al_draw_text calls without FreeType in the page.

#include "web/page_files.h"

#include <allegro5/allegro_font.h>

// Reads the font FILENAME ("fonts/badabb.ttf") at SIZE pixels from the
// glyphs rendered from it, the file beside it named for the font with
// ".glyphs" for ".ttf" (glyphFileOf). Null if that file is missing,
// damaged or holds another size. As Allegro's font loaders, registered for
// ".ttf".
ALLEGRO_FONT* loadGlyphFont(const char* filename, int size, int flags);
