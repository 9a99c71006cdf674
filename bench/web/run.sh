#!/usr/bin/env bash
# Measures the browser edition as served from 127.0.0.1 by web/serve.py to
# headless Chromium (through the browser tests' harness, tests/web/harness):
# the gzip and brotli sizes of everything the page loads, the time from
# navigation to the first drawn main menu in fresh profiles and on reloads,
# on the idle main menu the frames drawn, the animation frames the page
# gets and the main thread's busy share, and a first visit on a phone's
# connection from a host that compresses and from one that does not.
#
#   bench/web/run.sh [SITE_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# As in the tests: Node.js trusts what the system trusts.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
bash "$root/tests/web/npm-ci.sh"
exec node "$root/bench/web/bench.mjs" "${1:-$root/build-web/site}" "${2:-5}"
