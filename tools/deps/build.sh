#!/usr/bin/env bash
# Builds the third-party libraries of one cross-built edition, as the pins
# table (tools/deps/sources.txt) lists them, into a cache outside the clone,
# and prints that folder.
#
#   tools/deps/build.sh web|windows
#
# The folder is ${XDG_CACHE_HOME:-~/.cache}/morvadel/EDITION-KEY. KEY covers
# what changes the libraries: the edition's pins, Allegro's options, the
# toolchain, the compiler's version, the flags, and the functions below as
# bash reads them (so a comment changes nothing). A second build with the
# same inputs finds the folder and compiles nothing. One build of a folder
# runs at a time: it is made beside it and renamed into place when complete,
# so the folder is whole or absent. An interrupted build stops whole and
# leaves nothing behind; the sources are found as tools/web.sh and
# tools/windows.sh find them (tools/deps/sources.sh).
#
# A library builds with its own CMake and the edition's toolchain, unless
# the edition has a function named after it (web_NAME, windows_NAME) that
# says how: everything one edition does its own way is in its section
# below. Each library's notice (from the table) is copied to
# licenses/NAME.txt in the folder. Progress goes to stderr.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/../common.sh
source "$here/../common.sh"
# shellcheck source=tools/deps/sources.sh
source "$here/sources.sh"
# A library's objects are archived in the order of a glob: one order on
# every machine.
export LC_ALL=C

# ---------------------------------------------------------------------------
# What every edition shares. A recipe works with the library's sources in
# $src, a folder of its own in $build, and the prefix being filled, $prefix.
# Path maps (-ffile-prefix-map, in $maps) take the folders the libraries are
# built in and installed to out of what they compile, so that the game holds
# no path of this machine.

# The usual way: the library's own CMake, configured for the edition.
cmake_library() { # [cmake arguments...]
    local log=$build.log
    "configure_$edition" "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
    cmake --build "$build" -j"$jobs" >>"$log" 2>&1 || { tail -n 60 "$log" >&2; return 1; }
    cmake --install "$build" >>"$log" 2>&1 || { tail -n 30 "$log" >&2; return 1; }
}

# Compiles the FILES of $src with the edition's compiler, $jobs at a time,
# into $prefix/lib/libLIB.a.
compile_library() { # LIB FLAGS... -- FILES...
    local lib=$1 flags=()
    shift
    while [ "$1" != -- ]; do flags+=("$1"); shift; done
    shift
    local objects=$build/$lib
    mkdir -p "$objects"
    # shellcheck disable=SC2016,SC2086 # expanded by the inner shell; the flags are words
    printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
        'f={}; cc=$1; src=$2; shift 2; exec "$cc" "$@" -c "$src/$f" -o "$0/$(echo "$f" | tr / _).o"' \
        "$objects" "$cc" "$src" $cflags $maps "${flags[@]}" >&2
    rm -f "$prefix/lib/lib$lib.a"
    "$ar" rcs "$prefix/lib/lib$lib.a" "$objects"/*.o
}

install_files() { # FOLDER FILES...: copies the files of $src into $prefix/FOLDER
    local folder=$prefix/$1
    shift
    mkdir -p "$folder"
    (cd "$src" && cp -r "$@" "$folder/")
}

# The game's build finds its libraries through pkg-config, as on the desktop.
write_pc() { # NAME DESCRIPTION CFLAGS LIBS [VERSION]
    printf 'Name: %s\nDescription: %s\nVersion: %s\nCflags: %s\nLibs: %s\n' \
        "$1" "$2" "${5:-$version}" "$3" "$4" >"$prefix/lib/pkgconfig/$1.pc"
}

# zlib's 15 library sources, compiled directly in every edition: the DFSG
# tarball's own CMakeLists names a resource file it does not ship.
zlib_library() { # [FLAGS...]
    compile_library z "$@" -- adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c \
        gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
    install_files include zlib.h zconf.h
    write_pc zlib "zlib compression library" "-I$prefix/include" "-L$prefix/lib -lz"
}

# ---------------------------------------------------------------------------
# The page (web): Emscripten, and the small libraries compiled file by file
# instead of being configured: each CMake configure check links through
# emcc and costs seconds, and SDL2 alone would spend minutes on them.

edition_web() {
    morvadel_emscripten
    cc=emcc
    ar=emar
    # Size matters more than speed on a page; the game spends its time in WebGL.
    cflags=${MORVADEL_WEB_CFLAGS:--Oz}
    compiler="emcc $(emcc -dumpversion)"
    inputs=("$here/allegro-options.cmake" "$here/allegro-web.cmake" "$here/allegro-emscripten-checks.cmake")
}

configure_web() { # cmake arguments...
    emcmake cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
        "-DCMAKE_C_FLAGS_RELEASE=$cflags $maps -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=$cflags $maps -DNDEBUG" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@"
}

# The page's SDL2 has no threads: the page's main loop never waits.
# SDL_config_emscripten.h, which SDL ships, is its configuration.
web_sdl2() {
    local dirs=(src src/atomic src/audio src/audio/disk src/audio/dummy src/audio/emscripten src/cpuinfo
        src/dynapi src/events src/file src/filesystem/emscripten src/haptic src/haptic/dummy src/hidapi
        src/joystick src/joystick/emscripten src/joystick/virtual src/libm src/loadso/dlopen src/locale
        src/locale/emscripten src/misc src/misc/emscripten src/power src/power/emscripten src/render
        src/render/opengles2 src/render/software src/sensor src/sensor/dummy src/stdlib src/thread
        src/thread/generic src/timer src/timer/unix src/video src/video/emscripten src/video/yuv2rgb)
    local files=() dir file
    for dir in "${dirs[@]}"; do
        for file in "$src/$dir"/*.c; do files+=("${file#"$src"/}"); done
    done
    compile_library SDL2 -I"$src/include" -- "${files[@]}"
    mkdir -p "$prefix/include/SDL2"
    cp "$src"/include/*.h "$prefix/include/SDL2/"
}

web_zlib() {
    zlib_library -DHAVE_UNISTD_H
}

# Ogg's framing alone: the page checks the music's pages before it plays it
# (assets/ogg_pages.cpp); the browser decodes the sound.
web_libogg() {
    printf '%s\n' '#ifndef __CONFIG_TYPES_H__' '#define __CONFIG_TYPES_H__' '#include <stdint.h>' \
        'typedef int16_t ogg_int16_t;' 'typedef uint16_t ogg_uint16_t;' 'typedef int32_t ogg_int32_t;' \
        'typedef uint32_t ogg_uint32_t;' 'typedef int64_t ogg_int64_t;' 'typedef uint64_t ogg_uint64_t;' \
        '#endif' >"$src/include/ogg/config_types.h"
    compile_library ogg -I"$src/include" -- src/framing.c src/bitwise.c
    install_files include/ogg include/ogg/ogg.h include/ogg/os_types.h include/ogg/config_types.h
    write_pc ogg "Ogg bitstream and framing" "-I$prefix/include" "-L$prefix/lib -logg"
}

web_libpng() {
    cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
    compile_library png16 -I"$prefix/include" -- png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c \
        pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
    install_files include/libpng16 png.h pngconf.h pnglibconf.h
    install_files include png.h pngconf.h pnglibconf.h
    ln -sf libpng16.a "$prefix/lib/libpng.a"
    write_pc libpng libpng "-I$prefix/include/libpng16" "-L$prefix/lib -lpng16 -lz"
}

# Allegro's options are in allegro-options.cmake and allegro-web.cmake; its
# finders find the libraries above in $prefix. The page links one library,
# which its pkg-config files name with every library built before it, each
# before those it needs.
web_allegro() {
    cmake_library -C "$here/allegro-web.cmake"
    # The font add-on's own structures, which web/glyph_font.cpp fills in.
    install_files include/allegro5/internal addons/font/allegro5/internal/aintern_font.h \
        include/allegro5/internal/aintern_list.h
    local pc libs=("-L$prefix/lib" -lallegro_monolith-static) i
    for ((i = ${#archives[@]} - 1; i >= 0; i--)); do libs+=("-l${archives[i]}"); done
    for pc in allegro_image-5 allegro_font-5 allegro_audio-5; do
        write_pc "$pc" "Allegro (WebAssembly, monolith)" "-I$prefix/include" "-L$prefix/lib "
    done
    write_pc allegro-5 "Allegro (WebAssembly, monolith)" "-I$prefix/include" "${libs[*]}"
}

# ---------------------------------------------------------------------------
# Windows: MinGW-w64, every library but zlib with its own CMake, static.
# No SDL2: the table gives it to the page alone, as Allegro runs on Windows
# through its own Direct3D, OpenGL and DirectSound code.

edition_windows() {
    cc=x86_64-w64-mingw32-gcc-posix
    ar=x86_64-w64-mingw32-ar
    # A library built with its own CMake gets its Release flags after these.
    cflags=-O2
    compiler=$(x86_64-w64-mingw32-g++-posix --version | head -n1)
    toolchain=$root/windows/mingw-w64-x86_64.cmake
    inputs=("$here/allegro-options.cmake" "$here/allegro-windows.cmake" "$toolchain")
}

# The toolchain file finds headers and libraries in MORVADEL_DEPS and
# MinGW's folder only.
configure_windows() { # cmake arguments...
    cmake -S "$src" -B "$build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags $maps" -DCMAKE_CXX_FLAGS="$maps" \
        -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DMORVADEL_DEPS="$prefix" "$@"
}

windows_zlib() {
    zlib_library
}

windows_libogg() {
    cmake_library -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
}

windows_libvorbis() {
    cmake_library -DBUILD_TESTING=OFF
}

windows_libpng() {
    cmake_library -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

windows_freetype() {
    cmake_library -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

windows_physfs() {
    cmake_library -DPHYSFS_BUILD_SHARED=OFF -DPHYSFS_BUILD_STATIC=ON -DPHYSFS_BUILD_TEST=OFF \
        -DPHYSFS_BUILD_DOCS=OFF
}

windows_allegro() {
    cmake_library -C "$here/allegro-windows.cmake"
}

# ---------------------------------------------------------------------------

# The static libraries in $prefix/lib, by name (z for libz.a).
built_archives() {
    find "$prefix/lib" -maxdepth 1 -type f -name 'lib*.a' -printf '%f\n' | sed 's/^lib//; s/\.a$//' | sort
}

build_library() { # NAME
    src=$work/src/$1
    build=$work/build/$1
    version=$(deps_version "$1")
    mkdir -p "$work/build"
    deps_unpack "$1" "$work/src"
    local before
    before=$(built_archives)
    if declare -F "${edition}_$1" >/dev/null; then "${edition}_$1"; else cmake_library; fi
    # What it added, in the order the libraries are built.
    mapfile -t -O "${#archives[@]}" archives < <(comm -13 <(echo "$before") <(built_archives))
    # Its notice travels with the game, which contains it.
    cp "$src/$(deps_notice "$1")" "$prefix/licenses/$1.txt"
    rm -rf "$src" "$build"
}

# What the folder's name stands for.
key_inputs() {
    echo "$edition"
    deps_pins "$edition"
    local file name recipes=()
    for file in "${inputs[@]}"; do
        echo "${file##*/}"
        deps_table_rows "$file"
    done
    echo "$compiler"
    cmake --version | head -n1
    echo "$cflags"
    for name in $(deps_names "$edition"); do
        if declare -F "${edition}_$name" >/dev/null; then recipes+=("${edition}_$name"); fi
    done
    declare -f "edition_$edition" "configure_$edition" cmake_library compile_library install_files write_pc \
        zlib_library built_archives build_library build_all deps_unpack "${recipes[@]}"
}

# Builds every library of the edition in $work, then renames its prefix
# into place as $final.
build_all() {
    local names started step name
    mapfile -t names < <(deps_names "$edition")
    deps_check_sources "${names[@]}"
    rm -rf "$final"
    mkdir -p "$work"
    trap 'rm -rf "$work"' EXIT
    prefix=$work/install
    maps="-ffile-prefix-map=$work=. -ffile-prefix-map=$final=deps"
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/licenses"
    archives=()
    started=$SECONDS
    for name in "${names[@]}"; do
        echo "Building $name $(deps_version "$name") for $edition" >&2
        step=$SECONDS
        build_library "$name"
        echo "  $name: $((SECONDS - step)) s" >&2
    done
    # pkg-config and CMake files name their folder: the one it will have.
    grep -rlIZ -- "$prefix" "$prefix" | xargs -0 -r sed -i "s|$prefix|$final|g"
    echo "$((SECONDS - started))" >"$prefix/.build-seconds"
    key_inputs >"$prefix/.complete"
    mv "$prefix" "$final"
    echo "Libraries built in $((SECONDS - started)) s: $final" >&2
}

# The build runs in a process group of its own, so that an interrupted one
# is stopped whole, every compiler with it, before its work folder goes.
# One killed outright leaves the folder, which the next build of the same
# key clears before it starts.
build_alone() {
    rm -rf "$work"
    set -m
    build_all &
    builder=$!
    set +m
    trap 'stop_building 130' INT
    trap 'stop_building 143' TERM
    wait "$builder"
    trap - INT TERM
}

stop_building() { # STATUS
    trap '' INT TERM
    kill -TERM -- "-$builder" 2>/dev/null || true
    wait "$builder" 2>/dev/null || true
    local i
    for ((i = 0; i < 300; i++)); do
        kill -0 -- "-$builder" 2>/dev/null || break
        sleep 0.1
    done
    rm -rf "$work"
    echo "tools/deps/build.sh: interrupted; nothing of the $edition libraries was kept" >&2
    exit "$1"
}

case ${1:-} in
web | windows) edition=$1 ;;
*) echo "usage: tools/deps/build.sh web|windows" >&2; exit 2 ;;
esac
"edition_$edition"
jobs=$(morvadel_jobs)
key=$(key_inputs | sha256sum | cut -c1-16)
final=$morvadel_cache/$edition-$key
# Not named with $final as its beginning: the path maps would then take
# one for the other.
work=$morvadel_cache/$edition-work-$key
mkdir -p "$morvadel_cache"
exec 9>"$final.lock"
flock 9
if [ ! -f "$final/.complete" ]; then
    deps_ensure_sources "$edition"
    build_alone
fi
flock -u 9
echo "$final"
