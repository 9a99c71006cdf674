// The page's picture of the main menu, which it shows in the canvas's place
// until the game draws: the game's own first frame, drawn by the game's own
// code into a memory bitmap, without a display, from the pictures in the
// data folder.
//
//   morvadel_menu_picture DATA_DIR OUT.png

#include "app/globals.h"
#include "app/shell.h"
#include "assets/layout.h"
#include "assets/png_loader.h"
#include "assets/sprite_store.h"
#include "screens/screens.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: morvadel_menu_picture DATA_DIR OUT.png\n", stderr);
        return 2;
    }
    if (!al_install_system(ALLEGRO_VERSION_INT, std::atexit) || !al_init_image_addon() || !usePngLoader()) {
        std::fputs("morvadel_menu_picture: cannot set up Allegro\n", stderr);
        return 1;
    }
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    if (!al_change_directory(argv[1]))
        return 1;
    // The main menu's pictures, at their places, as start-up loads them.
    for (const Placement& place : layout)
        if (std::string_view(place.name) != playPictures)
            loadSprite(place.name, place.x, place.y);
    if (startupFailed)
        return 1;
    ALLEGRO_BITMAP* frame = al_create_bitmap(displayWidth, displayHeight);
    al_set_target_bitmap(frame);
    // As the page's main loop draws a frame, but for the flip.
    screen = MainMenu;
    al_clear_to_color(al_map_rgb(0, 0, 0));
    drawSprite("background");
    drawMainMenu();
    return al_save_bitmap(argv[2], frame) ? 0 : 1;
}
