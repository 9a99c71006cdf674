#!/usr/bin/env bash
# Installs the browser tests' and benchmark's Node.js packages exactly as
# package-lock.json names them, unless they are installed from it already.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
stamp=node_modules/.installed-from-lock
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then
    exit 0
fi
npm ci --no-audit --no-fund --silent
cp package-lock.json "$stamp"
