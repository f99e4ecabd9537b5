#!/bin/sh
# Installs what is missing, builds, and runs every test: the unit and integration tests (GUI tests
# under Xvfb), the same tests under address and undefined-behaviour sanitizers, the fuzz targets for a
# short time each, the main job (one vehicle) and the format check.
#
# Environment: FUZZ_SECONDS (default 20) per fuzz target; SKIP_SANITIZE=1 skips the sanitizer tree;
# KESTRAN_MAIN_VEHICLES (default "H11") the main job's vehicles.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

echo "== build"
./scripts/build.sh build

echo "== tests"
xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir build --output-on-failure -j 2

echo "== main job"
KESTRAN_BUILD=build KESTRAN_MAIN_VEHICLES="${KESTRAN_MAIN_VEHICLES:-H11}" ./scripts/run-main.sh

if [ "${SKIP_SANITIZE:-0}" != 1 ]; then
    echo "== sanitizer build and tests (clang, address + undefined) with fuzz targets"
    CC=clang CXX=clang++ ./scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=Debug -DKESTRAN_FUZZ=ON -DKESTRAN_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir build-fuzz --output-on-failure -j 2 -LE slow
    ./scripts/run-fuzzers.sh build-fuzz "${FUZZ_SECONDS:-20}"
fi

echo "== format"
./scripts/check-format.sh
echo "all tests passed"
