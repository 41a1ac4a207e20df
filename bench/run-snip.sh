#!/usr/bin/env bash
# Snip road figures: save_png against a bare deflate (native and under Wine),
# and the hotkey-to-file path against a bare screen grab (under Wine).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# shellcheck source=bench/lib.sh
. bench/lib.sh
runs="${SNIP_BENCH_RUNS:-9}"

cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEK_SANITIZE=OFF -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-native snip_png_bench >/dev/null
cmake -S . -B build/bench-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
      -DCMAKE_BUILD_TYPE=Release -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-windows snip_png_bench snip_capture_bench >/dev/null

echo "-- save_png, native"
build/bench-native/bin/snip_png_bench "$runs"

bench_harness bench-harness
echo "-- save_png, under Wine"
wine build/bench-windows/bin/snip_png_bench.exe "$runs"
echo "-- hotkey to file, under Wine"
wine build/bench-windows/bin/snip_capture_bench.exe "$runs"
