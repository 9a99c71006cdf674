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
# run; the exit status is that of the first failure.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The Windows and browser editions need the pinned third-party sources:
# found, or fetched, before half an hour goes into the desktop suite.
# shellcheck source=SCRIPTDIR/deps/sources.sh
source "$root/tools/deps/sources.sh"
deps_ensure_sources "$root" || exit 1

summary=()
status=0
started=$SECONDS
declare -A passed=()

stage() { # NAME COMMAND...
    local name=$1 began=$SECONDS rc=0
    shift
    echo "=== $name"
    "$@" || rc=$?
    local took=$((SECONDS - began))
    if [ $rc -eq 0 ]; then
        passed[$name]=1
        summary+=("$(printf '%-22s passed  %4d:%02d' "$name" $((took / 60)) $((took % 60)))")
    else
        [ $status -ne 0 ] || status=$rc
        summary+=("$(printf '%-22s FAILED  %4d:%02d  (exit %d)' "$name" $((took / 60)) $((took % 60)) $rc)")
    fi
}

after() { # NEEDED NAME COMMAND...: runs the stage if NEEDED passed
    local needed=$1 name=$2
    if [ -n "${passed[$needed]:-}" ]; then
        shift
        stage "$@"
    else
        summary+=("$(printf '%-22s skipped (needs %s)' "$name" "$needed")")
        [ $status -ne 0 ] || status=1
    fi
}

# shellcheck disable=SC2317 # called through stage
run_suite() {
    "$root/tools/with-test-env.sh" ctest --test-dir "$1" --output-on-failure -j2
}

# The options are given in full: tools/play.sh may have configured the plain
# build directory for the game alone.
stage "plain build" "$root/tools/setup.sh" "$root/build" \
    -DMORVADEL_TESTS=ON -DMORVADEL_BENCH=ON -DMORVADEL_WERROR=ON
stage "sanitizer build" "$root/tools/setup.sh" "$root/build-sanitize" \
    -DMORVADEL_SANITIZE=ON -DMORVADEL_TESTS=ON -DMORVADEL_BENCH=OFF -DMORVADEL_WERROR=ON
after "plain build" "plain tests" run_suite "$root/build"
after "sanitizer build" "sanitizer tests" run_suite "$root/build-sanitize"
# The Windows edition, built from the same sources and played under Wine;
# the browser edition, played beside the desktop build in each engine. Both
# measure themselves against the plain build. Each browser stage installs
# its own engine, so its time says what that engine costs.
after "plain build" "Windows edition" "$root/tools/windows.sh" --test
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
