// print_layout: writes the game's layout, one image a line as "name x y", in
// load order, for scripts that place the images the way the game does.

#include "assets/layout.h"

#include <cstdio>

int main() {
    for (const Placement& place : layout)
        std::printf("%s %d %d\n", place.name, place.x, place.y);
    return 0;
}
