#include "app/globals.h"
#include "app/shell.h"
#include "assets/layout.h"
#include "assets/png_loader.h"
#include "assets/sprite_store.h"

#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_physfs.h>
#include <allegro5/allegro_ttf.h>
#include <physfs.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int fontSize = 50;

// A failed load makes every later one do nothing, so the order of the layout
// also decides which image a broken archive reports.
void loadImages() {
    for (const Placement& place : layout) {
        if (std::string_view(place.name) == playPictures)
            loadPictures(place.x, place.y);
        else
            loadSprite(place.name, place.x, place.y);
    }
}

// Each step returns false after reporting its failure.
bool check(bool ok, const char* message) {
    if (!ok)
        reportError(message);
    return ok;
}

// The window bears the game's name from the moment it appears, not the
// executable's until start-up has loaded everything.
ALLEGRO_DISPLAY* createDisplay() {
    al_set_new_window_title(gameTitle);
    return al_create_display(displayWidth, displayHeight);
}

bool installMediaLibrary() {
    return check(al_install_system(ALLEGRO_VERSION_INT, std::atexit), "failed to initialize allegro!\n")
        && check(al_install_keyboard(), "failed to initialize the keyboard!\n")
        && check(al_install_mouse(), "failed to initialize the mouse!\n")
        && check(drawTimer = al_create_timer(1.0 / 120), "failed to create timerDrawing!\n")
        && check(playTimer = al_create_timer(1.0), "failed to create timerPlaying!\n")
        && check(display = createDisplay(), "failed to create display!\n");
}

bool loadFontAndMusic() {
    mountArchive();
    al_init_font_addon();
    return check(al_init_ttf_addon(), "failed to initialize the ttf addon!\n")
        && check(font = al_load_ttf_font(fontFile, fontSize, 0), "failed to initialize the ttf font!\n")
        && check(al_install_audio(), "failed to initialize audio!\n")
        && check(al_init_acodec_addon(), "failed to initialize audio codecs!\n")
        && check(al_reserve_samples(1), "failed to reserve samples!\n")
        && check(music = al_load_sample(musicFile), "failed to load audio clip sample!\n")
        && check(al_init_image_addon() && usePngLoader(), "failed to initialize image addon!");
}

void openWindow() {
    al_set_window_title(display, gameTitle);
    if (ALLEGRO_BITMAP* icon = lookupSprite("icon").getBitmap())
        al_set_display_icon(display, icon);
    al_register_event_source(eventQueue, al_get_display_event_source(display));
    al_register_event_source(eventQueue, al_get_timer_event_source(drawTimer));
    al_register_event_source(eventQueue, al_get_timer_event_source(playTimer));
    al_register_event_source(eventQueue, al_get_keyboard_event_source());
    al_register_event_source(eventQueue, al_get_mouse_event_source());
    al_set_target_bitmap(al_get_backbuffer(display));
    al_clear_to_color(al_map_rgb(0, 0, 0));
    al_flip_display();
    al_start_timer(drawTimer);
    al_start_timer(playTimer);
}

}  // namespace

void initialise() {
    if (!installMediaLibrary() || !loadFontAndMusic())
        return;
    loadImages();
    if (!check(eventQueue = al_create_event_queue(), "failed to create event_queue!\n"))
        return;
    openWindow();
}

void reportError(const char* message) {
    std::fputs(message, stderr);
    std::fflush(stderr);
    startupFailed = true;
    showStartupFailure(message);
}

void mountArchive() {
    ALLEGRO_PATH* path = al_get_standard_path(ALLEGRO_RESOURCES_PATH);
    al_append_path_component(path, "./");
    al_change_directory(al_path_cstr(path, '/'));
    al_destroy_path(path);
    PHYSFS_init(nullptr);
    PHYSFS_mount("data.dat", "/", 1);
    al_set_physfs_file_interface();
}

void shutdown() {
    if (drawTimer)
        al_destroy_timer(drawTimer);
    if (playTimer)
        al_destroy_timer(playTimer);
    if (display)
        al_destroy_display(display);
    if (eventQueue)
        al_destroy_event_queue(eventQueue);
    if (music)
        al_destroy_sample(music);
    if (font)
        al_destroy_font(font);
    for (auto& [name, sprite] : spriteStore)
        if (sprite.getBitmap())
            al_destroy_bitmap(sprite.getBitmap());
    spriteStore.clear();
}
