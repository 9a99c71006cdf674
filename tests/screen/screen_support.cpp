/*
 * Runs the real game inside the test process and compares its frames with references painted from
 * the game's own sprites and font. SetUp resets the game's global state, initialises it and
 * creates one canvas, which both drawGameFrame and render clear and draw on, so each result has to
 * be taken as an Image before the next drawing. Input and clock ticks go straight to the game's
 * handlers, which leaves time entirely in the test's hands. Player works on the global game and
 * needs one that has been started.
 */
#include "screen/screen_support.h"


#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Rect rectOf(const char* sprite) {
    const Sprite& s = lookupSprite(sprite);
    return {s.getX(), s.getY(), s.getWidth(), s.getHeight()};
}

Rect unite(const Rect& a, const Rect& b) {
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    // Width and height come from the outer edges, so a gap between the two is included: 10x10
    // rectangles at (0,0) and (20,5) give 30x15 at (0,0).
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

int countDifferences(const Image& a, const Image& b, const Rect& area) {
    const int right = std::min({area.right(), a.width(), b.width()});
    const int bottom = std::min({area.bottom(), a.height(), b.height()});
    // Clips to what both images have: an area from x 100, 50 wide, on images 120 wide keeps 20
    // columns. An area starting past the edge gets size 0 instead of a negative one. Pixels that
    // only one image has are not counted as differences.
    const Rect common = {area.x, area.y, std::max(0, right - area.x), std::max(0, bottom - area.y)};
    return a.crop(common).differingPixels(b.crop(common));
}

std::string buildDir() { return MORVADEL_BUILD_DIR; }

const char* screenName(Screen s) {
    switch (s) {
    case MainMenu: return "MainMenu";
    case DifficultySelect: return "DifficultySelect";
    case Play: return "Play";
    case About: return "About";
    case Results: return "Results";
    }
    return "?";
}

namespace {

std::string currentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "unknown";
    // Names of parameterised tests contain slashes, which would be taken for directories in the
    // path of a saved picture.
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

}  // namespace

void GameOnDisplay::SetUp() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tools/with-test-env.sh";
    // One sink for the whole process: the game opens its sound output once
    // and keeps it to the process end, even across shutdown().
    static PrivateSink processSink("morvadel_screens");
    sink = &processSink;
    ASSERT_TRUE(sink->ok()) << "no PulseAudio server: run under tools/with-test-env.sh";
    // Read by the sound library when the game opens its output stream.
    setenv("PULSE_SINK", sink->name().c_str(), 1);

    // The state a fresh process starts with, in case several tests share one.
    startupFailed = false;
    // These are globals that outlive a test, so a value left by the previous one would carry over.
    // They are set before initialise(), which thus starts from the same state each time.
    screen = MainMenu;
    soundEnabled = true;
    musicPlaying = false;
    fadeMode = FirstPictureFade;
    fadeFrame = 0;
    openingPhase = false;
    lastAnswerCorrect = true;
    pointerSeen = false;
    pointerX = pointerY = 0;
    game.abandon();

    initialise();
    ASSERT_FALSE(startupFailed);
    screen = MainMenu;
    // The clocks run for the main loop, which these tests replace.
    al_stop_timer(drawTimer);
    // With both timers stopped, game seconds pass only when a test calls onClockTick(), so
    // expected times are exact.
    al_stop_timer(playTimer);
    // Created only after initialise() has succeeded; it stays null when SetUp stops earlier, which
    // TearDown checks for.
    canvas = al_create_bitmap(displayWidth, displayHeight);
    ASSERT_NE(canvas, nullptr);
}

void GameOnDisplay::TearDown() {
    if (canvas) {
        // The canvas may still be the drawing target, so the target moves to the window before the
        // bitmap is destroyed. Both need the display, hence they come before shutdown().
        al_set_target_backbuffer(display);
        al_destroy_bitmap(canvas);
        canvas = nullptr;
    }
    shutdown();
    musicPlaying = false;
    // Only the pointer is dropped; the sink itself is static in SetUp and lives on for the next
    // test.
    sink = nullptr;
}

Image GameOnDisplay::drawGameFrame() {
    // drawFrame flips the display; with the canvas as target the flip shows an
    // untouched back buffer and the frame stays readable here.
    al_set_target_bitmap(canvas);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    drawFrame();
    return Image::of(canvas);
}

Image GameOnDisplay::render(const std::function<void()>& draw) {
    al_set_target_bitmap(canvas);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    draw();
    return Image::of(canvas);
}

void GameOnDisplay::paint(const char* sprite) {
    const Sprite& s = lookupSprite(sprite);
    // A failed ASSERT leaves only this function: the sprite is reported by name and skipped, and
    // the caller goes on painting.
    ASSERT_NE(s.getBitmap(), nullptr) << sprite;
    al_draw_bitmap(s.getBitmap(), float(s.getX()), float(s.getY()), 0);
}

void GameOnDisplay::paint(const TextPlace& place, const std::string& text) {
    al_draw_text(font, allegroColour(place.colour), float(place.x), float(place.y), ALLEGRO_ALIGN_CENTRE,
                 text.c_str());
}

void GameOnDisplay::paint(const TextRow& row, const std::string& text) {
    al_draw_text(font, allegroColour(row.colour), displayWidth / 2.0f, float(row.y), ALLEGRO_ALIGN_CENTRE,
                 text.c_str());
}

void GameOnDisplay::saveFrame(const Image& frame, const std::string& label, const std::string& folder) {
    const std::string dir = buildDir() + "/" + folder;
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + currentTestName() + "-" + label + ".png";
    if (frame.writePng(path))
        std::fprintf(stderr, "saved %s\n", path.c_str());
}

::testing::AssertionResult GameOnDisplay::sameArea(const Image& actual, const Image& expected,
                                                   const Rect& area, const std::string& label) {
    const int differences = countDifferences(actual, expected, area);
    if (differences == 0)
        return ::testing::AssertionSuccess();
    // Both pictures are saved under the test's name and the label, so labels must differ within a
    // test or a later failure overwrites an earlier one.
    saveFrame(actual, label + "-actual");
    saveFrame(expected, label + "-expected");
    return ::testing::AssertionFailure()
           << label << ": " << differences << " pixels differ in (" << area.x << "," << area.y << ") "
           << area.w << "x" << area.h;
}

::testing::AssertionResult GameOnDisplay::differentArea(const Image& a, const Image& b,
                                                        const Rect& area, const std::string& label) {
    if (countDifferences(a, b, area) > 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << label << ": the two references are identical in (" << area.x
                                         << "," << area.y << ") " << area.w << "x" << area.h
                                         << ", so this comparison proves nothing";
}

void GameOnDisplay::pressOn(const char* sprite) {
    const Rect r = rectOf(sprite);
    pressAt(r.x + r.w / 2, r.y + r.h / 2);
}

void GameOnDisplay::startThroughButton(const char* levelButton) {
    // The selection screen is entered directly, but the level is chosen by a real press, so the
    // button's own handling starts the game.
    changeScreen(DifficultySelect);
    pressOn(levelButton);
    ASSERT_EQ(screen, Play) << levelButton;
    ASSERT_FALSE(game.isOver());
}

void GameOnDisplay::passOpening() {
    ASSERT_TRUE(openingPhase);
    // Two ticks alone do not end the opening; it is the drawn frame that clears the flag, so the
    // order matters.
    onClockTick();
    onClockTick();
    drawGameFrame();
    ASSERT_FALSE(openingPhase);
}

void GameOnDisplay::playEasyGameToResults() {
    startThroughButton("easyNoFocus");
    Player player;
    passOpening();
    player.finish();
    drawGameFrame();
    ASSERT_EQ(screen, Results);
}

void Player::answer(bool right) {
    // Read before the key press, because judging the answer may change which card is in front.
    const Card judged = game.front();
    ASSERT_NE(judged.get(), -1) << "no card left to judge";
    const bool same = judged == previous;
    // RIGHT claims that the card equals the previous one, LEFT that it differs. For two different
    // cards, same is false: a right answer gives LEFT, and a deliberately wrong one gives RIGHT.
    onKeyDown(right == same ? ALLEGRO_KEY_RIGHT : ALLEGRO_KEY_LEFT);
    EXPECT_EQ(lastAnswerCorrect, right);
    // The judged card becomes the one to compare with next, whether the answer was right or wrong.
    previous = judged;
}

void Player::finish() {
    // The limit ends the loop should the game never finish, since a failed check inside answer()
    // returns only from answer().
    for (int guard = 0; guard < 1000 && !game.isOver(); ++guard)
        answer(true);
    ASSERT_TRUE(game.isOver());
}
