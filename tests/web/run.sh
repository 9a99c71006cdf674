#!/usr/bin/env bash
# Runs the browser edition's tests against the site served from 127.0.0.1,
# held to the desktop build in build/ (its screens are captured under the
# test display in the same run). Each PART runs on a test display and sound
# server of its own:
#   site      the host: web/serve.py's compression, the precompressed files,
#             and Debian's nginx and Apache with the files of web/hosting/
#   chromium  headless Chromium, phones emulated
#   firefox   Firefox ESR in a window on the test display
#   webkit    WebKitGTK's MiniBrowser through WebKitWebDriver
# Every engine runs game.test.mjs, what every engine must do; Chromium's
# run takes in chromium.test.mjs, what only Chromium can show.
#
#   tests/web/run.sh [SITE_DIR [PART...]]     (default: every part)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
site=${1:-$root/build-web/site}
shift || true
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(site chromium firefox webkit)
# Node.js keeps its own list of certificate authorities; a machine whose
# network needs one of its own has added it to the system's list.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
bash "$root/tests/web/npm-ci.sh"
cmake --build "$root/build" --target web_reference morvadel_page_settings >/dev/null
status=0
for part in "${parts[@]}"; do
    case $part in
        site) command=(node "$root/tests/web/host.test.mjs" "$site") ;;
        chromium | firefox | webkit) command=(node "$root/tests/web/game.test.mjs" "$part" "$site" "$root/build") ;;
        *) echo "tests/web/run.sh: no part $part (site, chromium, firefox, webkit)" >&2; exit 2 ;;
    esac
    echo "--- browser tests: $part"
    bash "$root/tools/with-test-env.sh" "${command[@]}" || status=1
done
exit $status
