#pragma once
// The state of the program. Every global is defined once, in globals.cpp,
// and lives from program load to process end.

#include "assets/layout.h"
#include "logic/game.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_font.h>

enum Screen : int {
    MainMenu = 0,
    DifficultySelect = 1,
    Play = 2,
    About = 3,
    Results = 4,
};

extern const char* const gameTitle;
extern const char* const fontFile;
extern const char* const musicFile;

extern bool startupFailed;

extern ALLEGRO_DISPLAY* display;
// Where frames are drawn at the game's size when the window is larger
// (app/window_scale.h); null when they are drawn onto the window itself.
extern ALLEGRO_BITMAP* frameBitmap;
extern ALLEGRO_EVENT_QUEUE* eventQueue;
extern ALLEGRO_TIMER* drawTimer;
extern ALLEGRO_TIMER* playTimer;
extern ALLEGRO_FONT* font;
extern ALLEGRO_SAMPLE* music;
extern ALLEGRO_SAMPLE_ID musicId;
extern bool musicPlaying;
extern bool soundEnabled;

extern bool redrawPending;
// When playTimer was last restarted for a new game (al_get_time seconds);
// its ticks from before then are not counted.
extern double gameClockStartedAt;
extern Screen screen;

// How the picture on the play screen arrives.
enum FadeMode : int {
    NoFade = 0,            // no transition: the picture stands, drawn plainly
    FirstPictureFade = 1,  // a game's first picture, from a near-white tint
    NextPictureFade = -1,  // every later picture, towards full colour
};

// Play-screen state: the picture transition, the opening phase, and whether
// the penalty mark shows.
extern FadeMode fadeMode;
extern int fadeFrame;
extern bool openingPhase;
extern bool lastAnswerCorrect;

extern Card currentCard;
extern Game game;

// Where the pointer was last seen in the window, so that a screen change can
// light the button under it at once instead of the one left lit from an
// earlier visit. Forgotten when the pointer leaves the window.
extern bool pointerSeen;
extern int pointerX;
extern int pointerY;
