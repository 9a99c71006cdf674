#!/usr/bin/env bash
# Fills a folder with the pinned third-party sources of the web and Windows
# editions, on a machine with internet access, and checks each against its
# sha256 in tools/deps/sources.txt.
#
#   bash tools/deps/fetch-sources.sh DIR
#
# Debian's sources come with `apt-get source --download-only` of the pinned
# version (a deb-src line for bookworm must be in apt's sources); Allegro and
# PhysFS are `git archive` of their pinned tags, compressed with `xz -9`
# (XZ Utils 5.4, single-threaded), which gives the same bytes on every run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/deps/sources.sh
. "$here/sources.sh"
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
mkdir -p "$1"
dest=$(cd "$1" && pwd)
work=$(mktemp -d)
# Each file comes whole into DIR or not at all: written beside its name,
# renamed once complete.
trap 'rm -rf "$work" "$dest"/*.part' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

while read -r name _ file _ origin _; do
    [ -f "$dest/$file" ] && continue
    case $origin in
        debian:*)
            IFS=: read -r _ rest <<<"$origin"
            pkg_version=${rest%:*}
            orig=${rest##*:}
            (cd "$work" && apt-get source --download-only "$pkg_version")
            mv "$work/$orig" "$dest/$file.part"
            ;;
        git:*)
            rest=${origin#git:}
            prefix=${rest##*:}; rest=${rest%:*}
            tag=${rest##*:}; url=${rest%:*}
            git clone --quiet --bare "$url" "$work/$name.git"
            git -C "$work/$name.git" archive --format=tar --prefix="$prefix/" "$tag" | xz -9 -T1 >"$dest/$file.part"
            ;;
    esac
    mv "$dest/$file.part" "$dest/$file"
done < <(deps_rows)
MORVADEL_SOURCES=$dest deps_check_sources
echo "All pinned sources are in $dest"
