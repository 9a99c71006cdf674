#!/usr/bin/env bash
# The Windows edition: one static morvadel.exe cross-built with MinGW-w64,
# a portable zip and an installer, all in build-windows/ (or the folder
# named by MORVADEL_WINDOWS_BUILD).
#
#   tools/windows.sh           installs what is missing, builds the libraries
#                              (once: they are cached) and the game, packs
#   tools/windows.sh --test    the same, then plays the exe under Wine with
#                              the desktop tests' scripted player, from a
#                              native build of its own in build-windows-tests/
#
# The pinned library sources come from the folder named by MORVADEL_SOURCES
# (see docs/third-party.md), fetched first where they are missing and the
# internet can be reached. tools/deps/build.sh
# builds the libraries into ${XDG_CACHE_HOME:-~/.cache}/morvadel/windows-KEY,
# so a second build compiles only the game. Everything only Windows uses is
# in windows/.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
stage_started=$SECONDS
run_tests=false
[ "${1:-}" = --test ] && run_tests=true

packages=("${windows_packages[@]}")
$run_tests && packages+=("${windows_test_packages[@]}")
"$root/tools/install-missing.sh" "${packages[@]}"

# shellcheck source=SCRIPTDIR/deps/sources.sh
source "$root/tools/deps/sources.sh"
deps_ensure_sources windows
deps=$(bash "$root/tools/deps/build.sh" windows)
jobs=$(morvadel_jobs)

out=${MORVADEL_WINDOWS_BUILD:-$root/build-windows}
deps_forget_other_libraries "$out" "$deps"
cmake -S "$root" -B "$out" --preset=windows -DMORVADEL_DEPS="$deps" >/dev/null
cmake --build "$out" -j"$jobs" --target morvadel windows_packages
echo "Windows edition in $out ($((SECONDS - stage_started)) s so far):"
ls -l "$out"/morvadel.exe "$out"/morvadel-*.zip "$out"/morvadel-*-setup.exe

if $run_tests; then
    # The tests run from a native build of their own: the desktop player,
    # and the Linux main menu to compare with. The developer's build/ is
    # left as it was.
    tests=$root/build-windows-tests
    "$root/tools/setup.sh" --configure "$tests" --preset=test-tools -DMORVADEL_WINDOWS_DIR="$out"
    cmake --build "$tests" -j"$jobs" --target morvadel windows_tests player_tests
    status=0
    "$root/tools/with-test-env.sh" ctest --test-dir "$tests" --output-on-failure -L windows || status=$?
    echo "Windows stage: $((SECONDS - stage_started)) s"
    exit $status
fi
