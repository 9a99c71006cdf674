#include "logic/game.h"

#include "assets/sprite_store.h"

#include <cstdlib>
#include <ctime>

Card Game::start(int difficulty, const Draw& draw) {
    level = difficulty;
    points.reset();
    if (draw)
        deal(draw);
    else
        deal();
    queue.pop();
    return queue.lastPopped();
}

void Game::deal() {
    std::srand(unsigned(std::time(nullptr)));
    deal(std::rand);
}

// The order of draws is part of the game: one draw before the loop, then per
// card one draw for the keep test and, when the test says change, one more
// for the picture. Two tests in ten keep the previous picture and a fresh draw
// repeats it one time in four, so about four pairs in ten repeat.
void Game::deal(const Draw& draw) {
    empty();
    const int n = level * 20 + 30;
    const int pictures = int(pictureFiles.size());
    int picture = draw() % pictures;
    for (int i = n; i >= 0; --i) {
        if (draw() % 10 > 1)
            picture = draw() % pictures;
        Card card;
        card.set(picture);
        queue.push(card);
    }
}

bool Game::answer(bool yes) {
    const Card judged = queue.front();
    const Card previous = queue.lastPopped();
    queue.pop();
    if (yes == (judged == previous))
        return true;
    points.addError();
    for (int i = 0; i < penaltySeconds; ++i)
        tick();
    queue.push(previous);
    return false;
}

void Game::abandon() { empty(); }

void Game::empty() {
    while (!queue.isEmpty())
        queue.pop();
}
