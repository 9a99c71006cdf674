#!/usr/bin/env bash
# Sets everything up, builds the game twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer), and runs the whole test suite on both,
# headless, with a display and a sound server of its own. Both builds
# treat a compiler warning as an error.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The options are given in full: tools/play.sh may have configured the plain
# build directory for the game alone.
"$root/tools/setup.sh" "$root/build" -DMORVADEL_TESTS=ON -DMORVADEL_BENCH=ON -DMORVADEL_WERROR=ON
"$root/tools/setup.sh" "$root/build-sanitize" -DMORVADEL_SANITIZE=ON -DMORVADEL_TESTS=ON -DMORVADEL_BENCH=OFF \
    -DMORVADEL_WERROR=ON

run_suite() {
    ctest --test-dir "$1" --output-on-failure -j2
}
export -f run_suite
"$root/tools/with-test-env.sh" bash -c "run_suite '$root/build' && run_suite '$root/build-sanitize'"
# The Windows edition, built from the same sources and played under Wine.
"$root/tools/windows.sh" --test
# The browser edition, built and played in headless Chromium beside the desktop build.
"$root/tools/web.sh" --test
