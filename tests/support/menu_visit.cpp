#include "support/menu_visit.h"

using namespace std::chrono_literals;

namespace {

// In the game's pixels: over no button, and the middle of the start button.
constexpr int restX = 10, restY = 250;
constexpr int startX = 192, startY = 330;

// The window once drawn and still: the same picture a quarter of a second
// apart, and unlike BEFORE (the screen it left).
Image stillScreen(GameWindow& window, const std::function<bool()>& ended, const Image& before = {}) {
    Image last;
    Image still;
    waitUntil(20s, [&] {
        const Image now = window.capture();
        if (showsAnythingButBlack(now) && now == last && now != before)
            still = now;
        last = now;
        if (still.empty())
            pause(250ms);
        return !still.empty() || ended();
    });
    return still;
}

}  // namespace

int windowX(const GameWindow& window, int x) { return x * window.width() / 384; }
int windowY(const GameWindow& window, int y) { return y * window.height() / 512; }

MenuVisit visitMenus(GameWindow& window, const std::function<bool()>& ended) {
    MenuVisit visit;
    window.movePointer(windowX(window, restX), windowY(window, restY));
    visit.menu = stillScreen(window, ended);
    if (visit.menu.empty())
        return visit;
    window.movePointer(windowX(window, startX), windowY(window, startY));
    visit.lit = stillScreen(window, ended, visit.menu);
    if (visit.lit.empty())
        return visit;
    window.click();
    visit.difficulty = stillScreen(window, ended, visit.lit);
    return visit;
}
