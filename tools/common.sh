# shellcheck shell=bash
# What the scripts of tools/ share, said once. Source this file; it sets:
#
#   root             the clone (or unpacked source tree) the script belongs to
#   morvadel_cache   the folder of the caches outside the clone:
#                    ${XDG_CACHE_HOME:-~/.cache}/morvadel (the pinned sources
#                    fetched, the libraries built for each edition)
#   game_packages    the Debian packages that build and run the game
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
