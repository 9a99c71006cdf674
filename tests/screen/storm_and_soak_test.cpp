// The game in this process driven through its handlers far beyond what a
// player does: a long storm of random pointer moves, presses, key presses
// and releases and clock ticks with frames drawn in between, checked after
// every single event against the rules of the game; and fifty whole games
// back to back, with the process's memory compared between the first and
// the last.

#include "screen/allocation_count.h"
#include "screen/screen_support.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own count; glibc's figures stay empty under it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
// Its quarantine holds on to freed memory, up to 256 MB, so the resident
// size grows with every free until the quarantine is full: only the count of
// bytes in use says whether anything accumulates.
constexpr bool residentSizeFollowsTheHeap = false;
#else
constexpr bool residentSizeFollowsTheHeap = true;
#endif

namespace {

// What the rules say the game holds: the cards still to judge, the clock and
// the errors, and the card shown before the one on screen.
struct Rules {
    int cardsLeft = 0;
    int seconds = 0;
    unsigned errors = 0;
    Card shownBefore;
};

constexpr int levelButtons = 4;
const char* const levelButtonNames[levelButtons] = {"easyNoFocus", "mediumNoFocus", "hardNoFocus", "insaneNoFocus"};

bool inside(const Rect& r, int x, int y) { return r.x <= x && x <= r.right() && r.y <= y && y <= r.bottom(); }

// The buttons a press can hit on each screen, to aim at now and then.
std::vector<const char*> buttonsOn(Screen s) {
    switch (s) {
    case MainMenu: return {"startNoFocus", "aboutNoFocus", "soundOn"};
    case DifficultySelect: return {"easyNoFocus", "mediumNoFocus", "hardNoFocus", "insaneNoFocus", "back", "soundOn"};
    case About:
    case Results: return {"back"};
    case Play: break;
    }
    return {};
}

class Storm : public GameOnDisplay {
protected:
    void SetUp() override {
        GameOnDisplay::SetUp();
        rules.seconds = game.score().seconds();
        rules.errors = game.score().errors();
    }

    // A frame as the main loop draws it, without reading it back.
    void frame() {
        al_set_target_bitmap(canvas);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        drawFrame();
    }

    void tick() {
        if (rules.cardsLeft > 0)
            ++rules.seconds;
        onClockTick();
    }

    void keyDown(int key) {
        const bool answers = screen == Play && !openingPhase && rules.cardsLeft > 0
                             && (key == ALLEGRO_KEY_LEFT || key == ALLEGRO_KEY_RIGHT);
        const Card judged = currentCard;
        const bool right = (key == ALLEGRO_KEY_RIGHT) == (judged == rules.shownBefore);
        onKeyDown(key);
        if (!answers)
            return;
        if (right) {
            --rules.cardsLeft;
        } else {
            ++rules.errors;
            rules.seconds += Game::penaltySeconds;
        }
        rules.shownBefore = judged;
        EXPECT_EQ(lastAnswerCorrect, right);
        EXPECT_EQ(currentCard, game.front());
    }

    void keyUp(int key) {
        const Screen before = screen;
        onKeyUp(key);
        if (key != ALLEGRO_KEY_ESCAPE) {
            EXPECT_EQ(screen, before);
            return;
        }
        if (before == Play && rules.cardsLeft > 0)
            ++abandoned;
        rules.cardsLeft = 0;
        EXPECT_EQ(screen, MainMenu);
    }

    void press() {
        const Screen before = screen;
        onMouseDown();
        if (before == screen)
            return;
        static const std::set<std::pair<Screen, Screen>> ways = {
            {MainMenu, DifficultySelect}, {MainMenu, About},  {About, MainMenu},
            {DifficultySelect, MainMenu}, {DifficultySelect, Play}, {Results, DifficultySelect}};
        EXPECT_EQ(ways.count({before, screen}), 1u) << screenName(before) << " to " << screenName(screen);
        if (screen == Play)
            gameStarted();
    }

    void gameStarted() {
        ++started;
        const int level = game.difficulty();
        ASSERT_TRUE(level >= 0 && level < levelButtons);
        EXPECT_TRUE(inside(rectOf(levelButtonNames[level]), pointerX, pointerY)) << "level " << level;
        EXPECT_TRUE(openingPhase);
        rules = Rules{20 * level + 30, 0, 0, currentCard};
    }

    void drawn() {
        const Screen before = screen;
        const bool opening = openingPhase;
        frame();
        if (before == Play && opening && !openingPhase) {
            // The clock starts again once the first card has stood alone.
            EXPECT_GE(rules.seconds, 2);
            rules.seconds = 0;
            rules.errors = 0;
        }
        if (before == Play && rules.cardsLeft == 0) {
            EXPECT_EQ(screen, Results);
            ++finished;
            resultsShown = std::make_pair(rules.seconds, rules.errors);
        } else {
            EXPECT_EQ(screen, before);
        }
    }

    // After every event.
    void expectCoherent() {
        ASSERT_TRUE(screen >= MainMenu && screen <= Results) << int(screen);
        ASSERT_EQ(game.isOver(), rules.cardsLeft == 0) << "cards left by the rules: " << rules.cardsLeft;
        ASSERT_EQ(game.score().seconds(), rules.seconds);
        ASSERT_EQ(game.score().errors(), rules.errors);
        if (screen == Results) {
            ASSERT_EQ(std::make_pair(game.score().seconds(), game.score().errors()), resultsShown)
                << "the results changed while shown";
        }
        ++visits[screen];
    }

    Rules rules;
    std::pair<int, unsigned> resultsShown;
    int started = 0;
    int finished = 0;
    int abandoned = 0;
    std::map<Screen, int> visits;
};

TEST_F(Storm, FiftyThousandRandomEventsKeepTheGameCoherent) {
    constexpr int events = 50000;
    std::mt19937 random(20261216);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    static const int otherKeys[] = {ALLEGRO_KEY_UP, ALLEGRO_KEY_DOWN, ALLEGRO_KEY_SPACE, ALLEGRO_KEY_ENTER,
                                    ALLEGRO_KEY_A, ALLEGRO_KEY_Z, ALLEGRO_KEY_TAB, ALLEGRO_KEY_F1};
    std::map<std::string, int> counts;
    for (int i = 0; i < events && !HasFatalFailure(); ++i) {
        const int kind = int(random() % 100);
        if (kind < 30) {
            const std::vector<const char*> buttons = buttonsOn(screen);
            int x = int(random() % 424) - 20;
            int y = int(random() % 552) - 20;
            if (!buttons.empty() && chance(50)) {
                const Rect r = rectOf(buttons[random() % buttons.size()]);
                x = r.x + int(random() % unsigned(r.w + 1));
                y = r.y + int(random() % unsigned(r.h + 1));
            }
            onMouseMove(x, y);
            ++counts["pointer moves"];
        } else if (kind < 45) {
            press();
            ++counts["presses"];
        } else if (kind < 80) {
            int key = chance(45) ? ALLEGRO_KEY_RIGHT : chance(80) ? ALLEGRO_KEY_LEFT : otherKeys[random() % 8];
            if (chance(1))
                key = ALLEGRO_KEY_ESCAPE;
            keyDown(key);
            if (!HasFatalFailure())
                expectCoherent();
            keyUp(key);
            counts["key presses and releases"] += 2;
        } else if (kind < 90) {
            tick();
            ++counts["clock ticks"];
        } else {
            drawn();
            ++counts["frames"];
        }
        if (!HasFatalFailure())
            expectCoherent();
    }
    std::cout << "  " << events << " events:";
    for (const auto& [what, n] : counts)
        std::cout << " " << n << " " << what << ";";
    std::cout << " games started " << started << ", played to the results " << finished << ", left by Escape "
              << abandoned << "\n  events seen on";
    for (const auto& [s, n] : visits)
        std::cout << " " << screenName(s) << " " << n << ";";
    std::cout << "\n";
    for (Screen s : {MainMenu, DifficultySelect, Play, About, Results})
        EXPECT_GT(visits[s], 100) << screenName(s) << " was hardly visited";
    EXPECT_GE(finished, 10);
    EXPECT_GE(abandoned, 10);
}

// Memory of this process, in kB, and the bytes the heap has handed out.
struct Memory {
    long residentKb = 0;
    long peakKb = 0;
    long long heapBytes = 0;
    long long blocks = 0;  // from operator new, still held
};

long statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

Memory memoryNow() {
    Memory m;
    m.blocks = liveAllocations();
    m.residentKb = statusField("VmRSS");
    m.peakKb = statusField("VmHWM");
#if defined(__SANITIZE_ADDRESS__)
    m.heapBytes = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    m.heapBytes = static_cast<long long>(mallinfo2().uordblks);
#endif
    return m;
}

std::ostream& operator<<(std::ostream& os, const Memory& m) {
    return os << "RSS " << m.residentKb << " kB, peak " << m.peakKb << " kB, heap in use " << m.heapBytes << " B, "
              << m.blocks << " blocks from operator new";
}

class Soak : public Storm {
protected:
    // A game as a player plays it through the handlers, with frames drawn
    // after every event: the sound switched off and on again on the way, two
    // mistakes, the results, and back to the main menu.
    void playWholeGame(int level) {
        pressOnButton("startNoFocus");
        pressOnButton("soundOn");
        drawn();
        pressOnButton("soundOn");
        drawn();
        pressOnButton(levelButtonNames[level]);
        ASSERT_EQ(screen, Play);
        for (int i = 0; i < 2; ++i) {
            tick();
            drawn();
        }
        ASSERT_FALSE(openingPhase);
        for (int answer = 0; rules.cardsLeft > 0 && answer < 500; ++answer) {
            const bool wrong = answer == 3 || answer == 17;
            keyDown((currentCard == rules.shownBefore) != wrong ? ALLEGRO_KEY_RIGHT : ALLEGRO_KEY_LEFT);
            keyUp(ALLEGRO_KEY_RIGHT);
            for (int f = 0; f < 4; ++f)
                drawn();
            if (answer % 2)
                tick();
            ASSERT_NO_FATAL_FAILURE(expectCoherent());
        }
        drawn();
        ASSERT_EQ(screen, Results);
        EXPECT_EQ(rules.errors, 2u);
        pressOnButton("back");
        pressOnButton("back");
        drawn();
        ASSERT_EQ(screen, MainMenu);
    }

    void pressOnButton(const char* sprite) {
        const Rect r = rectOf(sprite);
        onMouseMove(r.x + r.w / 2, r.y + r.h / 2);
        press();
        ASSERT_NO_FATAL_FAILURE(expectCoherent());
    }
};

// A leak grows with every game, so every round of four games (one at each
// level) leaves it behind. The allocator's noise does not: a buffer of the
// sound or graphics libraries that grows once, a block another thread holds
// at the moment of the count, move the heap in some rounds, by any amount,
// and here more often the busier the machine. Measured on a loaded machine
// (two cores, four busy processes beside): the blocks from operator new
// moved in the first round only, by one; the heap's bytes in up to half the
// rounds, by 500 to 4,600 B, 12.6 kB in all.
TEST_F(Soak, FiftyWholeGamesLeaveMemoryFlat) {
    constexpr int games = 50;
    constexpr int round = levelButtons;
    // What the first game may have left for good (caches of glyphs, buffers
    // of the sound and the graphics driver) is in its figures already; later
    // games may move the resident size by allocator noise only.
    constexpr long residentMarginKb = 1024;
    // A leak of 16 B a game moves every round by more.
    constexpr long long roundMarginBytes = 64;
    // How far the noise may move the heap in all.
    constexpr long long noiseMarginBytes = 64 * 1024;
    const std::size_t sprites = spriteStore.size();
    std::vector<Memory> after;
    for (int g = 1; g <= games; ++g) {
        // The first game is the longest, so that it meets every text the
        // later ones draw.
        ASSERT_NO_FATAL_FAILURE(playWholeGame((levelButtons - g % levelButtons) % levelButtons));
        after.push_back(memoryNow());
    }
    const Memory& first = after.front();
    const Memory& last = after.back();
    // What each round left behind, smallest first.
    auto rounds = [&](long long Memory::*figure, const char* unit) {
        std::vector<long long> left;
        for (std::size_t g = round; g < after.size(); g += round)
            left.push_back(after[g].*figure - after[g - round].*figure);
        std::cout << "  " << unit << " left by each round of " << round << " games:";
        for (long long n : left)
            std::cout << " " << n;
        std::cout << "\n";
        std::sort(left.begin(), left.end());
        return left;
    };
    std::cout << "  after game 1: " << first << "\n  after game " << games << ": " << last << "\n";
    const std::vector<long long> blocks = rounds(&Memory::blocks, "blocks");
    const std::vector<long long> bytes = rounds(&Memory::heapBytes, "heap bytes");
    EXPECT_EQ(finished, games);
    EXPECT_EQ(spriteStore.size(), sprites);
    if (residentSizeFollowsTheHeap) {
        EXPECT_LE(last.residentKb - first.residentKb, residentMarginKb);
        EXPECT_LE(last.peakKb - first.peakKb, residentMarginKb);
    }
    // Half the rounds keep every block, a quarter keep the heap's size.
    EXPECT_LE(blocks[blocks.size() / 2], 0) << "blocks from operator new pile up round after round: a leak";
    EXPECT_LE(bytes[bytes.size() / 4], roundMarginBytes) << "the heap grows round after round: a leak";
    EXPECT_LE(last.heapBytes - first.heapBytes, noiseMarginBytes);
}

}  // namespace
