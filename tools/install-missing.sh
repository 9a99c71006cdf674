#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet, as
# root or through sudo; does nothing when all of them are there.
#
#   tools/install-missing.sh PACKAGE...
#
# On a machine that has just booted, Debian's daily apt jobs and
# unattended-upgrades often hold the package manager's locks for minutes:
# apt-get update and apt-get install each wait for the locks they take, up
# to MORVADEL_APT_LOCK_WAIT seconds (600) in all, saying what they wait for.
#
# The locks and the package database are where apt's configuration puts
# them: the system's, unless APT_CONFIG names another configuration (a
# private root, as the tests give it), which apt-get is then handed
# explicitly, so that it holds through sudo.
set -euo pipefail
lists_dir="" archives_dir="" status_file=""
eval "$(apt-config shell lists_dir Dir::State::lists/d archives_dir Dir::Cache::archives/d \
    status_file Dir::State::status/f)"
admin_dir=${status_file%/*}
apt_config=()
[ -z "${APT_CONFIG:-}" ] || apt_config=(-c "$APT_CONFIG")

missing=()
for p in "$@"; do
    dpkg-query --admindir="$admin_dir" -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

limit=${MORVADEL_APT_LOCK_WAIT:-600}
deadline=$((SECONDS + limit))

# "PATH PID" of the first of the given locks that a process holds; nothing
# when all are free. apt and dpkg lock with fcntl, and /proc/locks lists
# such locks by device and inode ("1: POSIX  ADVISORY  WRITE 812 fe:00:4082 0
# EOF"; "->" marks a process waiting for one, an open file lock has pid -1).
held_lock() {
    local path major minor inode pid
    for path in "$@"; do
        [ -e "$path" ] || continue
        read -r major minor inode < <(stat -c '%Hd %Ld %i' "$path")
        pid=$(awk -v id="$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")" \
            '$2 != "->" && ($2 == "POSIX" || $2 == "OFDLCK") && $6 == id { print $5; exit }' /proc/locks)
        if [ -n "$pid" ]; then
            echo "$path $pid"
            return
        fi
    done
    true
}

# What a player would call the process: the script an interpreter runs
# (unattended-upgrade is a Python program), else the program itself.
program_of() {
    local args=()
    if [ "$1" -gt 0 ]; then mapfile -d '' args <"/proc/$1/cmdline" 2>/dev/null || true; fi
    local name=${args[0]:-}
    name=${name##*/}
    case $name in
        python* | perl* | sh | bash | dash)
            [ -n "${args[1]:-}" ] && [ "${args[1]:0:1}" != - ] && name=${args[1]##*/} ;;
    esac
    echo "${name:-an unknown program}"
}

in_words() {
    if [ $(($1 % 60)) -eq 0 ] && [ "$1" -ge 120 ]; then echo "$(($1 / 60)) minutes"; else echo "$1 seconds"; fi
}

# Waits until none of the given locks is held, or gives up at the deadline.
wait_for_locks() {
    local held path pid who shown=""
    while held=$(held_lock "$@") && [ -n "$held" ]; do
        path=${held% *}
        pid=${held#* }
        who="$(program_of "$pid"), pid $pid"
        if [ "$who" != "$shown" ]; then
            echo "Waiting for another package manager ($who) to release $path (at most $(in_words "$limit") in all)..."
            shown=$who
        fi
        if [ $SECONDS -ge $deadline ]; then
            echo "install-missing.sh: gave up after $(in_words "$limit"): $path is still held by another package manager ($who)." >&2
            echo "Run the command again once it has finished, or wait longer with MORVADEL_APT_LOCK_WAIT=SECONDS." >&2
            exit 1
        fi
        sleep 1
    done
}

# run_apt LOCK... -- COMMAND...: runs an apt-get command once the locks it
# takes are free; runs it again when it failed because another package
# manager took one of them in between.
run_apt() {
    local locks=() status
    while [ "$1" != -- ]; do
        locks+=("$1")
        shift
    done
    shift
    while :; do
        wait_for_locks "${locks[@]}"
        status=0
        "$@" || status=$?
        if [ $status -ne 0 ] && [ $SECONDS -lt $deadline ] && [ -n "$(held_lock "${locks[@]}")" ]; then
            continue
        fi
        return $status
    done
}

run_apt "${lists_dir}lock" -- $sudo apt-get "${apt_config[@]}" update -qq
DEBIAN_FRONTEND=noninteractive run_apt "$admin_dir/lock-frontend" "$admin_dir/lock" "${archives_dir}lock" -- \
    $sudo apt-get "${apt_config[@]}" install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=10 "${missing[@]}"
