#!/usr/bin/env bash
# Every notice one edition carries, from tools/deps/sources.txt and
# tools/deps/notices.txt: one a line, NAME, part (game or linked), file and
# the name it is shown under, separated by tabs. The builds of the site and of
# the Windows downloads, and their tests, all read this list.
#
#   tools/deps/notices.sh web|windows [DEPS]
#
# DEPS is the folder tools/deps/build.sh built the edition's libraries into,
# where each library's notice was copied.
set -euo pipefail
# shellcheck source=tools/deps/sources.sh
source "$(dirname "${BASH_SOURCE[0]}")/sources.sh"
case "${1:-}" in
    web | windows) deps_notices "$@" ;;
    *) echo "usage: tools/deps/notices.sh web|windows [DEPS]" >&2; exit 2 ;;
esac
