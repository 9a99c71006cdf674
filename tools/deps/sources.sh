# shellcheck shell=bash
# Shell functions shared by the web and Windows builds: the pinned third-party
# sources, checked before anything is unpacked. Source this file.
#
#   deps_check_sources [NAME..] checks the files in "$MORVADEL_WEB_SOURCES":
#                               those of the NAMEs an edition needs, or all
#   deps_file NAME              prints the pinned file name of NAME
#   deps_version NAME           prints the pinned version of NAME
#   deps_unpack NAME DEST       unpacks NAME's checked tarball into DEST/NAME
#   deps_pins_key               a short hash of the pin table (for cache keys)
#   deps_default_sources ROOT   sets MORVADEL_WEB_SOURCES, if unset, to
#                               ROOT/../shared/web-sources when that exists
#   deps_ensure_sources ROOT    makes sure the sources are there before any
#                               build starts: checks them, or fetches them
#                               into the cache where the internet is reachable

deps_table="$(dirname "${BASH_SOURCE[0]}")/sources.txt"

deps_rows() {
    grep -v '^[[:space:]]*\(#\|$\)' "$deps_table"
}

deps_rows_of() { # [NAME...]: the rows of these names, or all rows
    if [ $# -eq 0 ]; then
        deps_rows
    else
        deps_rows | awk -v names=" $* " 'index(names, " " $1 " ")'
    fi
}

deps_field() { # NAME COLUMN
    deps_rows | awk -v n="$1" -v c="$2" '$1 == n { print $c; found = 1 } END { exit !found }'
}
deps_version() { deps_field "$1" 2; }
deps_file() { deps_field "$1" 3; }

deps_pins_key() {
    deps_rows | sha256sum | cut -c1-12
}

deps_default_sources() { # ROOT
    if [ -z "${MORVADEL_WEB_SOURCES:-}" ] && [ -d "$1/../shared/web-sources" ]; then
        MORVADEL_WEB_SOURCES=$(cd "$1/../shared/web-sources" && pwd)
    fi
    export MORVADEL_WEB_SOURCES=${MORVADEL_WEB_SOURCES:-}
}

# Whether the origins of the git-pinned sources answer within a few seconds.
deps_online() {
    local origin url
    origin=$(deps_rows | awk '$5 ~ /^git:/ { print $5; exit }')
    url=${origin#git:}
    url=${url%:*}
    url=${url%:*}
    [ -n "$url" ] && command -v git >/dev/null &&
        GIT_TERMINAL_PROMPT=0 timeout 15 git ls-remote --heads "$url" >/dev/null 2>&1
}

# shellcheck disable=SC2119 # all the sources: both editions are built
deps_ensure_sources() { # ROOT
    deps_default_sources "$1"
    if [ -n "$MORVADEL_WEB_SOURCES" ]; then
        deps_check_sources
        return
    fi
    local cached=${XDG_CACHE_HOME:-$HOME/.cache}/morvadel/sources
    if MORVADEL_WEB_SOURCES=$cached deps_check_sources 2>/dev/null; then
        export MORVADEL_WEB_SOURCES=$cached
        return
    fi
    if deps_online; then
        echo "Fetching the pinned third-party sources into $cached" >&2
        bash "$(dirname "${BASH_SOURCE[0]}")/fetch-sources.sh" "$cached" || return 1
        export MORVADEL_WEB_SOURCES=$cached
        return
    fi
    echo "The pinned third-party sources of the Windows and browser editions are missing:" >&2
    echo "no MORVADEL_WEB_SOURCES, no $1/../shared/web-sources, nothing in $cached," >&2
    echo "and no internet access to fetch them." >&2
    deps_check_sources
}

deps_how_to_get() {
    cat >&2 <<MSG
Get them on a machine with internet access with
    bash tools/deps/fetch-sources.sh DIR
(it downloads each from the origin listed in tools/deps/sources.txt and checks
its sha256), copy DIR here and run again with MORVADEL_WEB_SOURCES=DIR.
MSG
}

# shellcheck disable=SC2120 # called with no NAME, it checks them all
deps_check_sources() { # [NAME...]
    local dir=${MORVADEL_WEB_SOURCES:-}
    if [ -z "$dir" ] || [ ! -d "$dir" ]; then
        echo "MORVADEL_WEB_SOURCES must name a folder holding these pinned source tarballs:" >&2
        deps_rows_of "$@" | awk '{ printf "    %-32s sha256 %s\n", $3, $4 }' >&2
        deps_how_to_get
        return 1
    fi
    local bad=0 name version file sum origin
    while read -r name version file sum origin; do
        if [ ! -f "$dir/$file" ]; then
            echo "missing: $dir/$file ($name $version)" >&2
            bad=1
        elif [ "$(sha256sum "$dir/$file" | cut -d' ' -f1)" != "$sum" ]; then
            echo "refused: $dir/$file does not match its pinned sha256 $sum" >&2
            bad=1
        fi
    done < <(deps_rows_of "$@")
    if [ $bad -ne 0 ]; then
        deps_how_to_get
        return 1
    fi
}

# The tarball is checked again here, so that nothing unpacked has skipped the pin.
deps_unpack() { # NAME DEST
    local file sum
    file=$(deps_file "$1") || { echo "no pin for $1" >&2; return 1; }
    sum=$(deps_field "$1" 4)
    if [ "$(sha256sum "$MORVADEL_WEB_SOURCES/$file" | cut -d' ' -f1)" != "$sum" ]; then
        echo "refused: $MORVADEL_WEB_SOURCES/$file does not match its pinned sha256" >&2
        return 1
    fi
    rm -rf "${2:?}/${1:?}"
    mkdir -p "$2/$1"
    tar -xf "$MORVADEL_WEB_SOURCES/$file" -C "$2/$1" --strip-components=1
}
