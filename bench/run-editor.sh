#!/usr/bin/env bash
# Editor painting figures under Wine: full repaints at fit zoom and 100 %,
# repaints during a shape drag and a pan over a 3840x2160 image, a select-all
# repaint, each beside a bare StretchDIBits of the same image in the same run;
# and flattening plus save_png beside save_png of the bare image.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# shellcheck source=bench/lib.sh
. bench/lib.sh
bench_windows_build editor_paint_bench
bench_harness harness-bench-editor
timeout 600 wine build/windows/bin/editor_paint_bench.exe
