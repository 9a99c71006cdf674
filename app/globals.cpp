/*
 * Defines the state that start-up, input, drawing and shutdown share. Start-up fills the Allegro
 * pointers and the sprite store, the input handlers change the screen, card and game values, and
 * shutdown releases the Allegro objects.
 */
#include "app/globals.h"

#include "assets/sprite_store.h"

const char* const gameTitle = "Morvadel";
const char* const fontFile = "fonts/badabb.ttf";
const char* const musicFile = "sounds/sound.ogg";

bool startupFailed = false;

// These pointers stay null until the start-up step that creates each has succeeded, which is how
// shutdown knows what there is to destroy.
ALLEGRO_DISPLAY* display = nullptr;
ALLEGRO_BITMAP* frameBitmap = nullptr;
ALLEGRO_EVENT_QUEUE* eventQueue = nullptr;
ALLEGRO_TIMER* drawTimer = nullptr;
ALLEGRO_TIMER* playTimer = nullptr;
ALLEGRO_FONT* font = nullptr;
ALLEGRO_SAMPLE* music = nullptr;
ALLEGRO_SAMPLE_ID musicId = {};
bool musicPlaying = false;
bool soundEnabled = true;

// Starts true so that the first event handled can lead to a frame without waiting for a drawTimer
// tick.
bool redrawPending = true;
double gameClockStartedAt = 0.0;
Screen screen = MainMenu;

FadeMode fadeMode = FirstPictureFade;
int fadeFrame = 0;
bool openingPhase = false;
bool lastAnswerCorrect = true;

Card currentCard;
Game game;

bool pointerSeen = false;
int pointerX = 0;
int pointerY = 0;

// imageStep looks a name up with at(), which throws when it is missing, so each single image in
// the layout needs an entry here.
const std::map<std::string, const char*> imageCatalogue = {
    {"background", "images/system/background.png"},
    {"logo", "images/system/logo.png"},
    {"icon", "images/system/icon.png"},
    {"startNoFocus", "images/system/startNoFocus.png"},
    {"startFocus", "images/system/startFocus.png"},
    {"aboutNoFocus", "images/system/aboutNoFocus.png"},
    {"aboutFocus", "images/system/aboutFocus.png"},
    {"soundOn", "images/system/soundOn.png"},
    {"soundOff", "images/system/soundOff.png"},
    {"easyNoFocus", "images/system/easyNoFocus.png"},
    {"easyFocus", "images/system/easyFocus.png"},
    {"mediumNoFocus", "images/system/mediumNoFocus.png"},
    {"mediumFocus", "images/system/mediumFocus.png"},
    {"hardNoFocus", "images/system/hardNoFocus.png"},
    {"hardFocus", "images/system/hardFocus.png"},
    {"insaneNoFocus", "images/system/insaneNoFocus.png"},
    {"insaneFocus", "images/system/insaneFocus.png"},
    {"aboutInfo", "images/system/aboutInfo.png"},
    {"gameQuestion", "images/system/gameQuestion.png"},
    {"selectDifficulty", "images/system/selectDifficulty.png"},
    {"noYes", "images/system/noYes.png"},
    {"back", "images/system/back.png"},
};
const PictureList pictureFiles;
SpriteStore spriteStore;
