// What one frame of each screen costs on a real display: a clear to black,
// then drawFrame(), which draws the background and the screen and flips,
// exactly as the main loop does it. At 120 frames a second the budget is
// 8.3 ms a frame; whatever is left is CPU the player gets back. The CPU
// column counts the whole process (the GL driver renders on threads of its
// own) but not the X server, which shows up in the wall time only.

#include "app/globals.h"
#include "app/input.h"
#include "app/shell.h"
#include "bench/game_startup.h"

#include <benchmark/benchmark.h>

namespace {

void frame() {
    al_clear_to_color(al_map_rgb(0, 0, 0));
    drawFrame();
}

// A game past its opening, with a wrong answer shown: every element the
// play screen can draw at once.
void setUpRunningGame() {
    Card previous = game.start(3);
    for (int i = 0; i < 10; ++i) {
        const Card shown = game.front();
        game.answer(shown == previous);
        previous = shown;
    }
    onAnswer(game.front() != previous);  // a wrong answer: "+5s" shows
    for (int i = 0; i < 70; ++i)
        game.tick();
    currentCard = game.front();
    openingPhase = false;
}

void runFrames(benchmark::State& state, Screen which, FadeMode fade) {
    if (!gameReady()) {
        state.SkipWithError("start-up failed: run beside data.dat under tools/with-test-env.sh");
        return;
    }
    if (which == Play) {
        setUpRunningGame();
    } else if (which == Results) {
        game.start(0);
        game.abandon();
    }
    screen = which;
    fadeMode = fade;
    fadeFrame = 0;
    for (auto _ : state) {
        if (fade != NoFade)
            fadeFrame = 0;  // every frame a tinted one
        frame();
    }
    if (screen != which)
        state.SkipWithError("the screen changed while measuring");
    state.SetLabel("clear + drawFrame incl. al_flip_display");
}

void BM_FrameMainMenu(benchmark::State& state) { runFrames(state, MainMenu, NoFade); }
void BM_FrameDifficultySelect(benchmark::State& state) { runFrames(state, DifficultySelect, NoFade); }
void BM_FrameAbout(benchmark::State& state) { runFrames(state, About, NoFade); }
void BM_FramePlayMidGame(benchmark::State& state) { runFrames(state, Play, NoFade); }
void BM_FramePlayMidGameFading(benchmark::State& state) { runFrames(state, Play, NextPictureFade); }
void BM_FrameResults(benchmark::State& state) { runFrames(state, Results, NoFade); }

BENCHMARK(BM_FrameMainMenu)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FrameDifficultySelect)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FrameAbout)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FramePlayMidGame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FramePlayMidGameFading)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FrameResults)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
