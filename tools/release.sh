#!/usr/bin/env bash
# Every download of one release, made from the commit that is checked out,
# in dist/:
#
#   morvadel-VERSION.tar.gz                the source of that commit
#   morvadel_VERSION_amd64.deb             the Debian package
#   morvadel-VERSION-1.x86_64.rpm          the RPM
#   morvadel-VERSION-windows-x64.zip       the Windows edition, portable
#   morvadel-VERSION-setup.exe             the Windows edition's installer
#   morvadel-VERSION-web.tar.gz            the browser site, for any static host
#   SHA256SUMS                             the checksum of each of them
#
#   tools/release.sh [DIST_DIR]
#
# The commit's time is SOURCE_DATE_EPOCH and every build starts afresh in
# build-release/, so another clone of the same commit, anywhere and at any
# time, makes the same bytes, every file of dist/ (tools/release-check.sh
# compares two). The libraries of the Windows and browser editions come from
# their caches.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
dist=$(realpath -m "${1:-$root/dist}")
started=$SECONDS
cd "$root"

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: the checkout has changes; a release is made from a commit" >&2
    exit 1
fi
version=$(morvadel_version)
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
echo "Morvadel $version, commit $commit, dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T') UTC"

builds=$root/build-release
rm -rf "$builds" "$dist"
mkdir -p "$builds" "$dist"

step() { echo "== $1 ($((SECONDS - started)) s)"; }

step "source"
git archive --format=tar --prefix="morvadel-$version/" "$commit" | gzip -n -9 >"$dist/morvadel-$version.tar.gz"

step "Linux packages"
"$root/tools/install-missing.sh" "${game_packages[@]}" "${release_packages[@]}"
cmake -S "$root" -B "$builds/linux" --preset=release >/dev/null
cmake --build "$builds/linux" -j"$(morvadel_jobs)" --target packages >"$builds/linux.log" 2>&1 || {
    tail -n 40 "$builds/linux.log" >&2
    exit 1
}
cp "$builds/linux/packages/"*.deb "$builds/linux/packages/"*.rpm "$dist/"

step "Windows edition"
MORVADEL_WINDOWS_BUILD=$builds/windows "$root/tools/windows.sh"
cp "$builds/windows/morvadel-$version-windows-x64.zip" "$builds/windows/morvadel-$version-setup.exe" "$dist/"

step "browser site"
MORVADEL_WEB_BUILD=$builds/web "$root/tools/web.sh"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --mode=u+rw,go+r,go-w \
    --transform="s,^\./,morvadel-$version-web/," -C "$builds/web/site" -cf - . |
    gzip -n -9 >"$dist/morvadel-$version-web.tar.gz"

(cd "$dist" && sha256sum -- * >SHA256SUMS && sha256sum --check --quiet SHA256SUMS)
step "done"
ls -l "$dist"
