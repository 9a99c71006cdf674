#!/usr/bin/env bash
# Runs a command with a display and a sound card of its own: an Xvfb server
# and a PulseAudio daemon with a null sink, paced like real hardware, in a
# throw-away HOME. Everything started here is stopped again by process id.
#
#   tools/with-test-env.sh COMMAND [ARGS...]
#
# Exports DISPLAY, HOME, XDG_RUNTIME_DIR, PULSE_SERVER and MORVADEL_SINK
# (the null sink's name; its monitor is "$MORVADEL_SINK.monitor").
set -euo pipefail

work=$(mktemp -d /tmp/morvadel-env.XXXXXX)
xvfb_pid=""
pulse_pid=""
cleanup() {
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number and writes it to the pipe.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$fd" display_number || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
exec {fd}<&-
export DISPLAY=":$display_number"

export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR/pulse"
chmod 700 "$XDG_RUNTIME_DIR"
export MORVADEL_SINK=morvadel_null
socket="$XDG_RUNTIME_DIR/pulse/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --log-target=file:"$work/pulse.log" \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-null-sink sink_name=$MORVADEL_SINK rate=44100 channels=2" \
    -L "module-always-sink" &
pulse_pid=$!
export PULSE_SERVER="unix:$socket"
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }
pactl set-default-sink "$MORVADEL_SINK"

"$@"
