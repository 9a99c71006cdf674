#!/usr/bin/env bash
# Sets up what the game needs, builds the game alone, and starts it.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$root/tools/setup.sh" --play "$root/build"
exec "$root/build/morvadel"
