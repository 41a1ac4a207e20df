#!/usr/bin/env bash
# OCR benchmark: renders fixed screenshot-like pages, then runs ocr_bench on them
# natively and under Wine, with the embedded and the alternative detection model.
#   bench/run-ocr.sh [--native-only]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
native_only=0
[ "${1:-}" = "--native-only" ] && native_only=1

# Optimised, unsanitised native tree for measuring.
cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEK_SANITIZE=OFF -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-native ocr_bench ocr_textgen >/dev/null

pages="build/bench-pages"
mkdir -p "$pages"
sans=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
gen=build/bench-native/bin/ocr_textgen
$gen page "$pages/dense_1080p.png" 1920 1080 "$sans" 16,22 100 1
$gen page "$pages/dense_2160p.png" 3840 2160 "$sans" 28,40 100 2
$gen page "$pages/small_1080p.png" 1920 1080 "$dejavu" 11,12 100 3
$gen page "$pages/sparse_1080p.png" 1920 1080 "$sans" 18 25 4
images=("$pages"/dense_1080p.png "$pages"/dense_2160p.png "$pages"/small_1080p.png "$pages"/sparse_1080p.png)
alt_det="${ZORVEK_OCR_ALT_DET_MODEL:-$here/../shared/models/ppocrv5/ppocrv5_mobile_det_fp16.onnx}"

echo "== native, embedded detection model"
build/bench-native/bin/ocr_bench --quiet "${images[@]}"
if [ -f "$alt_det" ]; then
  echo "== native, alternative detection model"
  build/bench-native/bin/ocr_bench --quiet --det-model "$alt_det" "${images[@]}"
fi
[ $native_only = 1 ] && exit 0

cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build/windows ocr_bench >/dev/null
harness="$here/build/harness-bench"
scripts/harness start "$harness" >/dev/null
trap 'scripts/harness stop "$harness" >/dev/null 2>&1 || true' EXIT
# shellcheck disable=SC1091
. "$harness/env"
echo "== Wine, embedded detection model"
wine build/windows/bin/ocr_bench.exe --quiet "${images[@]}" 2>/dev/null
if [ -f "$alt_det" ]; then
  echo "== Wine, alternative detection model"
  wine build/windows/bin/ocr_bench.exe --quiet --det-model "$alt_det" "${images[@]}" 2>/dev/null
fi
