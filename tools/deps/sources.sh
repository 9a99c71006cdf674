# shellcheck shell=bash
# Shell functions shared by the web and Windows builds: the pins table, the
# sources it pins, checked before anything is unpacked, and the notices of
# each edition. Source this file.
#
#   deps_names EDITION          the names of the libraries EDITION takes, in build order
#   deps_check_sources [NAME..] checks the files in "$MORVADEL_SOURCES":
#                               those of the NAMEs an edition needs, or all
#   deps_file NAME              prints the pinned file name of NAME
#   deps_version NAME           prints the pinned version of NAME
#   deps_notice NAME            prints NAME's notice file inside its tarball
#   deps_unpack NAME DEST       unpacks NAME's checked tarball into DEST/NAME
#   deps_pins EDITION           what of EDITION's rows changes a build (for cache keys)
#   deps_notices EDITION [DEPS] every notice EDITION carries, one a line:
#                               NAME, part (game or linked), file, shown as,
#                               separated by tabs; a library's notice is the
#                               copy in DEPS/licenses/NAME.txt
#   deps_default_sources        sets MORVADEL_SOURCES, if unset, to the
#                               folder named by its old name,
#                               MORVADEL_WEB_SOURCES, else to
#                               ../shared/web-sources beside the clone when
#                               that exists
#   deps_ensure_sources [EDITION]
#                               makes sure the sources (of EDITION, or all)
#                               are there before any build starts: checks
#                               them, takes them from the cache, or fetches
#                               them into it where the internet is reachable
#   deps_forget_other_libraries BUILD_DIR DEPS
#                               drops BUILD_DIR's CMake cache when it was
#                               configured against other libraries than DEPS

deps_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
deps_table=$deps_here/sources.txt
# shellcheck source=SCRIPTDIR/../common.sh
source "$deps_here/../common.sh"

# The lines of a table file that are neither blank nor comments.
deps_table_rows() { # FILE
    grep -v '^[[:space:]]*\(#\|$\)' "$1"
}

deps_rows() {
    deps_table_rows "$deps_table"
}

deps_rows_of() { # [NAME...]: the rows of these names, or all rows
    if [ $# -eq 0 ]; then
        deps_rows
    else
        deps_rows | awk -v names=" $* " 'index(names, " " $1 " ")'
    fi
}

deps_names() { # EDITION
    deps_rows | awk -v e="$1" 'index("," $6 ",", "," e ",") { print $1 }'
}

deps_field() { # NAME COLUMN
    deps_rows | awk -v n="$1" -v c="$2" '$1 == n { print $c; found = 1 } END { exit !found }'
}
deps_version() { deps_field "$1" 2; }
deps_file() { deps_field "$1" 3; }
deps_notice() { deps_field "$1" 7; }

# The name, version, file, sha256 and notice of each library: what it is
# shown as and where it was fetched from change nothing that is built.
deps_pins() { # EDITION
    # shellcheck disable=SC2046 # one name a word
    deps_rows_of $(deps_names "$1") | awk '{ print $1, $2, $3, $4, $7 }'
}

# Prints the free text after the first N columns of each line of stdin,
# after the columns themselves, tab-separated.
deps_columns() { # N
    awk -v n="$1" '{
        line = $0
        out = ""
        for (i = 1; i <= n; i++) {
            sub(/^[[:space:]]*[^[:space:]]+[[:space:]]*/, "", line)
            out = out $i "\t"
        }
        print out line
    }'
}

deps_notices() { # EDITION [DEPS]
    deps_table_rows "$deps_here/notices.txt" | deps_columns 4 |
        awk -F'\t' -v e="$1" -v root="$root" -v OFS='\t' 'index("," $2 ",", "," e ",") && $3 == "game" {
            print $1, $3, ($4 ~ /^\// ? $4 : root "/" $4), $5 }'
    deps_rows | deps_columns 7 |
        awk -F'\t' -v e="$1" -v deps="${2:-DEPS}" -v OFS='\t' 'index("," $6 ",", "," e ",") {
            print $1, "linked", deps "/licenses/" $1 ".txt", $8 }'
    deps_table_rows "$deps_here/notices.txt" | deps_columns 4 |
        awk -F'\t' -v e="$1" -v OFS='\t' 'index("," $2 ",", "," e ",") && $3 == "linked" {
            print $1, $3, $4, $5 }'
}

# The folder serves every edition: its old name, from when only the page
# had third-party sources, still works.
deps_default_sources() {
    MORVADEL_SOURCES=${MORVADEL_SOURCES:-${MORVADEL_WEB_SOURCES:-}}
    if [ -z "$MORVADEL_SOURCES" ] && [ -d "$root/../shared/web-sources" ]; then
        MORVADEL_SOURCES=$(cd "$root/../shared/web-sources" && pwd)
    fi
    export MORVADEL_SOURCES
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

deps_ensure_sources() { # [EDITION]
    local names=()
    [ -z "${1:-}" ] || mapfile -t names < <(deps_names "$1")
    deps_default_sources
    if [ -n "$MORVADEL_SOURCES" ]; then
        deps_check_sources "${names[@]}"
        return
    fi
    local cached=$morvadel_cache/sources
    if MORVADEL_SOURCES=$cached deps_check_sources "${names[@]}" 2>/dev/null; then
        export MORVADEL_SOURCES=$cached
        return
    fi
    if deps_online; then
        echo "Fetching the pinned third-party sources into $cached" >&2
        bash "$deps_here/fetch-sources.sh" "$cached" || return 1
        export MORVADEL_SOURCES=$cached
        return
    fi
    local which="the Windows and browser editions"
    case ${1:-} in
    web) which="the browser edition" ;;
    windows) which="the Windows edition" ;;
    esac
    echo "The pinned third-party sources of $which are missing:" >&2
    echo "no MORVADEL_SOURCES, no $root/../shared/web-sources, nothing in $cached," >&2
    echo "and no internet access to fetch them." >&2
    deps_check_sources "${names[@]}"
}

deps_how_to_get() {
    cat >&2 <<MSG
Get them on a machine with internet access with
    bash tools/deps/fetch-sources.sh DIR
(it downloads each from the origin listed in tools/deps/sources.txt and checks
its sha256), copy DIR here and run again with MORVADEL_SOURCES=DIR.
MSG
}

deps_check_sources() { # [NAME...]
    local dir=${MORVADEL_SOURCES:-}
    if [ -z "$dir" ] || [ ! -d "$dir" ]; then
        echo "MORVADEL_SOURCES must name a folder holding these pinned source tarballs:" >&2
        deps_rows_of "$@" | awk '{ printf "    %-32s sha256 %s\n", $3, $4 }' >&2
        deps_how_to_get
        return 1
    fi
    local bad=0 name version file sum _
    while read -r name version file sum _; do
        if [ ! -f "$dir/$file" ]; then
            echo "missing: $dir/$file ($name $version)" >&2
            bad=1
        elif ! deps_matches_pin "$dir/$file" "$sum"; then
            bad=1
        fi
    done < <(deps_rows_of "$@")
    if [ $bad -ne 0 ]; then
        deps_how_to_get
        return 1
    fi
}

deps_matches_pin() { # FILE SHA256: says so when FILE is not what was pinned
    [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ] && return
    echo "refused: $1 does not match its pinned sha256 $2" >&2
    return 1
}

# The tarball is checked again here, so that nothing unpacked has skipped the pin.
deps_unpack() { # NAME DEST
    local file sum
    file=$(deps_file "$1") || { echo "no pin for $1" >&2; return 1; }
    sum=$(deps_field "$1" 4)
    deps_matches_pin "$MORVADEL_SOURCES/$file" "$sum" || return 1
    rm -rf "${2:?}/${1:?}"
    mkdir -p "$2/$1"
    tar -xf "$MORVADEL_SOURCES/$file" -C "$2/$1" --strip-components=1
}

# A build folder remembers where it found each library: configured against
# another set, it starts afresh, or it would link the old ones.
deps_forget_other_libraries() { # BUILD_DIR DEPS
    if [ -f "$1/CMakeCache.txt" ] && ! grep -qxF "MORVADEL_DEPS:PATH=$2" "$1/CMakeCache.txt"; then
        rm -f "$1/CMakeCache.txt"
    fi
}
