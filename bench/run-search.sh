#!/usr/bin/env bash
# Search index figures: load and save of a 10,000-entry search_index.json
# beside a bare parse and dump by the JSON library, and the final scan and
# match of a search beside the folder listing; natively, then under Wine.
#   bench/run-search.sh [--native-only]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# shellcheck source=bench/lib.sh
. bench/lib.sh
runs="${SEARCH_BENCH_RUNS:-9}"

cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEK_SANITIZE=OFF -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-native search_bench >/dev/null
echo "-- native"
build/bench-native/bin/search_bench "$runs"
[ "${1:-}" = "--native-only" ] && exit 0

cmake -S . -B build/bench-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
      -DCMAKE_BUILD_TYPE=Release -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-windows search_bench >/dev/null
bench_harness bench-harness-search
echo "-- under Wine"
wine build/bench-windows/bin/search_bench.exe "$runs"
