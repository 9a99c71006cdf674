#!/usr/bin/env bash
# Are the downloads reproducible, and does the source tarball stand alone?
# Clones the checked-out commit twice, into two folders of different paths,
# runs tools/release.sh in each one after the other (so at different times),
# and compares the two dist/ folders file by file, the files inside the
# site's archive too. Then unpacks the source tarball alone, in a folder of
# no git clone, and plays it with the README's play command (tools/play.sh)
# on a display of its own: its window must draw the main menu exactly as the
# release's own Linux build draws it, and close when asked.
#
#   tools/release-check.sh [WORK_DIR]
#
# Fails when any download differs between the two releases, or when the
# tarball's game does not build, show its main menu or close. Takes two
# release builds' time: it is not part of tools/test.sh.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Starts COMMAND, waits up to LIMIT seconds for its window titled "Morvadel",
# then up to 30 seconds for the window to show a finished picture: the same
# picture twice in a row, or the picture in EXPECTED when one is given. Saves
# it in SHOT, asks the window to close as a window manager's close button
# does (WM_DELETE_WINDOW, through the tests' own request_close in $closer)
# and expects the game to end with status 0.
shows_main_menu() { # LIMIT SHOT EXPECTED COMMAND...
    local limit=$1 shot=$2 expected=$3 window="" pid drawn=false status=0 i
    shift 3
    "$@" >"$shot.log" 2>&1 &
    pid=$!
    for ((i = 0; i < limit; i++)); do
        window=$(xdotool search --name '^Morvadel$' 2>/dev/null | head -n 1) || true
        if [ -n "$window" ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
        sleep 1
    done
    if [ -z "$window" ]; then
        echo "no window titled Morvadel from: $*" >&2
        tail -n 30 "$shot.log" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    for ((i = 0; i < 60; i++)); do
        sleep 0.5
        import -window "$window" "$shot.new.png" 2>/dev/null || continue
        if [ -n "$expected" ]; then
            [ "$(compare -metric AE "$shot.new.png" "$expected" null: 2>&1)" = 0 ] && drawn=true
        elif [ -f "$shot" ] && [ "$(identify -format %k "$shot")" -gt 16 ]; then
            [ "$(compare -metric AE "$shot.new.png" "$shot" null: 2>&1)" = 0 ] && drawn=true
        fi
        mv "$shot.new.png" "$shot"
        $drawn && break
    done
    "$closer" "$window"
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the game did not end when its window was asked to close: $*" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    wait "$pid" || status=$?
    $drawn || { echo "the window of '$*' did not show the main menu (last picture: $shot)" >&2; return 1; }
    [ $status -eq 0 ] || { echo "'$*' ended with status $status when closed" >&2; return 1; }
}

# Run under tools/with-test-env.sh from the unpacked tarball: the release's
# own build first, for the main menu as it must look, then the play command.
if [ "${1:-}" = --play-alone ]; then
    tree=$2 reference_game=$3 shots=$4 closer=$5
    shows_main_menu 60 "$shots/release-build.png" "" "$reference_game" || exit 1
    cd "$tree"
    shows_main_menu 1800 "$shots/tarball-play.png" "$shots/release-build.png" bash tools/play.sh || exit 1
    echo "the tarball's play command built the game and showed the main menu; closed with status 0"
    exit 0
fi

work=$(realpath -m "${1:-$(mktemp -d "${TMPDIR:-/tmp}/morvadel-release-check.XXXXXX")}")
commit=$(git -C "$root" rev-parse HEAD)
version=$(morvadel_version)
mkdir -p "$work"
# The clones have no shared folder beside them: they take the pinned
# sources from where this checkout finds them.
# shellcheck source=SCRIPTDIR/deps/sources.sh
source "$root/tools/deps/sources.sh"
deps_default_sources
[ -z "$MORVADEL_SOURCES" ] || MORVADEL_SOURCES=$(realpath "$MORVADEL_SOURCES")

# The tests' helper that asks a window to close, built from this checkout
# with what the tests need (xdotool and ImageMagick among it).
echo "== the tests' request_close"
"$root/tools/setup.sh" --configure "$work/test-tools" --preset=test-tools
cmake --build "$work/test-tools" -j"$(morvadel_jobs)" --target request_close >/dev/null

clones=("$work/a" "$work/second-clone/with/a/longer/path")
for clone in "${clones[@]}"; do
    rm -rf "$clone"
    git clone --quiet --no-hardlinks "$root" "$clone"
    git -C "$clone" checkout --quiet --detach "$commit"
    echo "== release in $clone"
    started=$SECONDS
    bash "$clone/tools/release.sh"
    echo "   took $((SECONDS - started)) s"
    sleep 2
done

a=${clones[0]}/dist
b=${clones[1]}/dist
status=0
printf '%-36s %9s  %-64s  %s\n' file bytes "sha256 (first clone)" "second clone"
for file in $(cd "$a" && ls); do
    size=$(stat -c %s "$a/$file")
    sum=$(sha256sum "$a/$file" | cut -d' ' -f1)
    if cmp -s "$a/$file" "$b/$file"; then
        result=same
    else
        result="differs: $(sha256sum "$b/$file" 2>/dev/null | cut -d' ' -f1)"
        status=1
    fi
    printf '%-36s %9s  %s  %s\n' "$file" "$size" "$sum" "$result"
done
# The site's files themselves, whatever their archive does.
for clone in "${clones[@]}"; do
    rm -rf "$clone/site-unpacked"
    mkdir -p "$clone/site-unpacked"
    tar -xzf "$clone/dist/morvadel-$version-web.tar.gz" -C "$clone/site-unpacked"
done
if diff -r "${clones[0]}/site-unpacked" "${clones[1]}/site-unpacked" >/dev/null; then
    echo "site files: same"
else
    echo "site files: differ"
    diff -rq "${clones[0]}/site-unpacked" "${clones[1]}/site-unpacked" || true
    status=1
fi
[ "$(cd "$a" && ls)" = "$(cd "$b" && ls)" ] || { echo "the two dist/ folders list different files"; status=1; }

# The source tarball alone, unpacked where no git clone is.
alone=$work/tarball-alone
rm -rf "$alone"
mkdir -p "$alone/shots"
tar -xzf "$a/morvadel-$version.tar.gz" -C "$alone"
tree=$alone/morvadel-$version
echo "== the source tarball alone, in $tree: bash tools/play.sh"
started=$SECONDS
if git -C "$tree" rev-parse --git-dir >/dev/null 2>&1; then
    echo "$tree is inside a git clone: give a WORK_DIR outside any clone"
    status=1
elif env -u GIT_DIR -u GIT_WORK_TREE "$tree/tools/with-test-env.sh" \
    bash "${clones[0]}/tools/release-check.sh" --play-alone "$tree" "${clones[0]}/build-release/linux/morvadel" \
        "$alone/shots" "$work/test-tools/request_close"; then
    echo "   took $((SECONDS - started)) s"
else
    echo "the source tarball does not build and play on its own (pictures and logs in $alone/shots)"
    status=1
fi
exit $status
