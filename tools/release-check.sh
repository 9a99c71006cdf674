#!/usr/bin/env bash
# Are the downloads reproducible? Clones the checked-out commit twice, into
# two folders of different paths, runs tools/release.sh in each one after
# the other (so at different times), and compares the two dist/ folders file
# by file, the files inside the site's archive too.
#
#   tools/release-check.sh [WORK_DIR]
#
# Fails when a download that must reproduce differs: the source tarball, the
# Windows zip and installer, the browser site. The .deb and the .rpm are
# reported either way. Takes two release builds' time: it is not part of
# tools/test.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(realpath -m "${1:-$(mktemp -d "${TMPDIR:-/tmp}/morvadel-release-check.XXXXXX")}")
commit=$(git -C "$root" rev-parse HEAD)
mkdir -p "$work"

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
printf '%-40s %10s  %s\n' file bytes result
for file in $(cd "$a" && ls); do
    size=$(stat -c %s "$a/$file")
    if cmp -s "$a/$file" "$b/$file"; then
        result=same
    else
        result=differs
        case $file in
        *.deb | *.rpm) ;;
        *) status=1 ;;
        esac
    fi
    printf '%-40s %10s  %s\n' "$file" "$size" "$result"
done
# The site's files themselves, whatever their archive does.
for clone in "${clones[@]}"; do
    mkdir -p "$clone/site-unpacked"
    tar -xzf "$clone"/dist/morvadel-*-web.tar.gz -C "$clone/site-unpacked"
done
if diff -r "${clones[0]}/site-unpacked" "${clones[1]}/site-unpacked" >/dev/null; then
    echo "site files: same"
else
    echo "site files: differ"
    diff -rq "${clones[0]}/site-unpacked" "${clones[1]}/site-unpacked" || true
    status=1
fi
[ "$(cd "$a" && ls)" = "$(cd "$b" && ls)" ] || { echo "the two dist/ folders list different files"; status=1; }
exit $status
