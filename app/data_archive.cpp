// The desktop's and Windows' data: data.dat beside the executable, mounted
// through PhysFS, its font drawn by FreeType and its music decoded by the
// audio codecs, all read at start-up.

#include "app/shell.h"

#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_physfs.h>
#include <allegro5/allegro_ttf.h>
#include <physfs.h>

void mountArchive() {
    ALLEGRO_PATH* path = al_get_standard_path(ALLEGRO_RESOURCES_PATH);
    al_append_path_component(path, "./");
    al_change_directory(al_path_cstr(path, '/'));
    al_destroy_path(path);
    PHYSFS_init(nullptr);
    PHYSFS_mount("data.dat", "/", 1);
    al_set_physfs_file_interface();
}

// The TTF reader makes its glyph textures wide enough for sixteen glyphs of
// the first size it draws: at the screens' size 50, one 1024 x 1024 page,
// 4 MB made when start-up checks the font, for the two dozen characters the
// game ever writes. Pages of 256 hold them in two, 0.5 MB.
bool initFontReader() {
    al_set_config_value(al_get_system_config(), "ttf", "max_page_size", "256");
    return al_init_ttf_addon();
}

bool initSoundReader() { return al_init_acodec_addon(); }

bool runLoadSteps(std::vector<LoadStep> steps) {
    for (const LoadStep& step : steps)
        if (!step.run())
            return false;
    return true;
}
