#!/usr/bin/env bash
# Editor painting figures under Wine: full repaints at fit zoom and 100 %,
# repaints during a shape drag and a pan over a 3840x2160 image, a select-all
# repaint, each beside a bare StretchDIBits of the same image in the same run;
# and flattening plus save_png beside save_png of the bare image.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build/windows editor_paint_bench >/dev/null
harness="$here/build/harness-bench-editor"
scripts/harness start "$harness"
trap 'scripts/harness stop "$harness"' EXIT
# shellcheck disable=SC1091
. "$harness/env"
timeout 600 wine build/windows/bin/editor_paint_bench.exe
