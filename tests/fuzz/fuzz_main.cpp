// libFuzzer's entry points, built once for each target: MORVADEL_FUZZ_TARGET
// names the target (png or archive) this program fuzzes.

#include "fuzz/fuzz_targets.h"
#include "fuzz/mutators.h"

namespace {

struct Target {
    void (*setUp)();
    void (*run)(const std::uint8_t* data, std::size_t size);
    std::size_t (*mutate)(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed);
};

// Target's run returns nothing, while fuzzPng gives a bool and fuzzArchive a string, so neither
// fits the pointer type directly; these wrappers drop the result.
void runPng(const std::uint8_t* data, std::size_t size) { fuzzPng(data, size); }
void runArchive(const std::uint8_t* data, std::size_t size) { fuzzArchive(data, size); }

// The macro names one of these two constants, and the other would otherwise draw an
// unused-variable warning.
[[maybe_unused]] const Target png = {setUpPngFuzz, runPng, mutatePicture};
[[maybe_unused]] const Target archive = {setUpArchiveFuzz, runArchive, mutateArchive};
const Target& target = MORVADEL_FUZZ_TARGET;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    target.setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    target.run(data, size);
    // Zero lets libFuzzer add the input to its corpus, whether or not it loaded.
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
    return target.mutate(data, size, maxSize, seed);
}
