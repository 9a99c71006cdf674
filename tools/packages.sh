#!/usr/bin/env bash
# Installs what is missing, configures build/, and makes the Debian package
# and the RPM in build/packages from a release build (in build/release when
# build/ is configured for the tests).
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$root/tools/setup.sh" --configure "$root/build"
cmake --build "$root/build" --target packages
ls -l "$root/build/packages/"*.deb "$root/build/packages/"*.rpm
