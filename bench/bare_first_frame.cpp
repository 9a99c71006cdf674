// The floor under the game's start-up and its idle main menu: an Allegro
// program that does only what any program showing this game's window must
// do. It creates the same window, loads the same music from the same archive
// and loops it, and 120 times a second clears the window and draws the main
// menu's two full-window layers (the background and the logo) until the
// window is closed. morvadel_first_frame_bench measures the game against it.

#include "app/globals.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_physfs.h>
#include <physfs.h>

#include <cstdio>

namespace {

bool fail(const char* what) {
    std::fprintf(stderr, "bare program: %s\n", what);
    return false;
}

struct Bare {
    ALLEGRO_DISPLAY* window = nullptr;
    ALLEGRO_TIMER* frames = nullptr;
    ALLEGRO_EVENT_QUEUE* queue = nullptr;
    ALLEGRO_SAMPLE* tune = nullptr;
    ALLEGRO_BITMAP* background = nullptr;
    ALLEGRO_BITMAP* logo = nullptr;

    bool start() {
        if (!al_init() || !al_init_image_addon() || !al_install_audio() || !al_init_acodec_addon() ||
            !al_reserve_samples(1))
            return fail("cannot initialise Allegro");
        al_set_new_window_title(gameTitle);
        if (!(window = al_create_display(displayWidth, displayHeight)))
            return fail("cannot create the display");
        // The archive beside the executable, as the game finds it.
        ALLEGRO_PATH* here = al_get_standard_path(ALLEGRO_RESOURCES_PATH);
        al_change_directory(al_path_cstr(here, '/'));
        al_destroy_path(here);
        if (!PHYSFS_init(nullptr) || !PHYSFS_mount("data.dat", "/", 1))
            return fail("cannot mount data.dat");
        al_set_physfs_file_interface();
        if (!(tune = al_load_sample(musicFile)))
            return fail("cannot load the music");
        if (!(background = al_load_bitmap("images/system/background.png")) ||
            !(logo = al_load_bitmap("images/system/logo.png")))
            return fail("cannot load the pictures");
        al_play_sample(tune, 1.0f, 0.0f, 1.0f, ALLEGRO_PLAYMODE_LOOP, nullptr);
        frames = al_create_timer(1.0 / 120);
        queue = al_create_event_queue();
        al_register_event_source(queue, al_get_display_event_source(window));
        al_register_event_source(queue, al_get_timer_event_source(frames));
        al_start_timer(frames);
        return true;
    }

    void run() {
        bool redraw = false;
        for (;;) {
            ALLEGRO_EVENT event;
            al_wait_for_event(queue, &event);
            if (event.type == ALLEGRO_EVENT_DISPLAY_CLOSE)
                return;
            if (event.type == ALLEGRO_EVENT_TIMER)
                redraw = true;
            if (redraw && al_is_event_queue_empty(queue)) {
                al_clear_to_color(al_map_rgb(0, 0, 0));
                al_draw_bitmap(background, 0, 0, 0);
                al_draw_bitmap(logo, 0, 0, 0);
                al_flip_display();
                redraw = false;
            }
        }
    }

    ~Bare() {
        if (queue)
            al_destroy_event_queue(queue);
        if (frames)
            al_destroy_timer(frames);
        if (logo)
            al_destroy_bitmap(logo);
        if (background)
            al_destroy_bitmap(background);
        if (tune)
            al_destroy_sample(tune);
        if (window)
            al_destroy_display(window);
    }
};

}  // namespace

int main() {
    Bare bare;
    if (!bare.start())
        return 1;
    bare.run();
    return 0;
}
