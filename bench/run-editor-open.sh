#!/usr/bin/env bash
# Editor opening under Wine: --edit of a 1920x1080 and a 3840x2160 PNG up to
# the editor's first paint, beside a bare decode of the same file and one
# full repaint, in the same run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# shellcheck source=bench/lib.sh
. bench/lib.sh
bench_windows_build editor_open_bench
bench_harness harness-bench-editor-open
timeout 300 wine build/windows/bin/editor_open_bench.exe
