#!/bin/sh
# Installs what is missing, builds, and runs the station's main job: the bundled sample passes
# evaluated by the engine, one JSON line per pass.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build
for pass in samples/Datas/*/*'$1.rec'; do
    [ -e "$pass" ] || { echo "no sample passes found" >&2; exit 1; }
    ./build/apps/kestran-replay/kestran-replay --json "$pass"
done
