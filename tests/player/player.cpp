#include "player/player.h"

#include "player/text_reader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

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

// Pictures of different cards differ over a good part of their area; the
// same card drawn again is pixel for pixel the same.
constexpr double sameAtMost = 0.001;
constexpr double differentAtLeast = 0.02;
constexpr int channelTolerance = 8;

enum class Likeness { Same, Different, Unclear };

Likeness compare(const Image& a, const Image& b) {
    const double share = double(a.differingPixels(b, channelTolerance)) / (double(a.width()) * a.height());
    if (share <= sameAtMost)
        return Likeness::Same;
    if (share >= differentAtLeast)
        return Likeness::Different;
    return Likeness::Unclear;
}

constexpr milliseconds settle{50};          // between captures that must agree
constexpr milliseconds transition{150};     // a new card takes 11 frames at 120 Hz to arrive
constexpr milliseconds reactionLimit{2000};  // for any single visible reaction

}  // namespace

Rect buttonArea(const std::string& stem, int x, int y) {
    const Size size = pngSize(imageDir + stem + "NoFocus.png");
    return {x, y, size.w, size.h};
}

Rect startButton() { return buttonArea("start", 50, 300); }

Rect levelButton(Level level) {
    switch (level) {
    case Level::Easy: return buttonArea("easy", 143, 167);
    case Level::Medium: return buttonArea("medium", 131, 245);
    case Level::Hard: return buttonArea("hard", 132, 324);
    case Level::Insane: return buttonArea("insane", 124, 406);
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
    : window(watched), sightings(record), reader(std::string(MORVADEL_DATA_DIR) + "/fonts/badabb.ttf") {}

Image Player::waitForStillScreen(milliseconds timeout, const Image* unlike) {
    const auto deadline = Clock::now() + timeout;
    Image previous = window.capture();
    while (Clock::now() < deadline) {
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
    const auto deadline = Clock::now() + timeout;
    Image now;
    do {
        now = window.capture(area);
        if (now == expected)
            return true;
        pause(milliseconds(20));
    } while (Clock::now() < deadline);
    sightings.keep("expected", expected);
    sightings.keep("seen-instead", now);
    return false;
}

bool Player::waitForChange(const Rect& area, const Image& before, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        const Image now = window.capture(area);
        if (!now.empty() && now != before)
            return true;
        // A repeated card shows only through its brief transition: look often.
        pause(milliseconds(1));
    } while (Clock::now() < deadline);
    return false;
}

Image Player::waitForStillArea(const Rect& area, milliseconds timeout) {
    // A starved game holds any frame, a transition's too, for about as long
    // as it last took to answer a key: the area must stand still for longer
    // than that, and for two settling pauses at least.
    const auto starved =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2 * lastReactionSeconds));
    const auto still = std::max<Clock::duration>(2 * settle, starved);
    const auto deadline = Clock::now() + timeout + still;
    Image previous = window.capture(area);
    auto since = Clock::now();
    int agreeing = 1;
    while (Clock::now() < deadline) {
        pause(settle);
        Image now = window.capture(area);
        if (!now.empty() && now == previous) {
            ++agreeing;
        } else {
            agreeing = 1;
            since = Clock::now();
        }
        if (agreeing >= 3 && Clock::now() - since >= still)
            return now;
        previous = std::move(now);
    }
    sightings.keep("area-not-still", window.capture());
    throw PlayerStuck("the picture area did not settle");
}

bool Player::clockShown(const Image& screen) const {
    // Whatever the art holds there, the clock adds white glyphs over the
    // opening's top line and is not part of the question overlay.
    return whiteIn(screen, layout::clock) >= whiteIn(openingScreen, layout::clock) + 40
           && screen.crop(layout::clock).differingPixels(questionScreen.crop(layout::clock), channelTolerance) > 40;
}

bool Player::penaltyShown(const Image& screen) const {
    return orangeIn(screen, layout::penaltyMark) >= orangeIn(openingScreen, layout::penaltyMark) + 30;
}

bool Player::onPlayScreen(const Image& screen) const {
    // Nearly all of the answer bar, not every pixel: a damaged font can
    // draw a glyph of the top line far down over it, and the game is still
    // on its play screen. Any other screen replaces most of the bar.
    if (playBand.empty())
        return false;
    const Image band = screen.crop(layout::bottomBand);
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
    if (!waitForChange(layout::picture, levels.crop(layout::picture), reactionLimit))
        throw PlayerStuck("no picture after choosing a level");
    opening.pictureSeconds = secondsBetween(clicked, Clock::now());
    lastReactionSeconds = opening.pictureSeconds;
    std::this_thread::sleep_for(transition);
    opening.firstPicture = waitForStillArea(layout::picture, reactionLimit);
    openingScreen = window.capture();
    sightings.keep("opening", openingScreen);

    // The question overlay with the answer bar ends the opening.
    const Image openingBand = openingScreen.crop(layout::bottomBand);
    if (!waitForChange(layout::bottomBand, openingBand, milliseconds(4000)))
        throw PlayerStuck("the first picture alone never gave way to the question overlay");
    openingEnded = Clock::now();
    questionScreen = window.capture();
    sightings.keep("question", questionScreen);
    opening.aloneSeconds = secondsBetween(clicked, openingEnded);

    const auto deadline = openingEnded + milliseconds(5000);
    for (;;) {
        const Image now = window.capture();
        if (clockShown(now)) {
            opening.clockAfterSeconds = secondsBetween(openingEnded, Clock::now());
            playBand = now.crop(layout::bottomBand);
            sightings.keep("clock", now);
            break;
        }
        if (Clock::now() > deadline)
            throw PlayerStuck("no clock within 5 s of the opening's end");
        pause(milliseconds(10));
    }
    lastPicture = opening.firstPicture;
    return opening;
}

GameRecord Player::play(const std::set<int>& wrongAt, int maxAnswers) {
    GameRecord record;
    std::vector<Image> gallery{lastPicture};
    auto lastPress = openingEnded;
    bool playScreenLeft = false;
    auto known = [&](const Image& picture) {
        return std::any_of(gallery.begin(), gallery.end(),
                           [&](const Image& seen) { return compare(picture, seen) == Likeness::Same; });
    };
    for (int n = 1;; ++n) {
        Image card = waitForStillArea(layout::picture, reactionLimit);
        // A busy machine can hold a transition frame still for a while; once
        // all four pictures are known, anything else is such a frame.
        for (int look = 0; look < 5 && gallery.size() >= 4 && !known(card); ++look)
            card = waitForStillArea(layout::picture, reactionLimit);
        const Image screen = window.capture();
        const auto seen = Clock::now();
        playScreenLeft = !onPlayScreen(screen);
        if (playScreenLeft)
            sightings.keep("play-screen-left", screen);
        if (playScreenLeft || n > maxAnswers)
            break;
        sightings.keep("answer-" + std::to_string(n), screen);

        Answer answer;
        const Likeness likeness = compare(card, lastPicture);
        if (likeness == Likeness::Unclear) {
            sightings.keep("previous-card", lastPicture);
            throw PlayerStuck("cannot tell whether card " + std::to_string(n) + " repeats the one before");
        }
        answer.samePicture = likeness == Likeness::Same;
        answer.saidSame = wrongAt.count(n) ? !answer.samePicture : answer.samePicture;
        answer.penaltyShown = penaltyShown(screen);
        answer.secondsPlayed = secondsBetween(openingEnded, seen);
        answer.secondsDrawnAfter = secondsBetween(openingEnded, lastPress);
        answer.clockText = reader.read(screen, layout::clockText, isWhiteInk);
        answer.errorsText = reader.read(screen, layout::errorsText, isRedInk);
        if (!known(card))
            gallery.push_back(card);
        record.answers.push_back(answer);

        const Key key = answer.saidSame ? Key::Right : Key::Left;
        lastPress = Clock::now();
        // The game answers on the key's press. Even a repeated card arrives
        // through a transition, and the results screen replaces the picture:
        // either way the area changes, and is watched from the press on.
        window.pressKey(key);
        const bool changed = waitForChange(layout::picture, card, reactionLimit);
        const auto changeSeen = Clock::now();
        record.answers.back().reactionSeconds = secondsBetween(lastPress, changeSeen);
        lastReactionSeconds = record.answers.back().reactionSeconds;
        window.releaseKey(key);
        lastPicture = card;
        if (!changed)
            throw PlayerStuck("nothing changed after answer " + std::to_string(n));
        std::this_thread::sleep_until(changeSeen + transition);
    }
    record.playedSeconds = secondsBetween(openingEnded, lastPress);
    record.distinctPictures = int(gallery.size());
    if (!playScreenLeft)
        return record;

    const auto deadline = Clock::now() + milliseconds(3000);
    while (Clock::now() < deadline) {
        const Image screen = waitForStillScreen(reactionLimit);
        if (!onPlayScreen(screen) && screen.count(layout::resultsTime, isOrangeInk) > 50
            && screen.count(layout::resultsErrors, isOrangeInk) > 20) {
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
    const auto deadline = Clock::now() + timeout;
    Image before = window.capture(layout::clock);
    while (int(seen.size()) < changes && Clock::now() < deadline) {
        if (!waitForChange(layout::clock, before, std::chrono::duration_cast<milliseconds>(deadline - Clock::now())))
            break;
        seen.push_back(Clock::now());
        // The new second stands still from the frame it appeared in; a
        // capture caught mid-way through a frame would not.
        Image now = window.capture(layout::clock);
        for (int look = 0; look < 20; ++look) {
            pause(milliseconds(5));
            Image again = window.capture(layout::clock);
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
    return reader.read(results, layout::resultsTime, isOrangeInk);
}

std::string Player::readResultsErrors(const Image& results) const {
    return reader.read(results, layout::resultsErrors, isOrangeInk);
}
