#!/usr/bin/env bash
# Starts the built game on COUNT damaged archives made from seeds SEED,
# SEED+1, ... and counts what became of each: started (then closed), refused
# with a message, crashed, hung. Each seed names one archive, so a failure is
# replayed with its own seed and a count of 1.
#
#   tools/fuzz.sh SEED COUNT [BUILD_DIR]      (BUILD_DIR: build by default)
#
# The sanitizer build (build-sanitize) also catches memory errors.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seed=${1:?seed}
count=${2:?count}
build=${3:-$root/build}
cmake --build "$build" --target blackbox_tests -j2 >/dev/null
export MORVADEL_FUZZ_SEED=$seed MORVADEL_FUZZ_COUNT=$count ASAN_OPTIONS=detect_leaks=0
cd "$build"
"$root/tools/with-test-env.sh" ./blackbox_tests --gtest_filter='Seeds/ArchiveFuzz.*' --gtest_brief=1 \
    | grep -E '^(seed|\[ *(FAILED|PASSED))'
