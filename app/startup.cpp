/*
 * Builds start-up as a list of steps, runs it, and releases the results at shutdown. Steps keep
 * what they create in globals; one that fails reports itself through check and returns false,
 * which makes runLoadSteps stop. The order matters: the display needs Allegro, the files need the
 * mounted data and their readers, and the window's events need the queue.
 */
#include "app/globals.h"
#include "app/shell.h"
#include "app/window_scale.h"
#include "assets/layout.h"
#include "assets/sprite_store.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int fontSize = 50;

// Each step returns false after reporting its failure (an image's names it).
bool check(bool ok, StartupStep step, std::string_view subject = {}) {
    // A pointer passed as ok converts to bool, so a null result from a create or load call counts
    // as a failure.
    if (!ok)
        reportError(step, subject);
    return ok;
}

// The window bears the game's name from the moment it appears, not the
// executable's until start-up has loaded everything.
ALLEGRO_DISPLAY* createDisplay() {
    al_set_new_window_title(gameTitle);
    // At 120 dots per inch the scale is 120 / 96 = 1.25, so the 384 x 512 game gets a 480 x 640
    // window.
    const WindowSize size = windowSizeFor(desktopDpi());
    return al_create_display(size.width, size.height);
}

bool installMediaLibrary() {
    // Passing std::atexit lets Allegro uninstall itself at process exit. The && chain ends at the
    // first failure, so at most one message is reported. The timers are only created here and
    // stand still until openWindow.
    return check(al_install_system(ALLEGRO_VERSION_INT, std::atexit), StartupStep::Allegro)
        && check(al_install_keyboard(), StartupStep::Keyboard)
        && check(al_install_mouse(), StartupStep::Mouse)
        && check(drawTimer = al_create_timer(1.0 / 120), StartupStep::DrawTimer)
        && check(playTimer = al_create_timer(1.0), StartupStep::PlayTimer);
}

bool openDisplay() {
    // createFrameBitmap measures the global display, so the assignment has to come first.
    return check(display = createDisplay(), StartupStep::Display)
        && check(createFrameBitmap(), StartupStep::Display);
}

bool mountData() {
    mountArchive();
    return true;
}

bool setUpFontReader() {
    al_init_font_addon();
    return check(initFontReader(), StartupStep::TtfAddon);
}

bool setUpSound() {
    // Audio must be installed before a sample can be reserved; the single one lets al_play_sample
    // play one sound at a time.
    return check(al_install_audio(), StartupStep::Audio)
        && check(initSoundReader(), StartupStep::AudioCodecs)
        && check(al_reserve_samples(1), StartupStep::Samples);
}

bool setUpImageReader() { return check(initImageReader(), StartupStep::ImageAddon); }

// The first image that fails ends start-up, so the order of the layout also
// decides which image a broken archive reports.
LoadStep imageStep(const Placement& place) {
    LoadStep step;
    if (std::string_view(place.name) == playPictures) {
        for (std::size_t i = 0; i < pictureFiles.size(); ++i)
            step.files.emplace_back(pictureFiles.at(i));
        // The placement is copied into the lambda because the step runs after this function has
        // returned.
        step.run = [place] {
            for (std::size_t i = 0; i < pictureFiles.size(); ++i)
                if (!check(loadPicture(i, place.x, place.y), StartupStep::Image, pictureNames[i]))
                    return false;
            return true;
        };
    } else {
        step.files.emplace_back(imageCatalogue.at(place.name));
        step.run = [place] {
            return check(loadSprite(place.name, place.x, place.y), StartupStep::Image, place.name);
        };
    }
    return step;
}

bool createEventQueue() { return check(eventQueue = al_create_event_queue(), StartupStep::EventQueue); }

bool openWindow() {
    al_set_window_title(display, gameTitle);
    // A sprite without a bitmap leaves the window's icon as it was.
    if (ALLEGRO_BITMAP* icon = lookupSprite("icon").getBitmap())
        al_set_display_icon(display, icon);
    al_register_event_source(eventQueue, al_get_display_event_source(display));
    al_register_event_source(eventQueue, al_get_timer_event_source(drawTimer));
    al_register_event_source(eventQueue, al_get_timer_event_source(playTimer));
    al_register_event_source(eventQueue, al_get_keyboard_event_source());
    al_register_event_source(eventQueue, al_get_mouse_event_source());
    // The window itself is cleared to black and flipped first; only then does drawing move to
    // frameBitmap, where there is one.
    al_set_target_bitmap(al_get_backbuffer(display));
    al_clear_to_color(al_map_rgb(0, 0, 0));
    al_flip_display();
    if (frameBitmap)
        al_set_target_bitmap(frameBitmap);
    // Started last, so no ticks pile up in the queue while the files load.
    al_start_timer(drawTimer);
    al_start_timer(playTimer);
    return true;
}

}  // namespace

std::vector<LoadStep> loadSteps() {
    std::vector<LoadStep> steps = {
        {{}, installMediaLibrary},
        {{}, openDisplay},
        {{}, mountData},
        {{}, setUpFontReader},
        {{fontFile}, [] { return check(font = al_load_font(fontFile, fontSize, 0), StartupStep::Font); }},
        {{}, setUpSound},
        {{musicFile}, [] { return check(music = al_load_sample(musicFile), StartupStep::Music); }},
        {{}, setUpImageReader},
    };
    for (const Placement& place : layout)
        steps.push_back(imageStep(place));
    steps.push_back({{}, createEventQueue});
    steps.push_back({{}, openWindow});
    return steps;
}

void initialise() {
    endWithDisplayServer();
    runLoadSteps(loadSteps());
}

void reportError(StartupStep step, std::string_view subject) {
    const std::string message = startupMessage(step, subject);
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    // Set before the notice, which may wait for the player; main reads it to skip the main loop.
    startupFailed = true;
    showStartupFailure(startupFailure(step), message);
}

void shutdown() {
    if (drawTimer)
        al_destroy_timer(drawTimer);
    if (playTimer)
        al_destroy_timer(playTimer);
    if (frameBitmap)
        al_destroy_bitmap(frameBitmap);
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
    // The bitmaps are gone after the loop, so the sprites that still point to them are dropped
    // too.
    spriteStore.clear();
}
