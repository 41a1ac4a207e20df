#!/usr/bin/env bash
# OCR benchmark: renders fixed screenshot-like pages with their known words, then
#  1. reads each page once per process, as a user's single OCR is (engine build included),
#     with Zorvek and with Tesseract (Debian's tesseract-ocr, run only as a black box to
#     compare with), and prints known words found, whole-process times, CPU times and
#     peak memory side by side;
#  2. runs ocr_bench over the pages for the stage figures, natively and under Wine;
#  3. reads lines drawn by GDI under Wine, drawn for an LCD's subpixels in the same faces,
#     rendered in nine faces, ordinary lines with no backslash in 24 faces (and by GDI in its
#     eight) and the bench's lines in 15 faces never tuned on (each drawn plain, smooth and
#     subpixel), with Zorvek, Tesseract and the build before the reading rules were measured
#     one by one (4b160e2), and prints words read, spaces lost and added, backslashes read, slashes added
#     and lines kept apart;
#     backslashes and slashes added where none is drawn, CJK characters read in Latin lines,
#     spaces lost beside bars and words split; and backslashes and the ordinary lines by face;
#  4. measures each rule that edits the recogniser's reading by the crops it mends and breaks
#     over those lines and the snipped-line corpus (bench/ocr_rules.py).
#   bench/run-ocr.sh [--native-only]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# shellcheck source=bench/lib.sh
. bench/lib.sh
native_only=0
[ "${1:-}" = "--native-only" ] && native_only=1

if ! command -v tesseract >/dev/null || ! [ -n "$(ls /usr/share/tesseract-ocr/*/tessdata/eng.traineddata 2>/dev/null)" ]; then
  echo "installing tesseract-ocr for the comparison"
  apt-get install -y --no-install-recommends tesseract-ocr tesseract-ocr-eng >/dev/null
fi

# Faces the line sets draw that are not on the machine (Debian's font packages).
fonts_needed=$(/usr/bin/python3 bench/ocr_lines.py font-packages)
if [ -n "$fonts_needed" ]; then
  echo "installing $fonts_needed for the line sets"
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $fonts_needed >/dev/null
fi

# Optimised, unsanitised native tree for measuring.
cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEK_SANITIZE=OFF -DZORVEK_TESTS=OFF >/dev/null
ninja -C build/bench-native ocr_bench ocr_textgen >/dev/null

pages="build/bench-pages"
mkdir -p "$pages/read"
fonts=/usr/share/fonts/truetype/liberation
sans=$fonts/LiberationSans-Regular.ttf
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
gen=build/bench-native/bin/ocr_textgen
$gen settings "$pages/settings.png" "$fonts" 1
$gen dialog "$pages/dialog.png" "$fonts" 2
$gen terminal "$pages/terminal.png" "$fonts" 3
$gen message "$pages/message1.png" "$fonts" 1 6
$gen message "$pages/message3.png" "$fonts" 3 7
$gen page "$pages/dark.png" 1600 900 "$sans" 14,18 100 5 dark
$gen page "$pages/small_1080p.png" 1920 1080 "$dejavu" 11,12 100 3
$gen page "$pages/dense_1080p.png" 1920 1080 "$sans" 16,22 100 1
$gen page "$pages/dense_2160p.png" 3840 2160 "$sans" 28,40 100 2
$gen page "$pages/sparse_1080p.png" 1920 1080 "$sans" 18 25 4
# What a user snips to copy: one or two lines cut with a pixel or two to spare, long tokens
# (a URL, a path, a hash, an e-mail address, a version) and a narrow column of numbers.
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
$gen tight "$pages/crop_line.png" "$sans" 15 3,2 light \
  "The quick brown fox jumps over the lazy dog near the river bank while the project status meeting on Friday reviews the budget for next quarter"
$gen tight "$pages/crop_line_dark.png" "$mono" 14 3,2 dark "user@build:~/project$ tail -n 200 /var/log/syslog > /tmp/errors.txt"
$gen tight "$pages/crop_two_lines.png" "$sans" 15 3,2 light "Error 0x80070005: Access is denied." \
  "Check that the file is not open in another program and try again."
$gen tight "$pages/crop_url.png" "$sans" 15 3,2 light "https://example.com/downloads/2026/report_final-v2.pdf?id=48213&lang=en"
$gen tight "$pages/crop_path.png" "$mono" 15 3,2 dark 'C:\Program Files\Common Files\Packages\Downloads\setup_x64.msi'
$gen tight "$pages/crop_hash.png" "$mono" 15 3,2 light "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
$gen tight "$pages/crop_mail.png" "$dejavu" 15 3,2 light "maria.gonzalez@northwind-traders.example.org"
$gen tight "$pages/crop_version.png" "$sans" 15 3,2 dark "Version 10.0.22631.4602 (build 2026.12.17-rc3)"
$gen tight "$pages/crop_column.png" "$sans" 13 2,1 dark "42" "118" "7" "2026" "365" "99" "1024" "58"
crop_pages=(crop_line crop_line_dark crop_two_lines crop_url crop_path crop_hash crop_mail crop_version crop_column)
table_pages=(message1 message3 settings dialog terminal dark small_1080p dense_1080p dense_2160p "${crop_pages[@]}")
images=("$pages"/dense_1080p.png "$pages"/dense_2160p.png "$pages"/small_1080p.png "$pages"/sparse_1080p.png)
bench=build/bench-native/bin/ocr_bench
alt_det="${ZORVEK_OCR_ALT_DET_MODEL:-$here/../shared/models/ppocrv5/ppocrv5_mobile_det_fp16.onnx}"

# Wall seconds, CPU seconds (user + system) and peak MB of one command ("wall cpu peak"),
# its output to $1.
timed() {
  /usr/bin/python3 bench/ocr_time.py "$@"
}
# The middle of three runs by wall time.
median3() {
  { timed "$@"; timed "$@"; timed "$@"; } | sort -n | sed -n 2p
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "== one read per process, native (Tesseract $(tesseract --version 2>&1 | head -1 | cut -d' ' -f2)); figures of the middle of 3 runs"
echo "   Tesseract's run is the faster of its default threads and one thread (OMP_THREAD_LIMIT=1)"
echo "   found: known words read; s: whole process; cpu: user + system seconds; MB: peak resident memory"
printf '%-12s %6s | %6s %6s | %6s %6s %5s | %6s %6s %5s | %5s %5s\n' page known "z fnd" "t fnd" "z s" "t s" "s/t" \
  "z cpu" "t cpu" "c/t" "z MB" "t MB"
for p in "${table_pages[@]}"; do
  img="$pages/$p.png"
  read -r zw zc zm < <(median3 "$pages/read/$p.zorvek.txt" "$bench" --text "$img")
  read -r tw tc tm < <( { median3 "$pages/read/$p.tesseract.txt" tesseract "$img" stdout;
                          median3 "$pages/read/$p.tesseract.txt" env OMP_THREAD_LIMIT=1 tesseract "$img" stdout; } |
                        sort -n | head -1)
  read -r zf known < <("$bench" --score "$pages/$p.txt" "$pages/read/$p.zorvek.txt")
  read -r tf _ < <("$bench" --score "$pages/$p.txt" "$pages/read/$p.tesseract.txt")
  verdict=""
  if [ "$zf" -lt "$tf" ]; then verdict+=" fewer-words"; fi
  if awk -v a="$zw" -v b="$tw" 'BEGIN { exit !(a >= b) }'; then verdict+=" slower"; fi
  if awk -v a="$zc" -v b="$tc" 'BEGIN { exit !(a > 2 * b) }'; then verdict+=" cpu>2x"; fi
  printf '%-12s %6s | %6s %6s | %6s %6s %5s | %6s %6s %5s | %5s %5s%s\n' "$p" "$known" "$zf" "$tf" "$zw" "$tw" \
    "$(ratio "$zw" "$tw")" "$zc" "$tc" "$(ratio "$zc" "$tc")" "$zm" "$tm" "${verdict:+  <-$verdict}"
done

echo "== native, lines read together ($(grep -o 'OCR_LINE_READERS = [0-9]*' ocr-engine/src/ocr_lite.hpp | grep -o '[0-9]*$') threads) against one by one, run_ocr of one page"
for p in settings dense_1080p; do
  one=$("$bench" --quiet --readers 1 "$pages/$p.png" | awk '/png .*: run_ocr/ { print $4 }')
  pooled=$("$bench" --quiet "$pages/$p.png" | awk '/png .*: run_ocr/ { print $4 }')
  awk -v p="$p" -v a="$pooled" -v b="$one" 'BEGIN { printf "%-12s together %8.0f ms, one by one %8.0f ms, ratio %.2f\n", p, a, b, a / b }'
done

echo "== native, stages, embedded detection model"
"$bench" --quiet "${images[@]}"
if [ -f "$alt_det" ]; then
  echo "== native, stages, alternative detection model"
  "$bench" --quiet --det-model "$alt_det" "${images[@]}"
fi
# Lines as a user snips them from what Windows draws: GDI-drawn under Wine, smoothed and not,
# and drawn with subpixel (ClearType-like) smoothing natively, each tight, with room and two
# close lines together, and rendered in nine faces; ordinary lines with italic words, table
# bars, URLs and code in every face (and GDI-drawn), and the lines with paths in faces never
# tuned on, each drawn plain, smooth and subpixel (bench/ocr_lines.py). The build before the reading
# rules were measured one by one reads them too, built once from its commit in build/bench-4b160e2.
lines_dir=build/bench-lines
line_sets=(lcd_tight lcd_roomy lcd_pairs rendered ordinary new_faces)
/usr/bin/python3 bench/ocr_lines.py before
if [ $native_only = 0 ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C build/windows ocr_bench gdi_lines >/dev/null
  bench_harness harness-bench
  line_sets=(gdi_tight gdi_roomy gdi_pairs gdi_ordinary "${line_sets[@]}")
fi
/usr/bin/python3 bench/ocr_lines.py make "$lines_dir" "${line_sets[@]}"
echo "== lines as a user snips them: words read, spaces lost and added, backslashes, slashes added, lines read as drawn;"
echo "   where none is drawn: backslashes and slashes added, CJK read, spaces lost beside bars, words split (Zorvek, Tesseract, before)"
/usr/bin/python3 bench/ocr_lines.py read "$lines_dir" "${line_sets[@]}"

# Each rule that edits the recogniser's reading, switched off alone: the crops it mends and
# breaks over every line set above, the corpus lines drawn in faces never tuned on, the
# condensed face as Pillow draws it and the snipped-line corpus beside the repository
# (bench/ocr_rules.py; $ZORVEK_OCR_CORPUS names another), with the totals of all rules on and
# off, the builds before and Tesseract. The models run once per crop (ocr_bench --run-cache).
dpkg-query -W -f='${Status}' python3-pil 2>/dev/null | grep -q 'install ok installed' ||
  apt-get install -y --no-install-recommends python3-pil >/dev/null
/usr/bin/python3 bench/ocr_rules.py make "$lines_dir"
for commit in 4b160e2 7c11ad4 c6ba639; do /usr/bin/python3 bench/ocr_rules.py build "$commit"; done
echo "== the rules that edit the recogniser's reading, each switched off alone: crops mended and broken;"
echo "   totals with all rules on and off, the builds before and Tesseract (bench/ocr_rules.py)"
/usr/bin/python3 bench/ocr_rules.py read "$lines_dir" "${line_sets[@]}" corpus_faces pillow_condensed corpus corpus_more
[ $native_only = 1 ] && exit 0

echo "== Wine, one read per process (Zorvek only; compare with the native Tesseract times above)"
for p in "${table_pages[@]}"; do
  read -r ww wc _ < <(median3 "$pages/read/$p.wine.txt" wine build/windows/bin/ocr_bench.exe --text "$pages/$p.png")
  read -r wf known < <("$bench" --score "$pages/$p.txt" "$pages/read/$p.wine.txt")
  printf '%-12s %6s known, %6s found, %6s s\n' "$p" "$known" "$wf" "$ww"
done
echo "== Wine, stages, embedded detection model"
wine build/windows/bin/ocr_bench.exe --quiet "${images[@]}" 2>/dev/null
if [ -f "$alt_det" ]; then
  echo "== Wine, stages, alternative detection model"
  wine build/windows/bin/ocr_bench.exe --quiet --det-model "$alt_det" "${images[@]}" 2>/dev/null
fi
