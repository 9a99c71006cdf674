#!/usr/bin/env bash
# Measures the browser edition as served from 127.0.0.1 to headless Chromium:
# the gzip and brotli sizes of everything the page loads, the time from
# navigation to the first drawn main menu in fresh profiles and on reloads,
# and on the idle main menu the frames drawn, the animation frames the page
# gets and the main thread's busy share.
#
#   bench/web/run.sh [SITE_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# As in the tests: Node.js trusts what the system trusts.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
(cd "$root/tests/web" && npm ci --no-audit --no-fund --silent)
exec node "$root/bench/web/bench.mjs" "${1:-$root/build-web/site}" "${2:-5}"
