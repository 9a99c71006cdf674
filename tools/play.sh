#!/usr/bin/env bash
# Sets up what the game needs, builds the game alone, and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" --play "$root/build"
exec "$root/build/morvadel"
