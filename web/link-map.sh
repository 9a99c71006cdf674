#!/bin/sh
# link-map.sh MAP LINK-COMMAND...: runs the link and keeps what it prints in
# MAP, which with -Wl,--print-map is the linker's map.
map=$1
shift
exec "$@" >"$map"
