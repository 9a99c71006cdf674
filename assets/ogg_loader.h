#pragma once
// The game's own reader for ".ogg" files (Ogg Vorbis), in place of the
// audio codec addon's, on the editions that decode the music themselves.
//
// The addon's reader adds whatever the decoder returns to its place in the
// sound, errors included: a stream that the decoder gives up on partway
// moves it back before the start of its buffer, and it asks the decoder
// again, which after a failed set-up divides by zero (libvorbis 1.3.7). A
// damaged music file could so crash the game or write outside its memory.
// This reader refuses a file with any damaged page (assets/ogg_pages.h), as
// the page does, takes any error of the decoder as a failed load, and never
// asks a decoder again after it failed. The sound comes out as the addon's: 16-bit
// samples, one or two channels, at the stream's own rate.

#include "assets/ogg_pages.h"

#include <allegro5/allegro_audio.h>

#include <cstddef>

// Registers the reader for ".ogg" (by name and from an open file). False
// when Allegro refused the registration.
bool useOggLoader();

// The reader itself, as registered. A file of more than oggFileLimit bytes,
// a file that holds more than one stream and a stream that decodes to more
// than oggSoundLimit bytes (six minutes of 48 kHz stereo) are refused, as
// damaged: a few kilobytes of damaged stream can claim hours of sound.
constexpr std::size_t oggSoundLimit = std::size_t(64) << 20;
ALLEGRO_SAMPLE* loadOgg(const char* filename);
ALLEGRO_SAMPLE* loadOggFile(ALLEGRO_FILE* file);
