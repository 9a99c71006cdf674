#pragma once
// The one rule of a music file, on every edition: it is a single Ogg
// stream, each of its pages whole, with its checksum right, in their order
// and none missing, from the file's first byte to its last. A file with any
// damaged page is refused whole, whether or not a decoder could still play
// around the damage: the page's browser decoder and the desktop's libvorbis
// would each play a different part of it.

#include <cstddef>

// The most a music file may hold; a larger one is refused unread.
constexpr std::size_t oggFileLimit = std::size_t(16) << 20;

bool oggPagesWhole(const unsigned char* bytes, std::size_t size);
