#!/usr/bin/env bash
# Gallery figures under Wine, each beside a bare baseline of the same run:
# opening on 24 PNGs of 3840x2160, cold and warm, beside a bare decode of the
# same files; one frame beside a bare UpdateLayeredWindow; a 3840x2160 snip
# with the gallery open beside one with it closed; the peak memory of a cold
# loading of 24 PNGs of 12000x12000 beside a bare whole decode of one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# shellcheck source=bench/lib.sh
. bench/lib.sh
cmake -S . -B build/bench-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
      -DCMAKE_BUILD_TYPE=Release -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-windows gallery_bench >/dev/null
bench_harness bench-harness-gallery
timeout 900 wine build/bench-windows/bin/gallery_bench.exe
