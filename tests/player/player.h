#pragma once
// A scripted player. It knows the layout of the game's screens and the
// colours of its texts, and of its code only the tables of where the images
// sit and where the screens write (assets/layout.h, assets/texts.h):
// everything it learns comes from the window's
// pixels, everything it does goes through the pointer and the keyboard.

#include "assets/layout.h"
#include "assets/texts.h"
#include "player/display_turn.h"
#include "player/text_reader.h"
#include "support/image.h"
#include "support/x_display.h"

#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace areas {
constexpr Rect window{0, 0, displayWidth, displayHeight};
// At their places, the sizes of their images in the data folder.
constexpr Rect picture{placementOf(playPictures).x, placementOf(playPictures).y, 254, 254};
// noYes on the play screen; the back button and the sound toggle elsewhere.
constexpr Rect bottomBand{0, placementOf("noYes").y, window.w, window.h - placementOf("noYes").y};
constexpr Rect soundToggle{placementOf("soundOn").x, placementOf("soundOn").y, 44, 32};
constexpr Rect backButton{placementOf("back").x, placementOf("back").y, 100, 38};
// The top line of the play screen, around the centres of its texts: the
// clock's figures, the penalty mark to the window's edge, and the wider
// bands the error count and the clock are read in.
constexpr int lineHeight = 56;
constexpr Rect clock{playClock.x - 62, playClock.y, 105, lineHeight};
constexpr Rect penaltyMark{playPenalty.x - 52, playPenalty.y, window.w - (playPenalty.x - 52), lineHeight};
constexpr Rect errorsText{0, playErrors.y, playErrors.x + 76, lineHeight};
constexpr Rect clockText{playClock.x - 97, playClock.y, window.w - (playClock.x - 97), lineHeight};
// The results' values, in bands centred across the window.
constexpr Rect resultsTime{window.w / 2 - 130, ::resultsTime.y, 260, 60};
constexpr Rect resultsErrors{window.w / 2 - 130, ::resultsErrors.y, 260, 60};
// Over no button of any screen.
constexpr int restX = 10;
constexpr int restY = 250;
}  // namespace areas

enum class Level { Easy, Medium, Hard, Insane };

// The area of a button as its NoFocus image covers it (the lit image is
// drawn over all of it), at its place in the layout; sizes come from the
// images in the data folder.
Rect buttonArea(const std::string& stem);
Rect levelButton(Level level);
Rect startButton();

// The player cannot go on: the screen did not do what any game would.
struct PlayerStuck : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The last screens the player looked at, kept to be saved when a test fails.
class Sightings {
public:
    void keep(const std::string& what, const Image& image);
    void save(const std::string& directory) const;

private:
    // How the game began and how it went on at the end.
    std::vector<std::pair<std::string, Image>> first;
    std::deque<std::pair<std::string, Image>> last;
    int serial = 0;
};

struct Opening {
    bool startButtonLit = false;  // the start button changed under the pointer
    bool levelButtonLit = false;
    double pictureSeconds = 0;    // level click to the first change of the picture
    double aloneSeconds = 0;      // level click to the question overlay
    double clockAfterSeconds = 0; // overlay to the first frame with a clock
    int firstPicture = -1;        // which of the four pictures came first
};

struct Answer {
    int picture = -1;          // which of the four pictures the card shows
    bool samePicture = false;  // as seen: this card equals the one before
    bool saidSame = false;     // RIGHT pressed
    bool penaltyShown = false; // "+5s" on screen while this card waited
    std::string clockText;      // as read off the play screen
    std::string errorsText;
    double secondsPlayed = 0;   // end of the opening to this card's capture
    // End of the opening to the last moment the frame captured cannot have
    // been drawn before: the press it answers (the card changed after it).
    // However long a starved game shows that frame, its clock had reached
    // at least this much of the game when it drew it.
    double secondsDrawnAfter = 0;
    double reactionSeconds = 0; // the key's press to the first change seen
};

struct GameRecord {
    std::vector<Answer> answers;
    bool resultsShown = false;
    double playedSeconds = 0;  // end of the opening to the last answer
    int distinctPictures = 0;
    Image results;
};

class Player {
public:
    Player(GameWindow& watched, Sightings& record);

    // Takes the window's keyboard, rests the pointer where no button lights
    // and waits for the first still screen: the main menu as a game starts.
    Image takeUp(milliseconds timeout);
    // Waits for a drawn, still screen other than `unlike` (if given).
    Image waitForStillScreen(milliseconds timeout, const Image* unlike = nullptr);
    bool waitForScreen(const Image& expected, milliseconds timeout, const Rect& area = areas::window);
    // Waits until the area looks different from `before`.
    bool waitForChange(const Rect& area, const Image& before, milliseconds timeout);
    // Which of the four play pictures the picture area of `screen` shows in
    // full; -1 for anything else (a card on its way in, another screen).
    int pictureShown(const Image& screen) const;

    // From the still main menu: onto the start button, click, and the
    // difficulty selection once it stands still.
    Image openDifficultySelect(bool* startButtonLit = nullptr);
    // From the still main menu, with the pointer at rest: start button, level
    // button, the first picture alone, the question overlay, the clock.
    Opening startGame(Level level);
    // Judges each new card against the one before and answers by arrow key,
    // deliberately wrong at the given answer numbers (1-based), until the
    // play screen goes or maxAnswers were given.
    GameRecord play(const std::set<int>& wrongAt, int maxAnswers);
    bool onPlayScreen(const Image& screen) const;
    // On the play screen with the clock shown: the moments at which the
    // clock was seen to change, `changes` of them, watched closely.
    std::vector<Clock::time_point> watchClock(int changes, milliseconds timeout);

    // Whether the digits of the game's font could be prepared for reading.
    const std::string& readerProblem() const { return reader.error(); }
    // The two numbers of the results screen as read off it.
    std::string readResultsTime(const Image& results) const;
    std::string readResultsErrors(const Image& results) const;

private:
    bool clockShown(const Image& screen) const;
    bool penaltyShown(const Image& screen) const;
    // Waits until the picture area shows one of the four pictures in full,
    // or (once the play screen is known) the play screen has gone.
    Image waitForCardOrEnd(int& picture);

    GameWindow& window;
    Sightings& sightings;
    DigitReader reader;
    // The four play pictures as the picture area shows them once a card has
    // arrived: each over the background, as the data folder holds them.
    std::vector<Image> pictures;

    // Learnt during the opening: the screen with neither clock nor mark, the
    // question overlay, and the play screen's bottom band.
    Image openingScreen;
    Image questionScreen;
    Image playBand;
    int lastPicture = -1;
    Clock::time_point openingEnded;
};
