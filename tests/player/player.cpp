#include "player/player.h"

#include "player/text_reader.h"

#include <allegro5/allegro_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

const std::string imageDir = std::string(MORVADEL_DATA_DIR) + "/images/system/";

bool isWhite(const Rgba& p) { return p.r >= 235 && p.g >= 235 && p.b >= 235; }

// The penalty mark's and the results' numbers' colour, (255,50,0): the core
// of each glyph is exactly that, its edges blend into what lies beneath.
bool isPenaltyOrange(const Rgba& p) { return p.r >= 230 && p.g >= 25 && p.g <= 75 && p.b <= 30; }
bool isOrangeInk(const Rgba& p) { return p.r >= 150 && p.g < 150 && p.b < 120 && p.r - p.g > 80; }
// The play screen's clock (white) and error count (red, 255,0,0), at least
// half-covering pixels over whatever lies beneath.
bool isWhiteInk(const Rgba& p) {
    return p.r >= 140 && p.g >= 140 && p.b >= 140 && std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) <= 40;
}
bool isRedInk(const Rgba& p) { return p.r >= 140 && p.g <= 90 && p.b <= 90; }

int whiteIn(const Image& screen, const Rect& r) { return screen.count(r, isWhite); }
int orangeIn(const Image& screen, const Rect& r) { return screen.count(r, isPenaltyOrange); }

// A card drawn in full matches its picture up to the rounding of the
// graphics driver's blending; one on its way in is the background with a
// faint tint of it, and differs nearly everywhere.
constexpr int channelTolerance = 8;
constexpr double sameAtMost = 0.01;

// Where every picture, in full, differs from the background and from a card
// on its way in: a band across the middle, small enough to be looked at
// every millisecond, so that even a repeated card's arrival is seen.
constexpr Rect arrivalBand{areas::picture.x + 32, areas::picture.y + 111, 190, 32};

constexpr milliseconds reactionLimit{2000};  // for any single visible reaction

// The four play pictures as the picture area shows them in full.
std::vector<Image> finishedPictures() {
    std::vector<Image> pictures;
    if (!al_is_system_installed() && !al_install_system(ALLEGRO_VERSION_INT, nullptr))
        return pictures;
    if (!al_is_image_addon_initialized() && !al_init_image_addon())
        return pictures;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS | ALLEGRO_STATE_NEW_FILE_INTERFACE
                               | ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    al_set_standard_file_interface();
    ALLEGRO_BITMAP* background = al_load_bitmap((imageDir + "background.png").c_str());
    for (int i = 0; background && i < 4; ++i) {
        const std::string file = std::string(MORVADEL_DATA_DIR) + "/images/image" + std::to_string(i) + ".png";
        ALLEGRO_BITMAP* picture = al_load_bitmap(file.c_str());
        ALLEGRO_BITMAP* area = al_create_bitmap(areas::picture.w, areas::picture.h);
        if (picture && area) {
            al_set_target_bitmap(area);
            al_clear_to_color(al_map_rgb(0, 0, 0));
            al_draw_bitmap(background, -float(areas::picture.x), -float(areas::picture.y), 0);
            al_draw_bitmap(picture, 0, 0, 0);
            pictures.push_back(Image::of(area));
        }
        al_destroy_bitmap(area);
        al_destroy_bitmap(picture);
    }
    al_destroy_bitmap(background);
    al_restore_state(&state);
    return pictures;
}

}  // namespace

Rect buttonArea(const std::string& stem) {
    const Placement place = placementOf(stem + "NoFocus");
    const Size size = pngSize(imageDir + stem + "NoFocus.png");
    return {place.x, place.y, size.w, size.h};
}

Rect startButton() { return buttonArea("start"); }

Rect levelButton(Level level) {
    switch (level) {
    case Level::Easy: return buttonArea("easy");
    case Level::Medium: return buttonArea("medium");
    case Level::Hard: return buttonArea("hard");
    case Level::Insane: return buttonArea("insane");
    }
    return {};
}

void Sightings::keep(const std::string& what, const Image& image) {
    if (image.empty())
        return;
    char number[16];
    std::snprintf(number, sizeof number, "%03d-", ++serial);
    auto entry = std::make_pair(number + what, image);
    // A whole game is hundreds of pictures: keep the start of the story and
    // its end, where a failure shows.
    if (first.size() < 8)
        first.push_back(std::move(entry));
    else
        last.push_back(std::move(entry));
    if (last.size() > 24)
        last.pop_front();
}

void Sightings::save(const std::string& directory) const {
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    for (const auto& [name, image] : first)
        image.writePng(directory + "/" + name + ".png");
    for (const auto& [name, image] : last)
        image.writePng(directory + "/" + name + ".png");
}

Player::Player(GameWindow& watched, Sightings& record)
    : window(watched), sightings(record), reader(std::string(MORVADEL_DATA_DIR) + "/fonts/badabb.ttf"),
      pictures(finishedPictures()) {
    if (pictures.size() != 4)
        throw PlayerStuck("the four play pictures could not be read from the data folder");
}

Image Player::takeUp(milliseconds timeout) {
    window.takeKeyboardFocus();
    window.movePointer(areas::restX, areas::restY);
    return waitForStillScreen(timeout);
}

Image Player::waitForStillScreen(milliseconds timeout, const Image* unlike) {
    Deadline deadline(timeout);
    Image previous = window.capture();
    while (!deadline.passed()) {
        pause(milliseconds(100));
        Image now = window.capture();
        if (!now.empty() && !now.uniform() && now == previous && !(unlike && now == *unlike))
            return now;
        previous = std::move(now);
    }
    sightings.keep("not-still", previous);
    throw PlayerStuck("the screen did not settle within " + std::to_string(timeout.count()) + " ms");
}

bool Player::waitForScreen(const Image& expected, milliseconds timeout, const Rect& area) {
    Image now;
    if (waitUntil(timeout, [&] { return (now = window.capture(area)) == expected; }))
        return true;
    sightings.keep("expected", expected);
    sightings.keep("seen-instead", now);
    return false;
}

bool Player::waitForChange(const Rect& area, const Image& before, milliseconds timeout) {
    Deadline deadline(timeout);
    do {
        const Image now = window.capture(area);
        if (!now.empty() && now != before)
            return true;
        // A repeated card shows only through its brief transition: look often.
        pause(milliseconds(1));
    } while (!deadline.passed());
    return false;
}

int Player::pictureShown(const Image& screen) const {
    const Image area = screen.crop(areas::picture);
    const double most = sameAtMost * areas::picture.w * areas::picture.h;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (area.differingPixels(pictures[i], channelTolerance) <= most)
            return int(i);
    return -1;
}

Image Player::waitForCardOrEnd(int& picture) {
    Image screen;
    picture = -1;
    const bool seen = waitUntil(reactionLimit, [&] {
        screen = window.capture();
        picture = pictureShown(screen);
        return picture >= 0 || (!screen.empty() && !playBand.empty() && !onPlayScreen(screen));
    });
    if (!seen) {
        sightings.keep("no-card", screen);
        throw PlayerStuck("no card came in full");
    }
    return screen;
}

bool Player::clockShown(const Image& screen) const {
    // Whatever the art holds there, the clock adds white glyphs over the
    // opening's top line and is not part of the question overlay.
    return whiteIn(screen, areas::clock) >= whiteIn(openingScreen, areas::clock) + 40
           && screen.crop(areas::clock).differingPixels(questionScreen.crop(areas::clock), channelTolerance) > 40;
}

bool Player::penaltyShown(const Image& screen) const {
    return orangeIn(screen, areas::penaltyMark) >= orangeIn(openingScreen, areas::penaltyMark) + 30;
}

bool Player::onPlayScreen(const Image& screen) const {
    // Nearly all of the answer bar, not every pixel: a damaged font can
    // draw a glyph of the top line far down over it, and the game is still
    // on its play screen. Any other screen replaces most of the bar.
    if (playBand.empty())
        return false;
    const Image band = screen.crop(areas::bottomBand);
    return band.width() == playBand.width() && band.height() == playBand.height()
        && band.differingPixels(playBand) < band.width() * band.height() / 20;
}

Image Player::openDifficultySelect(bool* startButtonLit) {
    const Rect start = startButton();
    const Image startBefore = window.capture(start);
    window.movePointer(start.centreX(), start.centreY());
    const bool lit = waitForChange(start, startBefore, reactionLimit);
    if (startButtonLit)
        *startButtonLit = lit;
    const Image hovered = window.capture();
    sightings.keep("start-hovered", hovered);
    window.click();
    const Image levels = waitForStillScreen(reactionLimit, &hovered);
    sightings.keep("difficulty", levels);
    return levels;
}

Opening Player::startGame(Level level) {
    Opening opening;
    const Image levels = openDifficultySelect(&opening.startButtonLit);

    const Rect button = levelButton(level);
    const Image levelBefore = window.capture(button);
    window.movePointer(button.centreX(), button.centreY());
    opening.levelButtonLit = waitForChange(button, levelBefore, reactionLimit);
    const auto clicked = Clock::now();
    window.click();

    // The first picture comes in alone over the background.
    if (!waitForChange(areas::picture, levels.crop(areas::picture), reactionLimit))
        throw PlayerStuck("no picture after choosing a level");
    opening.pictureSeconds = secondsBetween(clicked, Clock::now());
    playBand = Image();
    openingScreen = waitForCardOrEnd(opening.firstPicture);
    sightings.keep("opening", openingScreen);

    // The question overlay with the answer bar ends the opening.
    const Image openingBand = openingScreen.crop(areas::bottomBand);
    if (!waitForChange(areas::bottomBand, openingBand, milliseconds(4000)))
        throw PlayerStuck("the first picture alone never gave way to the question overlay");
    openingEnded = Clock::now();
    questionScreen = window.capture();
    sightings.keep("question", questionScreen);
    opening.aloneSeconds = secondsBetween(clicked, openingEnded);

    Image now;
    if (!waitUntil(milliseconds(5000), [&] { return clockShown(now = window.capture()); }))
        throw PlayerStuck("no clock within 5 s of the opening's end");
    opening.clockAfterSeconds = secondsBetween(openingEnded, Clock::now());
    playBand = now.crop(areas::bottomBand);
    sightings.keep("clock", now);
    lastPicture = opening.firstPicture;
    return opening;
}

GameRecord Player::play(const std::set<int>& wrongAt, int maxAnswers) {
    GameRecord record;
    std::set<int> seenPictures{lastPicture};
    auto lastPress = openingEnded;
    bool playScreenLeft = false;
    for (int n = 1;; ++n) {
        // However long a busy machine holds a card on its way in, only a
        // card in full is judged.
        int card = -1;
        const Image screen = waitForCardOrEnd(card);
        const auto seen = Clock::now();
        playScreenLeft = card < 0;
        if (playScreenLeft)
            sightings.keep("play-screen-left", screen);
        if (playScreenLeft || n > maxAnswers)
            break;
        sightings.keep("answer-" + std::to_string(n), screen);

        Answer answer;
        answer.picture = card;
        answer.samePicture = card == lastPicture;
        answer.saidSame = wrongAt.count(n) ? !answer.samePicture : answer.samePicture;
        answer.penaltyShown = penaltyShown(screen);
        answer.secondsPlayed = secondsBetween(openingEnded, seen);
        answer.secondsDrawnAfter = secondsBetween(openingEnded, lastPress);
        answer.clockText = reader.read(screen, areas::clockText, isWhiteInk);
        answer.errorsText = reader.read(screen, areas::errorsText, isRedInk);
        seenPictures.insert(card);
        record.answers.push_back(answer);

        const Key key = answer.saidSame ? Key::Right : Key::Left;
        const Image arriving = screen.crop(arrivalBand);
        lastPress = Clock::now();
        // The game answers on the key's press. Even a repeated card arrives
        // through a transition, and the results screen replaces the picture:
        // either way the area changes, and is watched from the press on.
        window.pressKey(key);
        const bool changed = waitForChange(arrivalBand, arriving, reactionLimit);
        record.answers.back().reactionSeconds = secondsBetween(lastPress, Clock::now());
        window.releaseKey(key);
        lastPicture = card;
        if (!changed)
            throw PlayerStuck("nothing changed after answer " + std::to_string(n));
    }
    record.playedSeconds = secondsBetween(openingEnded, lastPress);
    record.distinctPictures = int(seenPictures.size());
    if (!playScreenLeft)
        return record;

    Deadline deadline(milliseconds(3000));
    while (!deadline.passed()) {
        const Image screen = waitForStillScreen(reactionLimit);
        if (!onPlayScreen(screen) && screen.count(areas::resultsTime, isOrangeInk) > 50
            && screen.count(areas::resultsErrors, isOrangeInk) > 20) {
            record.resultsShown = true;
            record.results = screen;
            sightings.keep("results", screen);
            break;
        }
    }
    return record;
}

std::vector<Clock::time_point> Player::watchClock(int changes, milliseconds timeout) {
    std::vector<Clock::time_point> seen;
    Deadline deadline(timeout);
    Image before = window.capture(areas::clock);
    while (int(seen.size()) < changes && !deadline.passed()) {
        const Image changing = window.capture(areas::clock);
        if (changing.empty() || changing == before) {
            pause(milliseconds(1));
            continue;
        }
        seen.push_back(Clock::now());
        // The new second stands still from the frame it appeared in; a
        // capture caught mid-way through a frame would not.
        Image now = window.capture(areas::clock);
        for (int look = 0; look < 20; ++look) {
            pause(milliseconds(5));
            Image again = window.capture(areas::clock);
            const bool still = again == now;
            now = std::move(again);
            if (still)
                break;
        }
        before = std::move(now);
    }
    return seen;
}

std::string Player::readResultsTime(const Image& results) const {
    return reader.read(results, areas::resultsTime, isOrangeInk);
}

std::string Player::readResultsErrors(const Image& results) const {
    return reader.read(results, areas::resultsErrors, isOrangeInk);
}
