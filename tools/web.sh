#!/usr/bin/env bash
# The browser edition: installs what is missing on Debian 12, builds the
# pinned third-party libraries for WebAssembly (cached outside the clone),
# builds the game with Emscripten and writes a static site to build-web/site/.
#
#   tools/web.sh                 build the site
#   tools/web.sh --serve [PORT]  build if needed and serve it on 127.0.0.1
#   tools/web.sh --test [PART..] build, then run the browser tests against the
#                                desktop build in build/: PART is site (the
#                                host's compression), chromium, firefox or
#                                webkit; all four when none is named
#   tools/web.sh --test-only [PART..]  the same tests on the site as built
#   tools/web.sh --bench [OPTION..]  build the site and the floor, then
#                                measure (bench/web/run.sh: --runs N, default
#                                5; --only sizes,fast,slow,uncompressed;
#                                --also DIR, another site beside the game)
#   tools/web.sh --breakdown [--detail]  build the program with its functions'
#                                names (in build-web-names/) and tell the bytes
#                                each library gives it, raw and brotli
#
# The library sources come from the folder named by MORVADEL_SOURCES
# (default: ../shared/web-sources beside the clone, if there is one; else
# the cache, or fetched where the internet can be reached); see
# docs/third-party.md. tools/deps/build.sh builds the libraries into
# ${XDG_CACHE_HOME:-~/.cache}/morvadel/web-KEY, once.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build=${MORVADEL_WEB_BUILD:-$root/build-web}

mode=build
port=8016
parts=()
options=()
case "${1:-}" in
    "") ;;
    --serve) mode=serve; port=${2:-$port} ;;
    --test | --test-only) mode=${1#--}; shift; parts=("$@") ;;
    --bench | --breakdown) mode=${1#--}; shift; options=("$@") ;;
    *) echo "usage: tools/web.sh [--serve [PORT] | --test[-only] [site|chromium|firefox|webkit]... |" \
            "--bench [--runs N] [--only PART,...] [--also DIR]... | --breakdown [--detail]]" >&2
       exit 2 ;;
esac
# The breakdown's build keeps the functions' names: a folder of its own, so
# that the site as built stays as players get it.
[ "$mode" != breakdown ] || build=${MORVADEL_WEB_NAMES_BUILD:-$build-names}
case $mode in test*) [ ${#parts[@]} -gt 0 ] || parts=(site chromium firefox webkit) ;; esac

# The site build precompresses with zopfli and brotli; serve.py sends what
# it wrote.
packages=(python3)
[ "$mode" = test-only ] || packages+=("${web_build_packages[@]}")
# The page's picture of the main menu is drawn by the game's code built for
# this machine.
[ "$mode" = test-only ] || packages+=("${game_packages[@]}")
case $mode in test* | bench) packages+=("${web_driver_packages[@]}") ;; breakdown) packages+=(npm) ;; esac
# Every part also serves the site with Debian's own web servers, on ports of
# its own: a system service either may start on port 80 is left alone.
case $mode in test*) packages+=("${web_server_packages[@]}") ;; esac
[ "$mode" != bench ] || packages+=("${web_chromium_packages[@]}")
for part in "${parts[@]}"; do
    case $part in
        site | chromium | firefox | webkit)
            list="web_${part}_packages[@]"
            packages+=("${!list}") ;;
    esac
done
# A Node.js from elsewhere may stand in for Debian's npm.
if command -v npm >/dev/null; then
    for i in "${!packages[@]}"; do
        if [ "${packages[$i]}" = npm ]; then unset 'packages[i]'; fi
    done
fi
"$root/tools/install-missing.sh" "${packages[@]}"
if [ "$mode" = test-only ]; then
    exec bash "$root/tests/web/run.sh" "$build/site" "${parts[@]}"
fi

morvadel_emscripten
# shellcheck source=SCRIPTDIR/deps/sources.sh
source "$root/tools/deps/sources.sh"
deps_ensure_sources web

prefix=$(bash "$root/tools/deps/build.sh" web)
deps_forget_other_libraries "$build" "$prefix"
# The program that draws the page's picture of the main menu, with this
# machine's compiler and libraries.
native=$build/native
cmake -S "$root" -B "$native" --preset=release >/dev/null
cmake --build "$native" -j"$(morvadel_jobs)" --target morvadel_menu_picture morvadel_page_settings >/dev/null
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH="" emcmake cmake -S "$root" -B "$build" --preset=web \
    -DMORVADEL_MENU_PICTURE_PROGRAM="$native/morvadel_menu_picture" \
    -DMORVADEL_PAGE_SETTINGS_PROGRAM="$native/morvadel_page_settings" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DMORVADEL_DEPS="$prefix" -DMORVADEL_WEB_NAMES="$([ "$mode" = breakdown ] && echo ON || echo OFF)" >/dev/null
if [ "$mode" = breakdown ]; then
    PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cmake --build "$build" -j"$(morvadel_jobs)" --target program_with_names
    # Allegro's add-ons are told apart by the folders of its sources.
    tar -tf "$MORVADEL_SOURCES/$(deps_file allegro)" >"$build/allegro-files.txt"
    shipped=${MORVADEL_WEB_BUILD:-$root/build-web}/site/morvadel.wasm
    exec node "$root/bench/web/breakdown.mjs" "$build/morvadel.named.wasm" "$build/morvadel.map" \
        "$build/allegro-files.txt" "$shipped" "${options[@]}"
fi
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cmake --build "$build" -j"$(morvadel_jobs)"
echo "The site is in $build/site/"
if [ "$mode" = bench ]; then
    PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cmake --build "$build" -j"$(morvadel_jobs)" --target floor
    echo "The floor is in $build/floor/"
fi

case $mode in
    serve) exec python3 "$root/web/serve.py" "$build/site" "$port" ;;
    test) exec bash "$root/tests/web/run.sh" "$build/site" "${parts[@]}" ;;
    bench) exec bash "$root/bench/web/run.sh" --floor "$build/floor" "${options[@]}" "$build/site" ;;
esac
