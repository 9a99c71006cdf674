#!/usr/bin/env bash
# Sets everything up, builds, and starts the game.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" "$root/build"
exec "$root/build/morvadel"
