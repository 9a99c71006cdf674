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
# The pinned library sources come from the folder named by
# MORVADEL_WEB_SOURCES (see tools/deps/sources.txt). The libraries are
# installed to ${XDG_CACHE_HOME:-~/.cache}/morvadel/windows-KEY, KEY naming
# the pins, the compiler, the flags and the build steps, so a second build
# compiles only the game.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
stage_started=$SECONDS
run_tests=false
[ "${1:-}" = --test ] && run_tests=true

packages=(cmake pkg-config python3 icoutils nsis g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
# Debian's wine64 alone: this Wine runs 64-bit programs only, which is all
# the game and its installer are.
$run_tests && packages+=(wine64)
"$root/tools/install-missing.sh" "${packages[@]}"

# shellcheck source=SCRIPTDIR/deps/sources.sh
source "$root/tools/deps/sources.sh"
deps_default_sources "$root"
libraries=(zlib libpng freetype libogg libvorbis physfs allegro)

triple=x86_64-w64-mingw32
toolchain=$root/tools/windows/mingw-w64-x86_64.cmake
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
cflags="-O2"
# The folders the libraries are built in and installed to are mapped out of
# what they compile (assertions' file names), so that the game holds no path
# of this machine: -ffile-prefix-map=WORK=. and =DEPS=deps, added once those
# folders are known.
path_maps="-ffile-prefix-map C CXX"
common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF)
mingw=/usr/$triple
# Allegro's DirectX finder does not look in Debian's MinGW folder.
directx=()
for part in DINPUT:dinput8 D3D9:d3d9 D3DX9:d3dx9 DSOUND:dsound XINPUT:xinput; do
    IFS=: read -r name lib <<<"$part"
    directx+=(-D"${name}_INCLUDE_DIR=$mingw/include" -D"${name}_LIBRARY=$mingw/lib/lib$lib.a")
done
directx+=(-DDXGUID_LIBRARY="$mingw/lib/libdxguid.a")
allegro_options=(-DSHARED=OFF -DWANT_STATIC_RUNTIME=ON -DPREFER_STATIC_DEPS=ON
    -DWANT_DOCS=OFF -DWANT_EXAMPLES=OFF -DWANT_TESTS=OFF -DWANT_DEMO=OFF
    -DWANT_IMAGE=ON -DWANT_FONT=ON -DWANT_TTF=ON -DWANT_AUDIO=ON -DWANT_ACODEC=ON -DWANT_PHYSFS=ON
    -DWANT_VORBIS=ON -DWANT_NATIVE_DIALOG=OFF -DWANT_VIDEO=OFF -DWANT_FLAC=OFF -DWANT_OPUS=OFF
    -DWANT_MODAUDIO=OFF -DWANT_MP3=OFF -DWANT_OPENAL=OFF -DWANT_IMAGE_WEBP=OFF -DWANT_IMAGE_JPG=OFF
    -DWANT_IMAGE_FREEIMAGE=OFF -DWANT_PRIMITIVES=OFF -DWANT_COLOR=OFF -DWANT_MEMFILE=OFF
    -DWANT_PYTHON_WRAPPER=OFF -DWANT_POPUP_EXAMPLES=OFF -DFREETYPE_ZLIB=ON)


configure_and_install() { # SOURCE_DIR BUILD_DIR [cmake arguments...]
    local src=$1 bld=$2
    shift 2
    cmake -S "$src" -B "$bld" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$deps" -DMORVADEL_WINDOWS_DEPS="$deps" "$@" >"$bld.log" 2>&1 || { cat "$bld.log" >&2; return 1; }
    cmake --build "$bld" -j"$jobs" >>"$bld.log" 2>&1 || { tail -n 60 "$bld.log" >&2; return 1; }
    cmake --install "$bld" >>"$bld.log" 2>&1 || { tail -n 30 "$bld.log" >&2; return 1; }
}

build_library() { # NAME
    local name=$1 src bld
    src=$work/src/$name
    bld=$work/build/$name
    mkdir -p "$work/build"
    deps_unpack "$name" "$work/src"
    case $name in
    zlib)
        # Its 15 library sources, compiled directly: the DFSG tarball's own
        # CMakeLists names a resource file it does not ship.
        mkdir -p "$bld" "$deps/lib/pkgconfig" "$deps/include"
        local f flags
        read -ra flags <<<"$cflags"
        for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
            inftrees trees uncompr zutil; do
            $triple-gcc-posix "${flags[@]}" -c "$src/$f.c" -o "$bld/$f.o" &
            [ "$(jobs -rp | wc -l)" -lt "$jobs" ] || wait -n
        done
        wait
        $triple-ar rcs "$deps/lib/libz.a" "$bld"/*.o
        cp "$src/zlib.h" "$src/zconf.h" "$deps/include/"
        # shellcheck disable=SC2016 # the variables are pkg-config's
        printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
            "$deps" "$(deps_version zlib)" >"$deps/lib/pkgconfig/zlib.pc"
        ;;
    libpng)
        configure_and_install "$src" "$bld" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
            -DPNG_EXECUTABLES=OFF -DZLIB_INCLUDE_DIR="$deps/include" -DZLIB_LIBRARY="$deps/lib/libz.a"
        ;;
    freetype)
        configure_and_install "$src" "$bld" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
            -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
            -DZLIB_INCLUDE_DIR="$deps/include" -DZLIB_LIBRARY="$deps/lib/libz.a"
        ;;
    libogg)
        configure_and_install "$src" "$bld" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
        ;;
    libvorbis)
        configure_and_install "$src" "$bld" -DBUILD_TESTING=OFF \
            -DOGG_INCLUDE_DIR="$deps/include" -DOGG_LIBRARY="$deps/lib/libogg.a"
        ;;
    physfs)
        configure_and_install "$src" "$bld" -DPHYSFS_BUILD_SHARED=OFF -DPHYSFS_BUILD_STATIC=ON \
            -DPHYSFS_BUILD_TEST=OFF -DPHYSFS_BUILD_DOCS=OFF
        ;;
    allegro)
        configure_and_install "$src" "$bld" "${allegro_options[@]}" "${directx[@]}" \
            -DZLIB_INCLUDE_DIR="$deps/include" -DZLIB_LIBRARY="$deps/lib/libz.a" \
            -DPNG_PNG_INCLUDE_DIR="$deps/include" -DPNG_LIBRARY="$deps/lib/libpng16.a" \
            -DFREETYPE_INCLUDE_DIRS="$deps/include/freetype2" -DFREETYPE_LIBRARY="$deps/lib/libfreetype.a" \
            -DOGG_INCLUDE_DIR="$deps/include" -DOGG_LIBRARY="$deps/lib/libogg.a" \
            -DVORBIS_INCLUDE_DIR="$deps/include" -DVORBIS_LIBRARY="$deps/lib/libvorbis.a" \
            -DVORBISFILE_LIBRARY="$deps/lib/libvorbisfile.a" \
            -DPHYSFS_INCLUDE_DIR="$deps/include" -DPHYSFS_LIBRARY="$deps/lib/libphysfs.a"
        ;;
    esac
    # Its notice travels with the game, which contains it.
    mkdir -p "$deps/licenses"
    local notice
    case $name in
    freetype) notice=docs/FTL.TXT ;;
    libogg | libvorbis) notice=COPYING ;;
    physfs | allegro) notice=LICENSE.txt ;;
    *) notice=LICENSE ;;
    esac
    cp "$src/$notice" "$deps/licenses/$name.txt"
    rm -rf "$src" "$bld"
}

compiler=$($triple-g++-posix --version | head -n1)
# The key covers the whole recipe: the pins, the compiler, the flags, the
# toolchain file's contents (not where the clone sits) and the very steps
# above that build each library.
recipe="$(deps_pins_key) $compiler $cflags $path_maps ${common[*]//"$root"/} $(sha256sum <"$toolchain" | cut -c1-12) ${allegro_options[*]} ${directx[*]} $(declare -f configure_and_install build_library | sha256sum | cut -c1-12)"
key=$(printf '%s' "$recipe" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/morvadel
final=$cache/windows-$key
mkdir -p "$cache"

# One build of a cache at a time; it is made in a folder of its own and
# renamed into place when complete, so a cache folder is whole or absent.
exec 9>"$final.lock"
flock 9
if [ ! -f "$final/.complete" ]; then
    deps_check_sources "${libraries[@]}"
    rm -rf "$final"
    work=$(mktemp -d "$cache/windows-work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    deps=$work/install
    cflags="$cflags -ffile-prefix-map=$work=. -ffile-prefix-map=$final=deps"
    common=("${common[@]/#-DCMAKE_C_FLAGS=*/-DCMAKE_C_FLAGS=$cflags}"
        -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$work=. -ffile-prefix-map=$final=deps")
    started=$SECONDS
    for name in "${libraries[@]}"; do
        echo "Building $name $(deps_version "$name") for Windows"
        step=$SECONDS
        build_library "$name"
        echo "  $name: $((SECONDS - step)) s"
    done
    # MinGW-w64's runtime and winpthreads are linked in as well.
    cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$deps/licenses/mingw-w64.txt"
    # pkg-config and CMake files name their folder: the one it will have.
    grep -rlIZ -- "$deps" "$deps" | xargs -0 -r sed -i "s|$deps|$final|g"
    printf '%s\n' "$recipe" >"$deps/.complete"
    mv "$deps" "$final"
    echo "Libraries built in $((SECONDS - started)) s: $final"
fi
flock -u 9
deps=$final

out=${MORVADEL_WINDOWS_BUILD:-$root/build-windows}
# A build configured against another set of libraries remembers where it
# found each one: it starts afresh, or it would link the old ones.
if [ -f "$out/CMakeCache.txt" ] && grep -F "$cache/windows-" "$out/CMakeCache.txt" | grep -qvF "$deps"; then
    rm -f "$out/CMakeCache.txt"
fi
cmake -S "$root" -B "$out" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DMORVADEL_WINDOWS_DEPS="$deps" -DMORVADEL_TESTS=OFF -DMORVADEL_BENCH=OFF -DMORVADEL_WERROR=ON >/dev/null
cmake --build "$out" -j"$jobs" --target morvadel windows_packages
echo "Windows edition in $out ($((SECONDS - stage_started)) s so far):"
ls -l "$out"/morvadel.exe "$out"/morvadel-*.zip "$out"/morvadel-*-setup.exe

if $run_tests; then
    # The tests run from a native build of their own: the desktop player,
    # and the Linux main menu to compare with. The developer's build/ is
    # left as it was.
    tests=$root/build-windows-tests
    "$root/tools/setup.sh" --configure "$tests" -DMORVADEL_TESTS=ON -DMORVADEL_BENCH=OFF -DMORVADEL_WINDOWS_DIR="$out"
    cmake --build "$tests" -j"$jobs" --target morvadel windows_tests player_tests
    status=0
    "$root/tools/with-test-env.sh" ctest --test-dir "$tests" --output-on-failure -L windows || status=$?
    echo "Windows stage: $((SECONDS - stage_started)) s"
    exit $status
fi
