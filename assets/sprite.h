#pragma once
// One image placed on the display: where it sits, how big it is, and whether
// the pointer was last seen over it. A Sprite never owns its bitmap; the
// sprite store does.

#include <allegro5/allegro.h>

class Sprite {
public:
    Sprite() = default;
    Sprite(int left, int top, ALLEGRO_BITMAP* image)
        : x(left), y(top),
          width(image ? al_get_bitmap_width(image) : 0),
          height(image ? al_get_bitmap_height(image) : 0),
          bitmap(image) {}

    // Edges are inclusive: the sensitive area is one pixel wider and taller
    // than the bitmap.
    void updateFocus(int px, int py) {
        focused = x <= px && px <= x + width && y <= py && py <= y + height;
    }

    void clearFocus() { focused = false; }
    bool isFocused() const { return focused; }
    int getX() const { return x; }
    int getY() const { return y; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    ALLEGRO_BITMAP* getBitmap() const { return bitmap; }

private:
    bool focused = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    ALLEGRO_BITMAP* bitmap = nullptr;
};
