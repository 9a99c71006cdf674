// The desktop's and Windows' data: data.dat beside the executable, mounted
// through PhysFS, its font drawn by FreeType and its music decoded by
// libvorbis, each through the game's own reader, all read at start-up.

#include "app/shell.h"
#include "assets/ogg_loader.h"
#include "assets/png_loader.h"
#include "assets/ttf_loader.h"

#include <allegro5/allegro_image.h>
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

bool initFontReader() { return al_init_ttf_addon() && useTtfLoader(); }

bool initSoundReader() { return useOggLoader(); }

bool initImageReader() { return al_init_image_addon() && usePngLoader(); }

bool runLoadSteps(std::vector<LoadStep> steps) {
    for (const LoadStep& step : steps)
        if (!step.run())
            return false;
    return true;
}
