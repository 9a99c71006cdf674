#!/usr/bin/env bash
# Sets everything up, builds the game twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer), and runs the whole test suite on both,
# headless, with a display and a sound server of its own; then the Windows
# edition under Wine and the browser edition: its host's compression, and
# the game in Chromium (headless), Firefox and WebKit, one stage each. Both
# builds treat a compiler warning as an error.
#
# Every stage runs even when an earlier one failed (a stage that needs a
# failed build is skipped), and a summary with each stage's time ends the
# run; the exit status is that of the first failure. The two desktop suites
# and the Windows edition run side by side, each on a display and a sound
# server of its own: most of their time is spent waiting for a game to
# start, draw, play or sound. Their time limits stretch with the load
# (tests/support/waiting.h).
set -uo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The Windows and browser editions need the pinned third-party sources:
# found, or fetched, before half an hour goes into the desktop suite.
# shellcheck source=SCRIPTDIR/deps/sources.sh
source "$root/tools/deps/sources.sh"
# shellcheck disable=SC2119 # every edition's sources
deps_ensure_sources || exit 1

logs=$(mktemp -d "${TMPDIR:-/tmp}/morvadel-test-logs.XXXXXX")
trap 'rm -rf "$logs"' EXIT
summary=()
status=0
started=$SECONDS
declare -A passed=()

# A stage may say in one line what it did, in the file MORVADEL_STAGE_NOTE
# names; the summary shows it beside the stage's result.
record() { # NAME STATUS SECONDS
    local name=$1 rc=$2 took=$3 note=""
    [ ! -s "$logs/${name// /-}.note" ] || note="  $(cat "$logs/${name// /-}.note")"
    if [ "$rc" -eq 0 ]; then
        passed[$name]=1
        summary+=("$(printf '%-22s passed  %4d:%02d%s' "$name" $((took / 60)) $((took % 60)) "$note")")
    else
        [ $status -ne 0 ] || status=$rc
        summary+=("$(printf '%-22s FAILED  %4d:%02d  (exit %d)%s' "$name" $((took / 60)) $((took % 60)) "$rc" "$note")")
    fi
}

stage() { # NAME COMMAND...
    local name=$1 began=$SECONDS rc=0
    shift
    echo "=== $name"
    MORVADEL_STAGE_NOTE="$logs/${name// /-}.note" "$@" || rc=$?
    record "$name" $rc $((SECONDS - began))
}

# Whether NEEDED passed; a stage that needs a failed one is skipped.
ready() { # NEEDED NAME
    [ -n "${passed[$1]:-}" ] && return
    summary+=("$(printf '%-22s skipped (needs %s)' "$2" "$1")")
    [ $status -ne 0 ] || status=1
    return 1
}

after() { # NEEDED NAME COMMAND...: runs the stage if NEEDED passed
    ready "$1" "$2" || return 0
    shift
    stage "$@"
}

# Stages that run side by side write to a log of their own, shown whole
# once they have ended, so that they do not interleave. Each notes when it
# ended: its time is its own, not that of the stage it was waited for after.
declare -A running=() began_at=()
begin() { # NEEDED NAME COMMAND...: starts the stage if NEEDED passed
    ready "$1" "$2" || return 0
    local name=$2 file
    shift 2
    file=$logs/${name// /-}
    echo "=== $name (runs beside the next stage; its output follows when it ends)"
    (
        rc=0
        MORVADEL_STAGE_NOTE="$file.note" "$@" >"$file.log" 2>&1 || rc=$?
        echo "$SECONDS" >"$file.ended"
        exit $rc
    ) &
    running[$name]=$!
    began_at[$name]=$SECONDS
}
finish() { # NAME
    local name=$1 rc=0 file ended
    [ -n "${running[$name]:-}" ] || return 0
    file=$logs/${name// /-}
    wait "${running[$name]}" || rc=$?
    echo "=== $name (its output)"
    cat "$file.log"
    ended=$(cat "$file.ended" 2>/dev/null || echo $SECONDS)
    record "$name" $rc $((ended - began_at[$name]))
}

# shellcheck disable=SC2317 # called through stage
run_suite() {
    "$root/tools/with-test-env.sh" ctest --test-dir "$1" --output-on-failure -j"$(morvadel_jobs)"
}

# The options are given in full: tools/play.sh may have configured the plain
# build directory for the game alone.
stage "plain build" "$root/tools/setup.sh" "$root/build" --preset=plain
stage "sanitizer build" "$root/tools/setup.sh" "$root/build-sanitize" --preset=sanitizer
# The two desktop suites run side by side, and the Windows edition beside
# them: each suite's windows take its display in turn, and the Windows tests
# play one game under Wine at a time, so each mostly waits for a game; side
# by side they keep the cores busy. On a machine busy with other work they
# win back their share of it too (a core is shared by the threads that want
# it), and their time limits stretch with the load.
begin "sanitizer build" "sanitizer tests" run_suite "$root/build-sanitize"
begin "plain build" "Windows edition" "$root/tools/windows.sh" --test
after "plain build" "plain tests" run_suite "$root/build"
finish "sanitizer tests"
finish "Windows edition"
# Everything the game reads, fuzzed in-process with the sanitizers: the
# kept inputs replayed, then a short run of each target.
after "sanitizer build" "sanitizer fuzz" "$root/tools/fuzz.sh" ci 60
# The browser edition, played beside the desktop build in each engine. Each
# browser stage installs its own engine, so its time says what that engine
# costs.
after "plain build" "browser build" "$root/tools/web.sh"
for part in site chromium firefox webkit; do
    after "browser build" "browser: $part" "$root/tools/web.sh" --test-only "$part"
done

total=$((SECONDS - started))
echo
echo "Stage                  result     m:ss"
printf '%s\n' "${summary[@]}"
printf '%-22s %s  %4d:%02d\n' "all" "$([ $status -eq 0 ] && echo passed || echo FAILED)" \
    $((total / 60)) $((total % 60))
exit $status
