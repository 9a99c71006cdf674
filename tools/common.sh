# shellcheck shell=bash
# What the scripts of tools/ share, said once. Source this file; it sets:
#
#   root             the clone (or unpacked source tree) the script belongs to
#   morvadel_cache   the folder of the caches outside the clone:
#                    ${XDG_CACHE_HOME:-~/.cache}/morvadel (the pinned sources
#                    fetched, the libraries built for each edition)
#   game_packages    the Debian packages that build and run the game
#   *_packages       the Debian packages of each other purpose, listed
#                    below (the suites, each browser edition's part, the
#                    Windows edition, the fuzz targets, the release)
#
# and offers:
#
#   morvadel_jobs       how many compilers or tests run at once: MORVADEL_JOBS,
#                       else the number of processors
#   morvadel_version    the game's version, as CMakeLists.txt names it
#   morvadel_emscripten exports what Debian's Emscripten runs best with

# shellcheck disable=SC2034 # for the scripts that source this file
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034
morvadel_cache=${XDG_CACHE_HOME:-$HOME/.cache}/morvadel

# shellcheck disable=SC2034
game_packages=(
    build-essential cmake pkg-config python3
    liballegro5-dev liballegro-image5-dev liballegro-ttf5-dev liballegro-audio5-dev
    liballegro-physfs5-dev liballegro-dialog5-dev libphysfs-dev libpng-dev libfreetype-dev libvorbis-dev
    libx11-dev
    libgl1-mesa-dri
)

# What the suites and their tools need beside the game's packages.
# shellcheck disable=SC2034
test_packages=(
    git libgtest-dev libbenchmark-dev libxtst-dev liballegro-acodec5-dev
    xvfb xdotool x11-utils x11-xserver-utils pulseaudio pulseaudio-utils imagemagick
    lintian rpm rpmlint devscripts appstream desktop-file-utils reuse file debootstrap
    vorbis-tools zopfli fonts-eurofurence
)

# The browser edition: its build, the scripts that drive the browsers, and each browser. MiniBrowser
# comes with libwebkit2gtk-4.1-0, which the driver needs; GStreamer's
# PulseAudio sink carries its sound to the test server.
# shellcheck disable=SC2034
web_build_packages=(emscripten cmake ninja-build pkg-config xz-utils bzip2 zopfli brotli)
# shellcheck disable=SC2034
web_driver_packages=(npm fonts-liberation)
# shellcheck disable=SC2034
web_server_packages=(nginx-light libnginx-mod-http-brotli-static libnginx-mod-http-brotli-filter apache2)
# shellcheck disable=SC2034
web_site_packages=(zopfli brotli)
# shellcheck disable=SC2034
web_chromium_packages=(chromium)
# shellcheck disable=SC2034
web_firefox_packages=(firefox-esr)
# shellcheck disable=SC2034
web_webkit_packages=(webkit2gtk-driver gstreamer1.0-pulseaudio)

# The Windows edition's cross-build, and the Wine its tests run it under
# (Debian's wine64 alone: this Wine runs 64-bit programs only, which is all
# the game and its installer are).
# shellcheck disable=SC2034
windows_packages=(cmake pkg-config python3 icoutils nsis g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
# shellcheck disable=SC2034
windows_test_packages=(wine64)

# The fuzz targets: clang with libFuzzer, beside the game's packages.
# shellcheck disable=SC2034
fuzz_packages=(clang-14 libclang-rt-14-dev zlib1g-dev)

# A release's Linux packages, beside the game's packages.
# shellcheck disable=SC2034
release_packages=(rpm file)

morvadel_jobs() {
    echo "${MORVADEL_JOBS:-$(nproc)}"
}

morvadel_version() {
    sed -n 's/^project(morvadel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}

morvadel_emscripten() {
    # emcc is a Python program started once per file: the system's Python
    # starts fastest.
    if [ -x /usr/bin/python3 ]; then export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}; fi
    # Emscripten's JavaScript tools use Debian's node modules (acorn), which
    # a Node.js from elsewhere does not look for.
    case ":${NODE_PATH:-}:" in
        *:/usr/share/nodejs:*) ;;
        *) export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} ;;
    esac
}
