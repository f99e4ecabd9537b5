#!/bin/sh
# Pictures of the station program: scripts/screenshots.sh DIR
#
# Lays out a fresh station folder configured for the simulated lane, starts `lanesim serve` on it and
# runs the station program with a scripted operator (kestran-tour) under Xvfb: it logs in as the
# administrator, starts the devices and saves login.png, main.png and one picture per page that exists
# (users.png, settings.png, calibration.png, query.png, report.png, ...) into DIR. Uses the build folder
# named by KESTRAN_BUILD (default build/), building what it needs when that is missing.
set -eu
[ $# -eq 1 ] || { echo "usage: scripts/screenshots.sh DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
build=${KESTRAN_BUILD:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac

if [ ! -x "$build/apps/kestran-tour/kestran-tour" ] || [ ! -x "$build/apps/lanesim/lanesim" ] ||
    [ ! -x "$build/apps/kestran-station/kestran-station" ]; then
    [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
    cmake --build "$build" --target kestran-tour lanesim kestran-station
fi

work=$(mktemp -d)
lanesim_pid=""
cleanup() {
    [ -n "$lanesim_pid" ] && kill "$lanesim_pid" 2>/dev/null && wait "$lanesim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Settings of the operator's own, never the caller's.
export XDG_CONFIG_HOME="$work/config"
"$build/apps/kestran-station/kestran-station" init "$work/lane" >/dev/null

# The scanners on a free port of the lane's loopback addresses.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.60.3", 0)); print(s.getsockname()[1])')
"$build/apps/lanesim/lanesim" serve --port "$port" --control none --ini "$work/lane/station" \
    --ready-file "$work/lane.ready" >"$work/lanesim.out" 2>&1 &
lanesim_pid=$!
i=0
while [ ! -f "$work/lane.ready" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$lanesim_pid" 2>/dev/null; then
        echo "screenshots: lanesim serve did not get ready:" >&2
        cat "$work/lanesim.out" >&2
        exit 1
    fi
    sleep 0.1
done

cd "$work/lane/station"
xvfb-run -a -s "-screen 0 1280x800x24" "$build/apps/kestran-tour/kestran-tour" "$out"
