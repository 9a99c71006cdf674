// The cost of the rules and of finding a sprite by name, with no display.

#include "assets/sprite_store.h"
#include "logic/game.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A whole game: the deal, then every card answered right.
void BM_DealAndPlayWholeGame(benchmark::State& state) {
    const int level = int(state.range(0));
    Game game;
    int answers = 0;
    for (auto _ : state) {
        Card previous = game.start(level);
        while (!game.isOver()) {
            const Card shown = game.front();
            benchmark::DoNotOptimize(game.answer(shown == previous));
            previous = shown;
            ++answers;
        }
    }
    state.counters["answers"] = benchmark::Counter(double(answers) / double(state.iterations()));
}
BENCHMARK(BM_DealAndPlayWholeGame)->DenseRange(0, 3)->ArgName("level");

// A menu frame looks up a dozen names; the store holds the game's 26.
void BM_LookupSprite(benchmark::State& state) {
    std::vector<std::string> names;
    for (const auto& [name, path] : imageCatalogue)
        names.push_back(name);
    for (std::size_t i = 0; i < pictureFiles.size(); ++i)
        names.push_back("image" + std::to_string(i));
    for (const std::string& name : names)
        lookupSprite(name);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&lookupSprite(names[next]));
        next = next + 1 == names.size() ? 0 : next + 1;
    }
    state.counters["storeSize"] = double(spriteStore.size());
}
BENCHMARK(BM_LookupSprite);

}  // namespace
