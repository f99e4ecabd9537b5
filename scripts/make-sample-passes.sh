#!/bin/sh
# Regenerates the recorded passes of the simulated lane that the engine tests replay
# (tests/engine/data/passes) and the sample passes of the main job (samples/Datas).
# One pass per measurement mode, an over-speed pass at 8 km/h; the semi-trailers of modes 3 and 4
# also record the light curtain for the kingpin. Seeds are fixed, so the files only change when
# the lane model does.
set -eu
cd "$(dirname "$0")/.."
[ -x build/apps/lanesim/lanesim ] || ./scripts/build.sh build
lanesim=build/apps/lanesim/lanesim
out=tests/engine/data/passes

rm -rf "$out/Datas"
mkdir -p "$out"
record() {
    "$lanesim" record --out "$out" "$@" >/dev/null
}
record --kind K33 --seed 1
record --kind K31 --seed 2
record --kind H11 --seed 3
record --kind B12 --seed 4 --kingpin
record --kind B14 --seed 5 --kingpin
record --kind B18 --seed 6
record --kind K11 --seed 7
record --kind Q11 --seed 8
record --kind H17 --seed 9
record --kind B15 --seed 10
record --kind K33 --seed 11 --speed 2222

# The main job replays a truck, a passenger car and a box semi-trailer.
rm -rf samples/Datas
for mode in 0 1 3; do
    mkdir -p "samples/Datas/$mode"
done
cp "$out"/Datas/0/* samples/Datas/0/
cp "$out"/Datas/3/* samples/Datas/3/
# Mode 1 also holds the over-speed pass; the sample is the car at walking pace (seed 1).
prefix=
for f in "$out"/Datas/1/*truth.json; do
    grep -q '"seed": 1,' "$f" && prefix=$(basename "$f" truth.json)
done
[ -n "$prefix" ] || { echo "no car pass of seed 1" >&2; exit 1; }
cp "$out/Datas/1/$prefix"* samples/Datas/1/
du -sh "$out" samples
