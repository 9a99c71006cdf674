#!/usr/bin/env bash
# Installs what Morvadel needs on Debian 12, skipping what is already there,
# then configures and builds.
#
#   tools/setup.sh [--play | --configure] [BUILD_DIR] [extra cmake arguments...]
#
# With --play, only what building and running the game needs is installed,
# and only the game and its archive are built; without it, everything the
# tests and the benchmarks need as well, and everything is built. With
# --configure, everything is installed and the build is configured, for the
# caller to build the targets it needs.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

play_only=false
configure_only=false
case "${1:-}" in
    --play) play_only=true; shift ;;
    --configure) configure_only=true; shift ;;
esac

packages=("${game_packages[@]}")
if ! $play_only; then
    packages+=(
        git libgtest-dev libbenchmark-dev libxtst-dev liballegro-acodec5-dev
        xvfb xdotool x11-utils x11-xserver-utils pulseaudio pulseaudio-utils imagemagick
        lintian rpm appstream desktop-file-utils reuse file
        vorbis-tools zopfli fonts-eurofurence
    )
fi
"$root/tools/install-missing.sh" "${packages[@]}"

build=${1:-$root/build}
shift || true
if $play_only; then
    cmake -S "$root" -B "$build" -DMORVADEL_TESTS=OFF -DMORVADEL_BENCH=OFF -DMORVADEL_WERROR=OFF "$@" >/dev/null
    cmake --build "$build" -j"$(morvadel_jobs)" --target morvadel
else
    cmake -S "$root" -B "$build" "$@" >/dev/null
    $configure_only || cmake --build "$build" -j"$(morvadel_jobs)"
fi
