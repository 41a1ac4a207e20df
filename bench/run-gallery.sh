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
bench_windows_build gallery_bench
bench_harness bench-harness-gallery
timeout 900 wine build/windows/bin/gallery_bench.exe
