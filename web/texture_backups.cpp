// Allegro's SDL backend, on every flip, reads back from the GPU each bitmap
// created or changed since the last one, to restore it should the context
// be lost. In a browser each read-back stalls until the GPU is done, and at
// start-up there is one for every image. The page never gets a lost context
// back (Allegro does not restore one there), so the browser edition creates
// its bitmaps without that copy. Allegro resets the new-bitmap flags when
// the system is installed, hence the flag is added right after that; the
// link sends the game's call here (-Wl,--wrap=al_install_system).

#include <allegro5/allegro.h>

extern "C" bool __real_al_install_system(int version, int (*atexitFunction)(void (*)(void)));

extern "C" bool __wrap_al_install_system(int version, int (*atexitFunction)(void (*)(void))) {
    if (!__real_al_install_system(version, atexitFunction))
        return false;
    al_set_new_bitmap_flags(al_get_new_bitmap_flags() | ALLEGRO_NO_PRESERVE_TEXTURE);
    return true;
}
