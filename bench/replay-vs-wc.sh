#!/bin/sh
# Throughput of kestran-replay against `wc -w` reading the same files: 100 recorded 20 m semi-trailer
# passes (different seeds). The target is a ratio of at most 3.
# Usage: bench/replay-vs-wc.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for seed in $(seq 1 100); do
    "$build/apps/lanesim/lanesim" record --kind B12 --length 20000 --seed "$seed" --out "$work" >/dev/null
done
set -- "$work"/Datas/*/*'$1.rec'
echo "passes: $#"

now() { date +%s.%N; }
t0=$(now)
"$build/apps/kestran-replay/kestran-replay" --json "$@" >/dev/null
t1=$(now)
cat "$work"/Datas/*/*'$0.rec' "$work"/Datas/*/*'$1.rec' | wc -w >/dev/null
t2=$(now)
awk -v t0="$t0" -v t1="$t1" -v t2="$t2" \
    'BEGIN { r = t1 - t0; w = t2 - t1; printf "kestran-replay %.3f s, wc -w %.3f s, ratio %.2f\n", r, w, r / w }'
