#!/bin/sh
# Runs every fuzz target of a fuzz build for a few seconds from its seed corpus.
# Usage: scripts/run-fuzzers.sh BUILD_DIR SECONDS
set -eu
cd "$(dirname "$0")/.."
dir=$1
seconds=$2
found=0
for target in "$dir"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    found=1
    name=$(basename "$target")
    corpus="$dir/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="fuzz/seeds/$name"
    echo "-- $name ($seconds s)"
    if [ -d "$seeds" ]; then
        "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "$seeds" 2>&1 | tail -n 2
    else
        "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 2
    fi
done
[ "$found" = 1 ] || echo "no fuzz targets built"
