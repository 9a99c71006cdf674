// What the browser tests hold the page to, from the desktop game itself: the
// scripted player plays the real game in its window and keeps its screens,
// and reads the numbers of a results screen captured from the page.
//
//   web_reference screens DIR   main-menu, difficulty, about and results
//                               (an easy game, wrong at answers 5 and 10)
//                               as DIR/NAME.rgba (384x512, 4 bytes a pixel)
//   web_reference read FILE     prints the results screen's "time errors"
//   web_reference music DIR     the damaged music files the desktop's tests
//                               use, as DIR/NAME.ogg, and prints a line
//                               "NAME plays" or "NAME refused" for each

#include "player/display_turn.h"
#include "player/game_process.h"
#include "player/player.h"
#include "player/text_reader.h"
#include "support/archive_damage.h"
#include "support/damaged_music.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

bool save(const Image& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (const Rgba& p : image.all()) {
        const char bytes[] = {char(p.r), char(p.g), char(p.b), char(p.a)};
        out.write(bytes, 4);
    }
    return bool(out);
}

Image load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != std::size_t(areas::window.w) * std::size_t(areas::window.h) * 4)
        return {};
    Image image(areas::window.w, areas::window.h);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(image.width()) + std::size_t(x)) * 4;
            image.at(x, y) = {std::uint8_t(bytes[i]), std::uint8_t(bytes[i + 1]), std::uint8_t(bytes[i + 2]),
                              std::uint8_t(bytes[i + 3])};
        }
    return image;
}

void clickAt(GameWindow& window, const Rect& r) {
    window.movePointer(r.x + r.w / 2, r.y + r.h / 2);
    window.click();
    window.movePointer(areas::restX, areas::restY);
}

int screens(const std::string& dir) {
    DisplayTurn turn{milliseconds(240000)};
    XConnection x;
    if (!x.ok() || !turn.held()) {
        std::cerr << "no X display of its own: run under tools/with-test-env.sh\n";
        return 1;
    }
    GameProcess game;
    if (const std::string problem = game.start(MORVADEL_EXE); !problem.empty()) {
        std::cerr << problem << "\n";
        return 1;
    }
    const XWindowId found = x.waitForWindow("Morvadel", game.pid(), milliseconds(20000));
    if (found == 0) {
        std::cerr << "no window titled Morvadel\n" << game.errorOutput();
        return 1;
    }
    GameWindow window(x.get(), found);
    window.takeKeyboardFocus();
    window.movePointer(areas::restX, areas::restY);
    Sightings sightings;
    Player player(window, sightings);
    const Image mainMenu = player.waitForStillScreen(milliseconds(20000));
    // The pointer leaves the start button, which lies over a level button.
    const Image difficultyLit = player.openDifficultySelect();
    window.movePointer(areas::restX, areas::restY);
    const Image difficulty = player.waitForStillScreen(milliseconds(5000), &difficultyLit);
    window.tap(Key::Escape);
    player.waitForScreen(mainMenu, milliseconds(5000));
    clickAt(window, buttonArea("about"));
    const Image about = player.waitForStillScreen(milliseconds(5000), &mainMenu);
    window.tap(Key::Escape);
    player.waitForScreen(mainMenu, milliseconds(5000));
    player.startGame(Level::Easy);
    const GameRecord record = player.play({5, 10}, 40);
    window.requestClose();
    game.waitForExit(milliseconds(10000));
    if (!record.resultsShown) {
        std::cerr << "the desktop game showed no results screen\n";
        return 1;
    }
    const bool ok = save(mainMenu, dir + "/main-menu.rgba") && save(difficulty, dir + "/difficulty.rgba")
        && save(about, dir + "/about.rgba") && save(record.results, dir + "/results.rgba");
    std::cout << "played " << record.playedSeconds << " s, " << record.answers.size() << " answers\n";
    return ok ? 0 : 1;
}

int read(const std::string& file) {
    const Image results = load(file);
    if (results.empty()) {
        std::cerr << file << " is no 384x512 RGBA capture\n";
        return 1;
    }
    const DigitReader reader(std::string(MORVADEL_DATA_DIR) + "/fonts/badabb.ttf");
    if (!reader.error().empty()) {
        std::cerr << reader.error() << "\n";
        return 1;
    }
    // The results' numbers are orange over the dark art, as the player reads them.
    const InkTest orange = [](const Rgba& p) { return p.r >= 150 && p.g < 150 && p.b < 120 && p.r - p.g > 80; };
    std::cout << reader.read(results, areas::resultsTime, orange) << " "
              << reader.read(results, areas::resultsErrors, orange) << "\n";
    return 0;
}

int music(const std::string& dir) {
    const std::string whole = readBytes(std::string(MORVADEL_DATA_DIR) + "/sounds/sound.ogg");
    for (const DamagedMusic& row : damagedMusic) {
        writeBytes(dir + "/" + row.name + ".ogg", row.damage(whole));
        std::cout << row.name << (row.plays ? " plays" : " refused") << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "screens")
        return screens(argv[2]);
    if (mode == "read")
        return read(argv[2]);
    if (mode == "music")
        return music(argv[2]);
    std::cerr << "usage: web_reference screens DIR | read FILE | music DIR\n";
    return 2;
}
