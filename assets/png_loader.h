#pragma once
// The game's own reader for ".png" files, in place of the image addon's.
//
// The addon's reader creates and locks its bitmap before libpng has read a
// single pixel, and a damaged file makes libpng jump out past the unlock: the
// locked bitmap stays tied to the display and destroying the display then
// never returns. This reader creates the bitmap only once the header has
// been read, lets libpng write the rows straight into it, and when a damaged
// file makes libpng jump out, unlocks and destroys it before returning: a
// damaged image is a failed load like a missing one. The pixels come out as
// the addon's own: 8 bits per channel, alpha premultiplied unless the bitmap
// flags say not.

#include <allegro5/allegro.h>

#include <string>

// Registers the reader for ".png" (by name and from an open file). Call after
// al_init_image_addon(), which registers the addon's reader for the same
// extension. False when Allegro refused the registration.
bool usePngLoader();

// The reader itself, as registered. The sides of an image it accepts are at
// most pngSideLimit pixels: a header that claims more is refused before any
// pixel memory is taken.
constexpr int pngSideLimit = 4096;
ALLEGRO_BITMAP* loadPng(const char* filename, int flags);
ALLEGRO_BITMAP* loadPngFile(ALLEGRO_FILE* file, int flags);
// As loadPngFile, and TEXT the text of the file's first text chunk named
// KEYWORD before the pixels, empty where there is none. libpng drops a text
// chunk whose checksum is wrong, so a damaged one is no text.
ALLEGRO_BITMAP* loadPngFileWithText(ALLEGRO_FILE* file, int flags, const char* keyword, std::string& text);
