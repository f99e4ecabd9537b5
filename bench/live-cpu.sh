#!/bin/sh
# CPU time of the headless station (kestran-lane) while the three scanners of lanesim serve stream,
# and the scans it lost, at 25 and 100 scans per second:
#   waiting    background ready, no vehicle (system state 6)
#   measuring  a 20 m semi-trailer in the gate, before its evaluation starts
# CPU is read from /proc/<pid>/stat (user + system) over a window of SECONDS. Target: under 5 % of
# one core in both, and no scan missed.
#
# Usage: bench/live-cpu.sh [BUILD_DIR] [SECONDS]   (default build, 10)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
window=${2:-10}
[ -d "$build" ] || { echo "build $build first" >&2; exit 2; }
build=$(cd "$build" && pwd)
lane="$build/apps/kestran-lane/kestran-lane"
lanesim="$build/apps/lanesim/lanesim"
[ -x "$lane" ] && [ -x "$lanesim" ] || { echo "build $build first" >&2; exit 2; }

work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

tick=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Percent of one core the process used over the window.
cpu_percent() {
    pid=$1
    t0=$(cpu_ticks "$pid"); s0=$(date +%s.%N)
    sleep "$window"
    t1=$(cpu_ticks "$pid"); s1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$tick" 'BEGIN { printf "%.2f", (b - a) / hz / (e - s) * 100 }'
}
wait_for() { # file text seconds
    n=0
    while ! grep -q "$2" "$1" 2>/dev/null; do
        n=$((n + 1)); [ "$n" -gt $(($3 * 10)) ] && { echo "timed out waiting for '$2' in $1" >&2; cat "$1" >&2; exit 1; }
        sleep 0.1
    done
}

port=$((9400 + $$ % 500))
for rate in 25 100; do
    dir="$work/$rate"
    mkdir -p "$dir"
    mkfifo "$dir/control"
    "$lanesim" serve --port "$port" --rate "$rate" --control none --approach 1000 --ini "$dir" \
        <"$dir/control" >"$dir/lanesim.out" 2>"$dir/lanesim.err" &
    pids="$pids $!"
    exec 3>"$dir/control"
    wait_for "$dir/lanesim.out" '"event":"ready"' 10

    # Waiting: hold the devices with the background ready.
    (cd "$dir" && exec "$lane" status --background geometry --hold $((window + 6)) --no-waits) \
        >"$dir/status.out" 2>"$dir/status.err" &
    station=$!
    pids="$pids $station"
    wait_for "$dir/status.err" 'devices started' 10
    sleep 3
    waiting=$(cpu_percent "$station")
    wait "$station" || true
    missed_waiting=$(sed -n 's/.*(missed): //p' "$dir/status.err")

    # Measuring: a long semi-trailer drives through; the window ends well before it has left.
    (cd "$dir" && exec "$lane" measure --type B12 --background geometry --no-images --timeout 120) \
        >"$dir/measure.out" 2>"$dir/measure.err" &
    station=$!
    pids="$pids $station"
    wait_for "$dir/measure.err" 'waiting for a vehicle' 20
    echo "drive B12 1111 1 20000" >&3
    wait_for "$dir/measure.err" 'vehicle in' 20
    sleep 1
    measuring=$(cpu_percent "$station")
    wait "$station" || true
    missed_measuring=$(sed -n 's/.*(missed): //p' "$dir/measure.err")
    echo quit >&3
    exec 3>&-

    echo "$rate Hz: waiting ${waiting} % of one core; measuring ${measuring} % of one core"
    echo "        scans (missed) while waiting: $missed_waiting"
    echo "        scans (missed) over the pass: $missed_measuring"
    port=$((port + 1))
done
