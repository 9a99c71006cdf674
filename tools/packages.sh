#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package and the RPM
# in build/packages.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" "$root/build"
cmake --build "$root/build" --target packages
ls -l "$root/build/packages/"*.deb "$root/build/packages/"*.rpm
