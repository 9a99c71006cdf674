#!/usr/bin/env bash
# The browser edition: installs what is missing on Debian 12, builds the
# pinned third-party libraries for WebAssembly (cached outside the clone),
# builds the game with Emscripten and writes a static site to build-web/site/.
#
#   tools/web.sh                 build the site
#   tools/web.sh --serve [PORT]  build if needed and serve it on 127.0.0.1
#   tools/web.sh --test          build, then run the browser tests (headless
#                                Chromium) against the desktop build in build/
#   tools/web.sh --bench         build, then measure sizes and start-up time
#
# The library sources come from the folder named by MORVADEL_WEB_SOURCES
# (default: ../shared/web-sources beside the clone, if there is one; else
# fetched where the internet can be reached); see tools/deps/sources.txt.
# tools/deps/build.sh builds the libraries into
# ${XDG_CACHE_HOME:-~/.cache}/morvadel/web-KEY, once.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MORVADEL_WEB_BUILD:-$root/build-web}

mode=build
port=8016
case "${1:-}" in
    "") ;;
    --serve) mode=serve; port=${2:-$port} ;;
    --test) mode=test ;;
    --bench) mode=bench ;;
    *) echo "usage: tools/web.sh [--serve [PORT] | --test | --bench]" >&2; exit 2 ;;
esac

packages=(emscripten cmake ninja-build pkg-config python3 xz-utils bzip2)
if [ "$mode" = test ] || [ "$mode" = bench ]; then
    packages+=(chromium npm fonts-liberation)
fi
# A Node.js from elsewhere may stand in for Debian's npm.
if command -v npm >/dev/null; then
    for i in "${!packages[@]}"; do
        if [ "${packages[$i]}" = npm ]; then unset 'packages[i]'; fi
    done
fi
"$root/tools/install-missing.sh" "${packages[@]}"

# Emscripten's JavaScript tools use Debian's node modules (acorn), which a
# Node.js from elsewhere does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# emcc is a Python program: the system's Python starts fastest.
[ -x /usr/bin/python3 ] && export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
# shellcheck source=SCRIPTDIR/deps/sources.sh
source "$root/tools/deps/sources.sh"
deps_ensure_sources "$root" web

prefix=$(bash "$root/tools/deps/build.sh" web)
deps_forget_other_libraries "$build" "$prefix"
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH="" emcmake cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DMORVADEL_TESTS=OFF -DMORVADEL_BENCH=OFF -DMORVADEL_WERROR=ON \
    -DMORVADEL_DEPS="$prefix" >/dev/null
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cmake --build "$build" -j"${MORVADEL_JOBS:-2}"
echo "The site is in $build/site/"

case $mode in
    serve) exec python3 "$root/web/serve.py" "$build/site" "$port" ;;
    test) exec bash "$root/tests/web/run.sh" "$build/site" ;;
    bench) exec bash "$root/bench/web/run.sh" "$build/site" ;;
esac
