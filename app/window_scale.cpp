#include "app/window_scale.h"

#include "app/globals.h"

#include <cmath>

WindowSize windowSizeFor(double dpi) {
    if (!(dpi > standardDpi))
        return {displayWidth, displayHeight};
    const double scale = dpi / standardDpi;
    return {int(std::lround(displayWidth * scale)), int(std::lround(displayHeight * scale))};
}

bool createFrameBitmap() {
    if (al_get_display_width(display) == displayWidth && al_get_display_height(display) == displayHeight)
        return true;
    frameBitmap = al_create_bitmap(displayWidth, displayHeight);
    return frameBitmap != nullptr;
}

int framePixel(int p, int size, int frame) {
    const long long twice = (2LL * p + 1) * frame;
    const long long across = 2LL * size;
    // Rounded down also left of the window, where the pointer can be while a
    // button is held.
    return int(twice >= 0 ? twice / across : -((-twice + across - 1) / across));
}

int gameX(int x) { return frameBitmap ? framePixel(x, al_get_display_width(display), displayWidth) : x; }
int gameY(int y) { return frameBitmap ? framePixel(y, al_get_display_height(display), displayHeight) : y; }

void showFrame() {
    if (frameBitmap) {
        ALLEGRO_BITMAP* window = al_get_backbuffer(display);
        const int width = al_get_bitmap_width(window);
        const int height = al_get_bitmap_height(window);
        al_set_target_bitmap(window);
        // A quarter of the smallest step between sampled points: where a
        // window pixel's centre falls on the line between two game pixels,
        // the GPU takes the later one, as framePixel does.
        al_draw_scaled_bitmap(frameBitmap, 0.25f / float(width), 0.25f / float(height), float(displayWidth),
                              float(displayHeight), 0, 0, float(width), float(height), 0);
        al_flip_display();
        al_set_target_bitmap(frameBitmap);
        return;
    }
    al_flip_display();
}
