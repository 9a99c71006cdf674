#!/usr/bin/env bash
# Fuzzes everything the game reads, two ways.
#
# In-process, coverage-guided, with AddressSanitizer and
# UndefinedBehaviorSanitizer (libFuzzer; the targets are tests/fuzz/):
#
#   tools/fuzz.sh build                  builds build-fuzz/fuzz_png and build-fuzz/fuzz_archive
#   tools/fuzz.sh run TARGET SECONDS [LIBFUZZER ARGS...]
#                                        fuzzes TARGET (png or archive) from its corpus
#   tools/fuzz.sh replay                 runs every kept input through both targets once
#   tools/fuzz.sh ci [SECONDS]           build, replay, then both targets side by side for
#                                        SECONDS each (60), and one line of what they did
#   tools/fuzz.sh keep TARGET            merges what runs found into the committed corpus:
#                                        inputs of up to 32 KB that reach code the seeds
#                                        and the real files do not
#
# A run starts from the committed corpus (tests/fuzz/corpus/TARGET), the
# hand-made seeds (build-fuzz/fuzz-seeds/TARGET), the real files (the
# pictures of data/, the built data.dat) and what earlier runs here added
# (build-fuzz/corpus/TARGET). A finding (an input that crashed, failed a
# check, took longer than the time limit or more memory than the limit) is
# written to build-fuzz/findings/TARGET/; keep it as a regression case in
# tests/fuzz/regressions/TARGET/ once the game is fixed, and the ordinary
# suite replays it on every run.
#
# Against the real executable, one damaged archive per seed (blind damage,
# a few archives a second, in a real window):
#
#   tools/fuzz.sh SEED COUNT [BUILD_DIR]  (BUILD_DIR: build by default)
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build=$root/build-fuzz
fuzz=$root/tests/fuzz

# An input may take this long (s) and this much memory (MB) before it counts
# as a hang or as an allocation run wild. The slowest whole inputs take a
# small part of either (docs/testing.md has the figures).
declare -A timeout=([png]=10 [archive]=20)
declare -A memory=([png]=1024 [archive]=2048)

build_targets() {
    "$root/tools/install-missing.sh" "${game_packages[@]}" "${fuzz_packages[@]}"
    cmake -S "$root" -B "$build" --preset=fuzz >/dev/null
    cmake --build "$build" -j"$(morvadel_jobs)" --target fuzz_png fuzz_archive
}

check_target() { # TARGET
    case "$1" in png | archive) ;; *) echo "no fuzz target '$1' (png or archive)" >&2; exit 2 ;; esac
    [ -x "$build/fuzz_$1" ] || { echo "no $build/fuzz_$1: run tools/fuzz.sh build first" >&2; exit 1; }
}

# The folders a run reads its inputs from, the one it adds to first.
corpus_of() { # TARGET
    local real
    mkdir -p "$build/corpus/$1" "$build/real/$1" "$fuzz/corpus/$1" "$fuzz/regressions/$1"
    if [ "$1" = png ]; then
        real=$root/data/images
    else
        cp "$build/data.dat" "$build/real/archive/"
        real=$build/real/archive
    fi
    echo "$build/corpus/$1" "$fuzz/corpus/$1" "$build/fuzz-seeds/$1" "$real"
}

# libFuzzer's settings for TARGET; the game's own failure lines on stderr
# are silenced (-close_fd_mask=2), libFuzzer's and the sanitizers' are not.
options_of() { # TARGET
    mkdir -p "$build/findings/$1"
    echo -dict="$fuzz/$1.dict" -timeout="${timeout[$1]}" -rss_limit_mb="${memory[$1]}" \
        -artifact_prefix="$build/findings/$1/" -close_fd_mask=2 -print_final_stats=1
}

run_target() { # TARGET SECONDS [ARGS...]
    local target=$1 seconds=$2
    shift 2
    check_target "$target"
    # shellcheck disable=SC2046 # folders and options are words
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} "$build/fuzz_$target" $(options_of "$target") \
        -max_total_time="$seconds" "$@" $(corpus_of "$target")
}

# What a run's log says: its executions, speed and coverage, and whether it
# found anything.
summarise() { # TARGET LOG STATUS
    local target=$1 log=$2 status=$3 runs speed cov ft
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    if [ "$status" -eq 0 ]; then
        printf 'fuzz_%s: %s executions, %s a second, cov: %s ft: %s, nothing found\n' \
            "$target" "${runs:-0}" "${speed:-0}" "${cov:-?}" "${ft:-?}"
    else
        printf 'fuzz_%s: FOUND after %s executions (exit %d):\n' "$target" "${runs:-0}" "$status"
        grep -E '^(finding|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" | head -n 8
    fi
}

replay() {
    local target status=0
    for target in png archive; do
        check_target "$target"
        # Every kept input once: the committed corpus, the regression cases,
        # the seeds and the real files, and nothing that earlier runs here added.
        # shellcheck disable=SC2046
        "$build/fuzz_$target" $(options_of "$target") -runs=0 \
            "$fuzz/regressions/$target" $(corpus_of "$target" | cut -d' ' -f2-) \
            >"$build/replay-$target.log" 2>&1 || { status=$?; tail -n 30 "$build/replay-$target.log" >&2; }
        echo "fuzz_$target: replayed $(grep -o 'INITED.*' "$build/replay-$target.log" | head -n 1 || echo nothing)"
    done
    return $status
}

ci() { # SECONDS
    local seconds=${1:-60} target status=0 pids=() note=()
    build_targets
    replay
    for target in png archive; do
        run_target "$target" "$seconds" >"$build/ci-$target.log" 2>&1 &
        pids+=($!)
    done
    for target in png archive; do
        local rc=0
        wait "${pids[0]}" || rc=$?
        pids=("${pids[@]:1}")
        summarise "$target" "$build/ci-$target.log" $rc
        note+=("fuzz_$target $(sed -n 's/^stat::number_of_executed_units: *//p' "$build/ci-$target.log" | tail -n 1) runs")
        [ $rc -eq 0 ] || status=$rc
    done
    # The line tools/test.sh shows beside this stage's result.
    if [ -n "${MORVADEL_STAGE_NOTE:-}" ]; then
        printf '%s, %s in %s s each: %s\n' "${note[0]}" "${note[1]}" "$seconds" \
            "$([ $status -eq 0 ] && echo "nothing found" || echo "FOUND something: build-fuzz/findings/")" \
            >"$MORVADEL_STAGE_NOTE"
    fi
    return $status
}

# The committed corpus keeps only inputs of up to 32 KB: the real data.dat
# (268 KB) and the seeds stand for the larger ones, and the repository stays
# small.
keep_limit=32768

keep() { # TARGET
    local target=$1 before candidates file
    check_target "$target"
    mkdir -p "$fuzz/corpus/$target"
    before=$(mktemp -d)
    candidates=$(mktemp -d)
    find "$fuzz/corpus/$target" "$build/corpus/$target" -type f -size -$((keep_limit + 1))c \
        -exec cp -n -t "$candidates" {} +
    # What the seeds and the real files reach already is not kept again.
    # shellcheck disable=SC2046
    "$build/fuzz_$target" -merge=1 "$before" $(corpus_of "$target" | cut -d' ' -f3-) >/dev/null 2>&1
    "$build/fuzz_$target" -merge=1 "$before" "$candidates" >/dev/null 2>&1
    rm -rf "${fuzz:?}/corpus/$target"/*
    # shellcheck disable=SC2046
    find $(corpus_of "$target" | cut -d' ' -f3-) -type f -exec sha1sum {} + | cut -d' ' -f1 | sort -u >"$before.seeds"
    for file in "$before"/*; do
        grep -qx "$(basename "$file")" "$before.seeds" || cp "$file" "$fuzz/corpus/$target/"
    done
    rm -rf "$before" "$before.seeds" "$candidates"
    echo "tests/fuzz/corpus/$target: $(find "$fuzz/corpus/$target" -type f | wc -l) inputs," \
        "$(find "$fuzz/corpus/$target" -type f -printf '%s\n' | awk '{s += $1} END {print s}') bytes"
}

case "${1:-}" in
    build) build_targets ;;
    run) shift; run_target "${1:?target}" "${2:?seconds}" "${@:3}" ;;
    replay) replay ;;
    ci) ci "${2:-60}" ;;
    keep) keep "${2:?target}" ;;
    [0-9]*)
        # The executable on damaged archives, seed by seed.
        seed=$1
        count=${2:?count}
        game_build=${3:-$root/build}
        cmake --build "$game_build" --target blackbox_tests -j2 >/dev/null
        export MORVADEL_FUZZ_SEED=$seed MORVADEL_FUZZ_COUNT=$count ASAN_OPTIONS=detect_leaks=0
        cd "$game_build"
        "$root/tools/with-test-env.sh" ./blackbox_tests --gtest_filter='Seeds/ArchiveFuzz.*' --gtest_brief=1 \
            | grep -E '^(seed|\[ *(FAILED|PASSED))'
        ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
