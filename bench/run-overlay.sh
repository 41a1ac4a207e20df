#!/usr/bin/env bash
# Overlay figures under Wine: the capture shortcut up to the overlay's first
# paint beside a bare grab of the same screen, and full repaints at 1920x1080.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# shellcheck source=bench/lib.sh
. bench/lib.sh
bench_windows_build zorvek overlay_hotkey_bench overlay_repaint_bench
bench_harness harness-bench-overlay
timeout 300 wine build/windows/bin/overlay_hotkey_bench.exe
timeout 120 wine build/windows/bin/overlay_repaint_bench.exe
