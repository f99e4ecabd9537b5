#!/bin/sh
# CPU time of the calibration page left open (its schematic repaints every 50 ms), with software GL
# on an X server of its own: the station process and the X server, each in percent of one core over
# a window of SECONDS. Target: under 5 % of one core for the page (process and server together).
#
# Usage: bench/calibration-cpu.sh [BUILD_DIR] [SECONDS]   (default build, 10)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
window=${2:-10}
bench="$build/bench/bench_calibration_page"
[ -x "$bench" ] || { echo "build $build (target bench_calibration_page) first" >&2; exit 2; }

# A display number nobody uses.
display=$((150 + $$ % 100))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT INT TERM
n=0
while [ ! -e "/tmp/.X11-unix/X$display" ]; do
    n=$((n + 1)); [ "$n" -gt 50 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done

tick=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

out=$(mktemp)
DISPLAY=":$display" "$bench" --seconds "$window" >"$out" &
station=$!
sleep 2 # the bench settles for 2 s before its own window starts
s0=$(ticks "$server"); t0=$(date +%s.%N)
wait "$station"
s1=$(ticks "$server"); t1=$(date +%s.%N)
page=$(sed -n 's/.*"cpuPercent":\([0-9.]*\).*/\1/p' "$out")
rm -f "$out"
xserver=$(awk -v a="$s0" -v b="$s1" -v s="$t0" -v e="$t1" -v hz="$tick" 'BEGIN { printf "%.2f", (b - a) / hz / (e - s) * 100 }')
total=$(awk -v a="$page" -v b="$xserver" 'BEGIN { printf "%.2f", a + b }')
echo "calibration page open: station ${page} %, X server ${xserver} %, together ${total} % of one core (target < 5 %)"
