#!/usr/bin/env bash
# Runs the browser edition's tests: the site served from 127.0.0.1 to a
# headless Chromium, held to the desktop game in build/ (its screens are
# captured under the test display in the same run).
#
#   tests/web/run.sh [SITE_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
site=${1:-$root/build-web/site}
# Node.js keeps its own list of certificate authorities; a machine whose
# network needs one of its own has added it to the system's list.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
(cd "$root/tests/web" && npm ci --no-audit --no-fund --silent)
cmake --build "$root/build" --target web_reference >/dev/null
exec bash "$root/tools/with-test-env.sh" node "$root/tests/web/browser.test.mjs" "$site" "$root/build"
