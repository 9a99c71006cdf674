#!/usr/bin/env bash
# Installs what building, playing and testing Morvadel need on Debian 12,
# skipping what is already there, then configures and builds.
#
#   tools/setup.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    build-essential cmake pkg-config git
    liballegro5-dev liballegro-image5-dev liballegro-ttf5-dev liballegro-audio5-dev
    liballegro-acodec5-dev liballegro-physfs5-dev libphysfs-dev libpng-dev
    libgtest-dev libbenchmark-dev libx11-dev libxtst-dev
    xvfb xdotool x11-utils pulseaudio pulseaudio-utils imagemagick
    libgl1-mesa-dri
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${1:-$root/build}
shift || true
cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
