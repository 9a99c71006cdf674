#!/usr/bin/env bash
# Measures the browser edition as served from 127.0.0.1 by web/serve.py to
# headless Chromium (through the browser tests' harness, tests/web/harness):
# the sizes of what the page loads; on this machine the first main menu in
# fresh profiles and on reloads and the idle main menu's frames; on the slow
# model of a phone's first visit, the first main menu, the bytes before it
# and where the time goes, beside the floor (bench/web/floor.cpp); and that
# visit from a host that compresses nothing. See bench.mjs.
#
#   bench/web/run.sh [--runs N] [--only sizes,fast,slow,uncompressed] [--floor DIR] [--also DIR]... [SITE_DIR]
#
# SITE_DIR is build-web/site unless named; the floor is the folder floor/
# beside it (as tools/web.sh --bench builds it) unless --floor names one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# As in the tests: Node.js trusts what the system trusts.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
args=("$@")
site=
floor=
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
        --runs | --only | --also) i=$((i + 1)) ;;
        --floor) floor=${args[i + 1]:-}; i=$((i + 1)) ;;
        --*) ;;
        *) site=${args[i]} ;;
    esac
done
if [ -z "$site" ]; then
    site=$root/build-web/site
    args+=("$site")
fi
if [ -z "$floor" ] && [ -f "$(dirname "$site")/floor/index.html" ]; then
    args+=(--floor "$(dirname "$site")/floor")
fi
bash "$root/tests/web/npm-ci.sh"
exec node "$root/bench/web/bench.mjs" "${args[@]}"
