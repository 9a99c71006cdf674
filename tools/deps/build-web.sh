#!/usr/bin/env bash
# Builds the third-party libraries of the web edition as static WebAssembly
# libraries into a cache outside the clone, and prints that prefix.
#
#   tools/deps/build-web.sh
#
# The prefix is ${XDG_CACHE_HOME:-$HOME/.cache}/morvadel/web-KEY, where KEY
# covers the pin table, this script, the emcc version and the flags: a second
# build with the same inputs finds it and compiles nothing. The small
# libraries are compiled file by file with emcc instead of being configured:
# each CMake configure check links through emcc and costs seconds, and SDL2
# alone would spend minutes on them although it ships the configuration for
# Emscripten (SDL_config_emscripten.h). Only Allegro goes through CMake.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/deps/sources.sh
source "$here/sources.sh"

# emcc is a Python program started once per file: the system's Python starts
# fastest.
[ -x /usr/bin/python3 ] && export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}

# Size matters more than speed on a page; the game spends its time in WebGL.
web_cflags=${MORVADEL_WEB_CFLAGS:--Oz}
jobs=${MORVADEL_JOBS:-2}

emcc_version=$(emcc -dumpversion)
key=$( { deps_pins_key; cat "$0" "$here/allegro-emscripten-checks.cmake"; echo "$emcc_version $web_cflags"; } | sha256sum | cut -c1-16)
prefix=${XDG_CACHE_HOME:-$HOME/.cache}/morvadel/web-$key
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

deps_check_sources
work=$(mktemp -d "${TMPDIR:-/tmp}/morvadel-web-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/lib/pkgconfig"
started=$(date +%s)
log() { echo "web deps: [$(( $(date +%s) - started ))s] $*" >&2; }

# compile LIB SOURCE_DIR CFLAGS... -- FILES...: compiles the files in
# parallel and archives them into $prefix/lib/libLIB.a.
compile() {
    local lib=$1 dir=$2
    shift 2
    local flags=()
    while [ "$1" != -- ]; do flags+=("$1"); shift; done
    shift
    local objdir="$work/obj-$lib"
    mkdir -p "$objdir"
    printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
        'f={}; d=$1; shift; exec emcc "$@" -c "$d/$f" -o "$0/$(echo "$f" | tr / _).o"' \
        "$objdir" "$dir" $web_cflags "${flags[@]}" >&2
    rm -f "$prefix/lib/lib$lib.a"
    emar rcs "$prefix/lib/lib$lib.a" "$objdir"/*.o
}


for name in zlib libpng libogg libvorbis freetype physfs sdl2 allegro; do
    deps_unpack "$name" "$work"
done

log "zlib $(deps_version zlib)"
src=$work/zlib
compile z "$src" -DHAVE_UNISTD_H -- adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c \
    gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"

log "libpng $(deps_version libpng)"
src=$work/libpng
cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
compile png16 "$src" -I"$prefix/include" -- png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c \
    pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
mkdir -p "$prefix/include/libpng16"
cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$prefix/include/libpng16/"
cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$prefix/include/"
ln -sf libpng16.a "$prefix/lib/libpng.a"

log "libogg $(deps_version libogg)"
src=$work/libogg
cat >"$src/include/ogg/config_types.h" <<'H'
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
#include <stdint.h>
typedef int16_t ogg_int16_t;
typedef uint16_t ogg_uint16_t;
typedef int32_t ogg_int32_t;
typedef uint32_t ogg_uint32_t;
typedef int64_t ogg_int64_t;
typedef uint64_t ogg_uint64_t;
#endif
H
compile ogg "$src" -I"$src/include" -- src/bitwise.c src/framing.c
cp -r "$src/include/ogg" "$prefix/include/"

log "libvorbis $(deps_version libvorbis)"
src=$work/libvorbis
compile vorbis "$src" -I"$src/include" -I"$src/lib" -I"$prefix/include" -- \
    lib/mdct.c lib/smallft.c lib/block.c lib/envelope.c lib/window.c lib/lsp.c lib/lpc.c lib/analysis.c \
    lib/synthesis.c lib/psy.c lib/info.c lib/floor1.c lib/floor0.c lib/res0.c lib/mapping0.c \
    lib/registry.c lib/codebook.c lib/sharedbook.c lib/lookup.c lib/bitrate.c
compile vorbisfile "$src" -I"$src/include" -I"$prefix/include" -- lib/vorbisfile.c
cp -r "$src/include/vorbis" "$prefix/include/"

# Only the modules a TrueType font needs: the hinting and rasterising the
# desktop's FreeType applies to it, without the other font formats.
log "freetype $(deps_version freetype)"
src=$work/freetype
cat >"$src/include/morvadel-ftmodule.h" <<'H'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
H
compile freetype "$src" -DFT2_BUILD_LIBRARY '-DFT_CONFIG_MODULES_H=<morvadel-ftmodule.h>' \
    -DFT_CONFIG_OPTION_SYSTEM_ZLIB -I"$src/include" -I"$prefix/include" -- \
    src/base/ftsystem.c src/base/ftinit.c src/base/ftdebug.c src/base/ftbase.c src/base/ftbbox.c \
    src/base/ftbitmap.c src/base/ftglyph.c src/base/ftstroke.c src/base/ftsynth.c \
    src/autofit/autofit.c src/truetype/truetype.c src/sfnt/sfnt.c src/smooth/smooth.c \
    src/psnames/psnames.c src/gzip/ftgzip.c
mkdir -p "$prefix/include/freetype2"
cp -r "$src/include/freetype" "$src/include/ft2build.h" "$prefix/include/freetype2/"

log "physfs $(deps_version physfs)"
src=$work/physfs
compile physfs "$src" -DPHYSFS_SUPPORTS_DEFAULT=0 -DPHYSFS_SUPPORTS_ZIP=1 -- \
    src/physfs.c src/physfs_byteorder.c src/physfs_unicode.c src/physfs_platform_posix.c \
    src/physfs_platform_unix.c src/physfs_archiver_dir.c src/physfs_archiver_unpacked.c \
    src/physfs_archiver_zip.c
cp "$src/src/physfs.h" "$prefix/include/"

# SDL2 without threads: Allegro waits for events by sleeping, which ASYNCIFY
# turns into returns to the browser.
log "sdl2 $(deps_version sdl2)"
src=$work/sdl2
sdl_dirs=(src src/atomic src/audio src/audio/disk src/audio/dummy src/audio/emscripten src/cpuinfo
    src/dynapi src/events src/file src/filesystem/emscripten src/haptic src/haptic/dummy src/hidapi
    src/joystick src/joystick/emscripten src/joystick/virtual src/libm src/loadso/dlopen src/locale
    src/locale/emscripten src/misc src/misc/emscripten src/power src/power/emscripten src/render
    src/render/opengles2 src/render/software src/sensor src/sensor/dummy src/stdlib src/thread
    src/thread/generic src/timer src/timer/unix src/video src/video/emscripten src/video/yuv2rgb)
sdl_files=()
for d in "${sdl_dirs[@]}"; do
    for f in "$src/$d"/*.c; do sdl_files+=("${f#"$src"/}"); done
done
compile SDL2 "$src" -I"$src/include" -- "${sdl_files[@]}"
mkdir -p "$prefix/include/SDL2"
cp "$src"/include/*.h "$prefix/include/SDL2/"

log "allegro $(deps_version allegro)"
src=$work/allegro
emcmake cmake -S "$src" -B "$work/build-allegro" -G Ninja -Wno-dev \
    -C "$here/allegro-emscripten-checks.cmake" \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=$web_cflags -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELEASE=$web_cflags -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DALLEGRO_SDL=ON -DWANT_WAIT_EVENT_SLEEP=ON -DSHARED=OFF -DWANT_MONOLITH=ON -DWANT_ALLOW_SSE=OFF \
    -DSDL2_INCLUDE_DIR="$prefix/include/SDL2" -DSDL2_LIBRARY="$prefix/lib/libSDL2.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DPNG_PNG_INCLUDE_DIR="$prefix/include" -DPNG_LIBRARY="$prefix/lib/libpng16.a" \
    -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
    -DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a" \
    -DVORBIS_INCLUDE_DIR="$prefix/include" -DVORBIS_LIBRARY="$prefix/lib/libvorbis.a" \
    -DVORBISFILE_LIBRARY="$prefix/lib/libvorbisfile.a" \
    -DPHYSFS_INCLUDE_DIR="$prefix/include" -DPHYSFS_LIBRARY="$prefix/lib/libphysfs.a" \
    -DWANT_EXAMPLES=OFF -DWANT_DEMO=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF -DWANT_VIDEO=OFF \
    -DWANT_COLOR=OFF -DWANT_PRIMITIVES=OFF -DWANT_MEMFILE=OFF -DWANT_NATIVE_DIALOG=OFF \
    -DWANT_IMAGE_JPG=OFF -DWANT_IMAGE_WEBP=OFF -DWANT_IMAGE_FREEIMAGE=OFF -DWANT_FLAC=OFF \
    -DWANT_OPUS=OFF -DWANT_MODAUDIO=OFF -DWANT_MP3=OFF -DWANT_OPENAL=OFF -DWANT_ALSA=OFF \
    -DWANT_OSS=OFF -DWANT_PULSEAUDIO=OFF -DWANT_RELEASE_LOGGING=OFF -DWANT_POPUP_EXAMPLES=OFF \
    -DFREETYPE_ZLIB=ON >"$work/allegro-configure.log" 2>&1 \
    || { cat "$work/allegro-configure.log" >&2; exit 1; }
cmake --build "$work/build-allegro" -j"$jobs" >&2
cmake --install "$work/build-allegro" >/dev/null

# The game's build finds its libraries through pkg-config, as on the desktop.
for pc in allegro-5 allegro_image-5 allegro_font-5 allegro_ttf-5 allegro_audio-5 allegro_acodec-5 \
    allegro_physfs-5; do
    libs=""
    [ "$pc" = allegro-5 ] && libs="-lallegro_monolith-static -lphysfs -lfreetype -lpng16 -lvorbisfile -lvorbis -logg -lz -lSDL2"
    printf 'Name: %s\nDescription: Allegro (WebAssembly, monolith)\nVersion: %s\nCflags: -I%s/include\nLibs: -L%s/lib %s\n' \
        "$pc" "$(deps_version allegro)" "$prefix" "$prefix" "$libs" >"$prefix/lib/pkgconfig/$pc.pc"
done
printf 'Name: physfs\nDescription: PhysicsFS\nVersion: %s\nCflags: -I%s/include\nLibs: -L%s/lib -lphysfs\n' \
    "$(deps_version physfs)" "$prefix" "$prefix" >"$prefix/lib/pkgconfig/physfs.pc"
printf 'Name: libpng\nDescription: libpng\nVersion: %s\nCflags: -I%s/include/libpng16\nLibs: -L%s/lib -lpng16 -lz\n' \
    "$(deps_version libpng)" "$prefix" "$prefix" >"$prefix/lib/pkgconfig/libpng.pc"

# The notices the site carries for what it compiles in.
mkdir -p "$prefix/licenses"
cp "$work/sdl2/LICENSE.txt" "$prefix/licenses/SDL2.txt"
cp "$work/zlib/LICENSE" "$prefix/licenses/zlib.txt"
cp "$work/libpng/LICENSE" "$prefix/licenses/libpng.txt"
cp "$work/freetype/docs/FTL.TXT" "$prefix/licenses/FreeType.txt"
cp "$work/libogg/COPYING" "$prefix/licenses/libogg.txt"
cp "$work/libvorbis/COPYING" "$prefix/licenses/libvorbis.txt"
cp "$work/physfs/LICENSE.txt" "$prefix/licenses/PhysFS.txt"
cp "$work/allegro/LICENSE.txt" "$prefix/licenses/Allegro.txt"
# Emscripten's own runtime (its C and C++ libraries) is compiled in as well.
cp /usr/share/doc/emscripten/copyright "$prefix/licenses/Emscripten.txt"

echo "$(( $(date +%s) - started ))" >"$prefix/.build-seconds"
touch "$prefix/.complete"
log "built in $(cat "$prefix/.build-seconds") s into $prefix"
echo "$prefix"
