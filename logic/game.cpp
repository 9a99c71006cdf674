#include "logic/game.h"

#include "assets/sprite_store.h"

#include <cstdlib>
#include <ctime>

Card Game::start(int difficulty) {
    level = difficulty;
    points.reset();
    deal();
    queue.pop();
    return queue.lastPopped();
}

// The order of draws is part of the game: one draw before the loop, then per
// card one draw for the keep test and, when the test says change, one more
// for the picture. Two tests in ten keep the previous picture and a fresh draw
// repeats it one time in four, so about four pairs in ten repeat.
void Game::deal() {
    empty();
    const int n = level * 20 + 30;
    const int pictures = int(pictureFiles.size());
    std::srand(unsigned(std::time(nullptr)));
    int picture = std::rand() % pictures;
    for (int i = n; i >= 0; --i) {
        if (std::rand() % 10 > 1)
            picture = std::rand() % pictures;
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
