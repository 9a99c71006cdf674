/*
 * Reads a file to its end in pieces; exceeding the limit or a read error gives an empty result,
 * never a partial one.
 */
#include "assets/file_bytes.h"

std::vector<unsigned char> fileBytes(ALLEGRO_FILE* file, std::size_t limit) {
    std::vector<unsigned char> bytes;
    unsigned char part[16384];
    for (std::size_t got; (got = al_fread(file, part, sizeof part)) > 0;) {
        if (bytes.size() + got > limit)
            return {};
        bytes.insert(bytes.end(), part, part + got);
    }
    if (al_ferror(file))
        bytes.clear();
    return bytes;
}
