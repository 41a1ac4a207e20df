#!/usr/bin/env bash
# Gallery figures under Wine: one frame at 1920x1080 beside a bare
# UpdateLayeredWindow, and loading 24 thumbnails from 3840x2160 PNGs beside a
# bare decode of the same files.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# shellcheck source=bench/lib.sh
. bench/lib.sh
cmake -S . -B build/bench-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
      -DCMAKE_BUILD_TYPE=Release -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-windows gallery_bench >/dev/null
bench_harness bench-harness-gallery
timeout 600 wine build/bench-windows/bin/gallery_bench.exe
