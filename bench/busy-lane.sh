#!/bin/bash
# The headless station on a busy machine: PASSES trucks (H11, 9.6 m) driven through the simulated lane
# at 4 km/h (1111 mm/s, with the lane model's 2 % wobble), once on the machine as it is and once while
# another process keeps both cores busy (two busy loops at the station's own priority). For each run:
# the passes that failed, the false over-speed verdicts (limit 1389 mm/s), the lengths outside the
# new-vehicle tolerance (1 % and 50 mm), and the distribution (min, median, max) of the measured speed
# (the higher of the two sides' highest speeds) and of the length error (measured - true). Targets: no
# over-speed, every length within the tolerance, the busy distribution like the idle one.
#
# Usage: bench/busy-lane.sh [BUILD_DIR] [PASSES]   (default build, 20)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
passes=${2:-20}
[ -d "$build" ] || { echo "build $build first" >&2; exit 2; }
build=$(cd "$build" && pwd)
lane="$build/apps/kestran-lane/kestran-lane"
lanesim="$build/apps/lanesim/lanesim"
station="$build/apps/kestran-station/kestran-station"
[ -x "$lane" ] && [ -x "$lanesim" ] && [ -x "$station" ] || { echo "build $build first" >&2; exit 2; }

work=$(mktemp -d)
pids=""
busy=""
cleanup() {
    for p in $busy $pids; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

wait_for() { # file text seconds
    n=0
    while ! grep -q "$2" "$1" 2>/dev/null; do
        n=$((n + 1)); [ "$n" -gt $(($3 * 10)) ] && { echo "timed out waiting for '$2' in $1" >&2; cat "$1" >&2; exit 1; }
        sleep 0.1
    done
}

# A lane of its own on the loopback network, so that other lanes on the machine do not meet it.
port=$((9600 + $$ % 300))
net=127.0.71
"$station" init "$work/lane" >/dev/null
dir="$work/lane/station"
"$lanesim" serve --left "$net.3:$port" --right "$net.4:$port" --front "$net.5:$port" \
    --control "$net.1:$((port + 1))" --ini "$dir" --ready-file "$work/ready" \
    </dev/null >"$work/lanesim.out" 2>"$work/lanesim.err" &
pids="$pids $!"
wait_for "$work/ready" ready 30

# One pass: the station waits for a vehicle, the lane drives one; prints "speed lengthError verdict".
measure() {
    n=$1
    (cd "$dir" && exec "$lane" measure --type H11 --background geometry --no-waits --timeout 120) \
        >"$work/pass.out" 2>"$work/pass.err" &
    station_pid=$!
    wait_for "$work/pass.err" "waiting for a vehicle" 60
    exec 3<>"/dev/tcp/$net.1/$((port + 1))"
    echo "drive H11 1111 $n" >&3
    read -r truth <&3
    exec 3<&-
    wait "$station_pid" || true
    /usr/bin/python3 - "$truth" "$work/pass.out" <<'EOF'
import json, sys
truth = json.loads(sys.argv[1].split(" ", 1)[1])
try:
    result = json.loads(open(sys.argv[2]).read().strip())
except ValueError:
    print("nan nan failed")
    sys.exit()
speed = max(result["leftMaxSpeed"], result["rightMaxSpeed"])
if not result["ok"]:
    verdict = "overspeed" if "VehicleSpeedIsOverSpeed" in result["events"] else "failed"
    print("%.0f nan %s" % (speed, verdict))
    sys.exit()
error = result["length"] - truth["length"]
within = not (abs(error / truth["length"] * 100) > 1 and abs(error) > 50)
print("%.0f %d %s" % (speed, error, "ok" if within else "outside"))
EOF
}

# min median max of the numbers on standard input ("-" when there are none).
spread() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit }
        printf "%d / %d / %d", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR] }'
}

run() {
    label=$1
    : >"$work/$label"
    i=1
    while [ "$i" -le "$passes" ]; do
        measure "$i" >>"$work/$label"
        i=$((i + 1))
    done
    load=$(cut -d' ' -f1 /proc/loadavg)
    speeds=$(awk '$1 != "nan" { print $1 }' "$work/$label" | spread)
    errors=$(awk '$2 != "nan" { print $2 }' "$work/$label" | spread)
    printf '%-5s passes %d  load %s  failed %d  over speed %d  outside tolerance %d\n' "$label" "$passes" "$load" \
        "$(grep -c failed "$work/$label" || true)" "$(grep -c overspeed "$work/$label" || true)" \
        "$(grep -c outside "$work/$label" || true)"
    printf '      speed mm/s (min / median / max) %s   length error mm (min / median / max) %s\n' "$speeds" "$errors"
}

echo "load before the idle run: $(cut -d' ' -f1-3 /proc/loadavg)"
run idle
for core in 1 2; do
    sh -c 'while :; do :; done' &
    busy="$busy $!"
done
run busy
