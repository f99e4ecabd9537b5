#!/bin/sh
# Installs what is missing, builds, and runs the station's main job: a headless station
# (kestran-lane) in a fresh station folder against the simulated lane (lanesim serve), measuring a
# truck, a passenger car and a semi-trailer as they drive through the gate. Each pass prints the
# station's result (one JSON line) after the vehicle's truth from the lane.
#
# The station folder stays in build/main-job/ for a look at the recorded passes and pictures.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build

bin=$PWD/build/apps
run=$PWD/build/main-job
rm -rf "$run"
mkdir -p "$run"
"$bin/kestran-station/kestran-station" init "$run/lane" >/dev/null
station=$run/lane/station

mkfifo "$run/lane.in"
"$bin/lanesim/lanesim" serve --ini "$station" --ready-file "$run/lane.ready" <"$run/lane.in" >"$run/lane.out" 2>"$run/lane.log" &
lane=$!
exec 3>"$run/lane.in"
cleanup() {
    echo quit >&3 2>/dev/null || true
    wait "$lane" 2>/dev/null || true
}
trap cleanup EXIT

# Waits up to $2 seconds for the file $1 to hold the text $3.
wait_for() {
    n=0
    while ! grep -q "$3" "$1" 2>/dev/null; do
        n=$((n + 1))
        if [ "$n" -gt $(($2 * 10)) ]; then
            echo "main job: timed out waiting for '$3' in $1" >&2
            exit 1
        fi
        sleep 0.1
    done
}
wait_for "$run/lane.ready" 30 ready

status=0
for kind in H11 K33 B12; do
    echo "== $kind"
    (cd "$station" && "$bin/kestran-lane/kestran-lane" measure --type "$kind" \
        >"$run/$kind.json" 2>"$run/$kind.log") &
    station_pid=$!
    wait_for "$run/$kind.log" 60 "waiting for a vehicle"
    echo "drive $kind" >&3
    if ! wait "$station_pid"; then
        status=1
        cat "$run/$kind.log" >&2
    fi
    grep "\"kind\":\"$kind\"" "$run/lane.out" | tail -n 1 | sed 's/^ok //; s/^/truth:   /'
    sed 's/^/station: /' "$run/$kind.json"
done
exit "$status"
