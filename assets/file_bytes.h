#pragma once
// A data file read whole, as the game's readers that look over a file
// before decoding it take it.

#include <allegro5/allegro.h>

#include <cstddef>
#include <vector>

// Everything left to read in FILE; empty if it holds more than LIMIT bytes
// or cannot be read.
std::vector<unsigned char> fileBytes(ALLEGRO_FILE* file, std::size_t limit);
