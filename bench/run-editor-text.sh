#!/usr/bin/env bash
# Editor text figures (native): the text layer of 2,000 characters with a
# select-all against one 60 Hz frame, and blur_patch of a 1920x1080 selection
# against a plain copy of its pixels.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
runs="${EDITOR_TEXT_BENCH_RUNS:-21}"

cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEK_SANITIZE=OFF -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-native editor_text_bench >/dev/null
build/bench-native/bin/editor_text_bench "$runs"
