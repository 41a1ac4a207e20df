"""Reads lines cut out as a user snips them, drawn by GDI under Wine (smoothed and not),
drawn with FreeType's subpixel (LCD) rendering in the same faces, and rendered with FreeType
in nine faces, with Zorvek and Tesseract, and counts per set: known words read, spaces lost
and added, backslashes read, slashes added, and crops of two lines read as two; then per
face group the backslashes read, words read and spaces lost and added.

usage: ocr_lines.py make SETS_DIR [SET ...]  draws the sets (GDI under Wine, FreeType)
       ocr_lines.py fixtures DIR             draws the OCR tests' fixtures of such lines
       ocr_lines.py read SETS_DIR [SET ...]  reads them with Zorvek (and Tesseract, once) and
                                             prints the tables; --zorvek-only skips Tesseract
The lines are bench/ocr_lines.txt. Needs build/bench-native/bin/ocr_textgen and ocr_bench,
tesseract, and for the GDI sets build/windows/bin/gdi_lines.exe and a Wine environment.
"""
import concurrent.futures
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BENCH = os.path.join(ROOT, "build/bench-native/bin/ocr_bench")
TEXTGEN = os.path.join(ROOT, "build/bench-native/bin/ocr_textgen")
GDI = os.path.join(ROOT, "build/windows/bin/gdi_lines.exe")
FONTS = "/usr/share/fonts/truetype"

# Faces as Windows programs name them under Wine: its own Tahoma, and the Liberation and
# DejaVu faces that stand in for Segoe UI, Arial, Times New Roman and Consolas.
GDI_FACES = ["Tahoma", "Liberation Sans", "Liberation Serif", "Liberation Mono", "Liberation Sans Narrow",
             "DejaVu Sans", "DejaVu Sans Condensed", "DejaVu Sans Mono"]
# 8, 9, 10, 11 and 12 points at 96 dpi.
GDI_SIZES = [11, 12, 13, 15, 16]
# The files of those faces, for drawing them with FreeType.
FACE_FILES = {"Tahoma": "/usr/share/wine/fonts/tahoma.ttf",
              "Liberation Sans": FONTS + "/liberation/LiberationSans-Regular.ttf",
              "Liberation Serif": FONTS + "/liberation/LiberationSerif-Regular.ttf",
              "Liberation Mono": FONTS + "/liberation/LiberationMono-Regular.ttf",
              "Liberation Sans Narrow": FONTS + "/liberation/LiberationSansNarrow-Regular.ttf",
              "DejaVu Sans": FONTS + "/dejavu/DejaVuSans.ttf",
              "DejaVu Sans Condensed": FONTS + "/dejavu/DejaVuSansCondensed.ttf",
              "DejaVu Sans Mono": FONTS + "/dejavu/DejaVuSansMono.ttf"}
# The subpixel sets' colours by (line + variant) % 4: dark where the GDI sets draw dark,
# link blue on white in a quarter of the rest.
LCD_COLOURS = ["light", "blue", "light", "dark"]
RENDER_FACES = ["liberation/LiberationSans-Regular.ttf", "liberation/LiberationSansNarrow-Regular.ttf",
                "liberation/LiberationSerif-Regular.ttf", "liberation/LiberationMono-Regular.ttf",
                "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSansCondensed.ttf", "dejavu/DejaVuSerif.ttf",
                "dejavu/DejaVuSerifCondensed.ttf", "dejavu/DejaVuSansMono.ttf"]
RENDER_SIZES = [11, 12, 13, 14, 15, 16]

SETS = ["gdi_tight", "gdi_roomy", "gdi_pairs", "lcd_tight", "lcd_roomy", "lcd_pairs", "rendered"]
TITLES = {
    "gdi_tight": "GDI-drawn, tight single lines",
    "gdi_roomy": "GDI-drawn, the same lines with room",
    "gdi_pairs": "GDI-drawn, two adjacent lines",
    "lcd_tight": "subpixel-drawn, tight single lines",
    "lcd_roomy": "subpixel-drawn, the same lines with room",
    "lcd_pairs": "subpixel-drawn, two adjacent lines",
    "rendered": "rendered, single lines, 9 faces, 11-16 px",
}
# Face groups of the per-face table, by GDI face name or font file name.
GROUPS = ["Liberation Sans (Arial-like)", "Liberation Sans Narrow", "Liberation Serif", "other faces"]


def face_group(face):
    name = os.path.basename(face)
    if name in ("Liberation Sans", "LiberationSans-Regular.ttf"):
        return GROUPS[0]
    if name in ("Liberation Sans Narrow", "LiberationSansNarrow-Regular.ttf"):
        return GROUPS[1]
    if name in ("Liberation Serif", "LiberationSerif-Regular.ttf"):
        return GROUPS[2]
    return GROUPS[3]


def corpus():
    with open(os.path.join(HERE, "ocr_lines.txt"), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def jobs():
    """The jobs of every set: {set: [(name, face, em, smoothing, colours, mx, my, texts)]}."""
    lines = corpus()
    out = {s: [] for s in SETS}
    k = 0
    for i, text in enumerate(lines):
        for q, quality in enumerate(["plain", "smooth"]):
            for r in range(4):
                face = GDI_FACES[(i + 3 * r + q) % len(GDI_FACES)]
                em = GDI_SIZES[(i + r + 2 * q) % len(GDI_SIZES)]
                colours = "dark" if (i + r) % 4 == 3 else "light"
                name = f"g{k:04d}"
                k += 1
                out["gdi_tight"].append((name, face, em, quality, colours, 2, 1 + (i + r) % 2, [text]))
                out["gdi_roomy"].append((name, face, em, quality, colours, 12, 12, [text]))
                # The same cut of the same face and size, drawn for an LCD's subpixels.
                lcd = "l" + name[1:], FACE_FILES[face], em, "subpixel", LCD_COLOURS[(i + r) % 4]
                out["lcd_tight"].append(lcd + (2, 1 + (i + r) % 2, [text]))
                out["lcd_roomy"].append(lcd + (12, 12, [text]))
        for r in range(6):
            font = RENDER_FACES[(i + 2 * r) % len(RENDER_FACES)]
            em = RENDER_SIZES[(i + r) % len(RENDER_SIZES)]
            colours = "dark" if (i + r) % 5 == 4 else "light"
            out["rendered"].append((f"r{i:02d}_{r}", os.path.join(FONTS, font), em, "smooth", colours, 2, 2, [text]))
    for i in range(len(lines) - 1):
        for q, quality in enumerate(["plain", "smooth"]):
            face = GDI_FACES[(i + q) % len(GDI_FACES)]
            em = GDI_SIZES[(i + q) % len(GDI_SIZES)]
            colours = "dark" if i % 4 == 3 else "light"
            out["gdi_pairs"].append((f"p{i:02d}_{q}", face, em, quality, colours, 2, 2, [lines[i], lines[i + 1]]))
            out["lcd_pairs"].append((f"lp{i:02d}_{q}", FACE_FILES[face], em, "subpixel", LCD_COLOURS[(i + 2 * q) % 4],
                                     2, 2, [lines[i], lines[i + 1]]))
    return out


def write_jobs(path, items, gap="pitch"):
    with open(path, "w", encoding="utf-8") as f:
        for name, face, em, quality, colours, mx, my, texts in items:
            f.write("\t".join([name, face, str(em), quality, colours, str(mx), str(my), str(gap)] + texts) + "\n")


def make(sets_dir, sets):
    for s, items in jobs().items():
        if s not in sets:
            continue
        d = os.path.join(sets_dir, s)
        os.makedirs(d, exist_ok=True)
        job_file = os.path.join(sets_dir, s + ".jobs")
        write_jobs(job_file, items)
        if s == "rendered" or s.startswith("lcd_"):
            subprocess.run([TEXTGEN, "jobs", job_file, d], check=True)
        else:
            subprocess.run(["wine", GDI, job_file, d], check=True, stderr=subprocess.DEVNULL)


# The OCR tests' lines: a space after a comma, a semicolon and a colon and before a quote,
# a Windows path, a registry key and narrow letters, each fixture in one face, size,
# smoothing and colours, 3 rows apart.
FIXTURE_LINES = ['print("saved", len(items), "items to", path)',
                 "Retry on error; else stop the job and report it.",
                 "Total: 1,284.50; tax: 96.34",
                 'File "deploy.py", line 88, in main',
                 "C:\\Program Files\\Zorvek\\bin\\zorvek-snip.exe",
                 "HKEY_CURRENT_USER\\Software\\Zorvek\\Test",
                 "Files larger than two gigabytes cannot be attached."]
FIXTURES_GDI = [("gdi_sans_13_plain_dark", "Liberation Sans", 13, "plain", "dark"),
                ("gdi_serif_15_plain_light", "Liberation Serif", 15, "plain", "light"),
                ("gdi_tahoma_16_plain_dark", "Tahoma", 16, "plain", "dark"),
                ("gdi_narrow_15_plain_dark", "Liberation Sans Narrow", 15, "plain", "dark"),
                ("gdi_mono_13_plain_light", "Liberation Mono", 13, "plain", "light"),
                ("gdi_condensed_15_smooth_light", "DejaVu Sans Condensed", 15, "smooth", "light"),
                ("gdi_mono_12_smooth_dark", "DejaVu Sans Mono", 12, "smooth", "dark"),
                ("gdi_sans_13_smooth_light", "DejaVu Sans", 13, "smooth", "light")]
FIXTURES_RENDERED = [("rendered_condensed_11_light", "dejavu/DejaVuSansCondensed.ttf", 11, "light"),
                     ("rendered_serif_15_dark", "liberation/LiberationSerif-Regular.ttf", 15, "dark"),
                     ("rendered_mono_14_light", "dejavu/DejaVuSansMono.ttf", 14, "light"),
                     ("rendered_narrow_13_light", "liberation/LiberationSansNarrow-Regular.ttf", 13, "light")]
# Paths and registry keys, and thin letters that must not become slashes, in each
# proportional face drawn three ways: by GDI under Wine without smoothing, with grey
# smoothing and for an LCD's subpixels; and the thin letters in italic faces.
STROKE_LINES = ["D:\\Projects\\invoice-2024\\Q3_report_final (2).xlsx",
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Zorvek",
                "C:\\Users\\anna\\AppData\\Local\\Temp",
                "Illinois, ll, 1l1, Il1 | lI1 and ill"]
ITALIC_LINES = ["Illinois, ll, 1l1, Il1 | lI1 and ill", "still fill all the little bills"]
STROKE_FACES = [("sans", "Liberation Sans", 12, "light"), ("narrow", "Liberation Sans Narrow", 13, "dark"),
                ("serif", "Liberation Serif", 13, "light"), ("tahoma", "Tahoma", 12, "blue"),
                ("dejavu", "DejaVu Sans", 13, "light")]
ITALIC_FACES = [("sans_italic", "liberation/LiberationSans-Italic.ttf", 13),
                ("serif_italic", "liberation/LiberationSerif-Italic.ttf", 13)]


def stroke_fixtures(out_dir):
    gdi = os.path.join(out_dir, "strokes_gdi.jobs")
    write_jobs(gdi, [(f"strokes_{n}_gdi", face, em, "plain", "dark" if c == "dark" else "light", 10, 10, STROKE_LINES)
                     for n, face, em, c in STROKE_FACES], gap=3)
    subprocess.run(["wine", GDI, gdi, out_dir], check=True, stderr=subprocess.DEVNULL)
    drawn = os.path.join(out_dir, "strokes.jobs")
    items = [(f"strokes_{n}_{way}", FACE_FILES[face], em, way, c, 10, 10, STROKE_LINES)
             for n, face, em, c in STROKE_FACES for way in ("smooth", "subpixel")]
    items += [(f"strokes_{n}_{way}", os.path.join(FONTS, f), em, way, "light", 10, 10, ITALIC_LINES)
              for n, f, em in ITALIC_FACES for way in ("smooth", "subpixel")]
    write_jobs(drawn, items, gap=3)
    subprocess.run([TEXTGEN, "jobs", drawn, out_dir], check=True)
    # A path snipped with room, whose softer second reading takes one backslash twice.
    roomy = os.path.join(out_dir, "strokes_roomy.jobs")
    write_jobs(roomy, [("strokes_tahoma_11_subpixel_roomy", FACE_FILES["Tahoma"], 11, "subpixel", "dark", 12, 12,
                        ["C:\\Program Files\\Zorvek\\bin\\zorvek-snip.exe"])])
    subprocess.run([TEXTGEN, "jobs", roomy, out_dir], check=True)
    for jobs_file in (gdi, drawn, roomy):
        os.remove(jobs_file)

# 12 px subpixel-drawn lines whose word gaps are two clear columns beside letters that touch
# or stand a column apart, and long tokens that must stay whole, each fixture 3 rows apart.
SPACE_LINES = ["3 of 5 updates installed, 476 GB free",
               "of 476 GB at least 12 or wait four because",
               "Contact maria.lopez@example.com for access.",
               "https://www.example.com/help/articles/4821?lang=en",
               "Version 10.0.22631.4602 (build 2026.12.17-rc3)",
               "sha256 e3b0c44298fc1c149afbf4c8996fb924"]
FIXTURES_LCD_SPACES = [("lcd_spaces_sans_12_light", "Liberation Sans", 12, "light"),
                       ("lcd_spaces_sans_12_blue", "Liberation Sans", 12, "blue"),
                       ("lcd_spaces_sans_12_dark", "Liberation Sans", 12, "dark")]


def lcd_space_fixtures(out_dir):
    jobs_file = os.path.join(out_dir, "lcd_spaces.jobs")
    write_jobs(jobs_file, [(n, FACE_FILES[f], em, "subpixel", c, 10, 10, SPACE_LINES)
                           for n, f, em, c in FIXTURES_LCD_SPACES], gap=3)
    subprocess.run([TEXTGEN, "jobs", jobs_file, out_dir], check=True)
    os.remove(jobs_file)

# The narrow face drawn by GDI at 11-13 px (Wine draws it without smoothing there): word
# gaps of three or four blank columns beside letters a column or two apart, where the
# recogniser can spend a gap on the letter before it; and long tokens that must stay whole.
NARROW_SPACE_LINES = ["Will all the small letters still fill the bill?",
                      "Allow apps to access your location settings",
                      "Call support or wait four because Install updates failed",
                      "Contact maria.lopez@example.com for access.",
                      "https://www.example.com/help/articles/4821?lang=en",
                      "sha256 e3b0c44298fc1c149afbf4c8996fb924"]
FIXTURES_GDI_NARROW_SPACES = [("gdi_spaces_narrow_11_dark", 11, "dark"), ("gdi_spaces_narrow_12_dark", 12, "dark"),
                              ("gdi_spaces_narrow_13_light", 13, "light")]


def narrow_space_fixtures(out_dir):
    jobs_file = os.path.join(out_dir, "narrow_spaces.jobs")
    write_jobs(jobs_file, [(n, "Liberation Sans Narrow", em, "smooth", c, 10, 10, NARROW_SPACE_LINES)
                           for n, em, c in FIXTURES_GDI_NARROW_SPACES], gap=3)
    subprocess.run(["wine", GDI, jobs_file, out_dir], check=True, stderr=subprocess.DEVNULL)
    os.remove(jobs_file)


def fixtures(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    gdi = os.path.join(out_dir, "drawn_lines_gdi.jobs")
    write_jobs(gdi, [(n, f, em, q, c, 10, 10, FIXTURE_LINES) for n, f, em, q, c in FIXTURES_GDI], gap=3)
    subprocess.run(["wine", GDI, gdi, out_dir], check=True, stderr=subprocess.DEVNULL)
    rendered = os.path.join(out_dir, "drawn_lines_rendered.jobs")
    write_jobs(rendered, [(n, os.path.join(FONTS, f), em, "smooth", c, 10, 10, FIXTURE_LINES)
                          for n, f, em, c in FIXTURES_RENDERED], gap=3)
    subprocess.run([TEXTGEN, "jobs", rendered, out_dir], check=True)
    lcd_space_fixtures(out_dir)
    narrow_space_fixtures(out_dir)
    stroke_fixtures(out_dir)
    for jobs_file in (gdi, rendered):
        os.remove(jobs_file)


def read_zorvek(files):
    """{file: [lines]} from ocr_bench runs over the files, a few processes at once."""
    out = {}
    chunks = [files[k::4] for k in range(4)]

    def run(chunk):
        if not chunk:
            return {}
        proc = subprocess.run([BENCH, "--readers", "2"] + chunk, capture_output=True, text=True)
        got, current = {}, None
        by_name = {os.path.basename(f): f for f in chunk}
        for line in proc.stdout.splitlines():
            if line.startswith("  | ") and current:
                got[current].append(line[4:])
            elif ": run_ocr " in line or ": error: " in line:
                current = by_name.get(line.split(" ")[0])
                if current:
                    got[current] = []
        return got

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for got in pool.map(run, chunks):
            out.update(got)
    return out


def read_tesseract(files, cache_dir):
    os.makedirs(cache_dir, exist_ok=True)

    def run(f):
        with open(f, "rb") as img:
            key = hashlib.sha1(img.read()).hexdigest()
        cached = os.path.join(cache_dir, key + ".txt")
        if not os.path.exists(cached):
            proc = subprocess.run(["tesseract", f, "stdout"], capture_output=True, text=True,
                                  env=dict(os.environ, OMP_THREAD_LIMIT="1"))
            with open(cached, "w", encoding="utf-8") as c:
                c.write(proc.stdout)
        with open(cached, encoding="utf-8") as c:
            return f, [l.strip() for l in c.read().splitlines() if l.strip()]

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        return dict(pool.map(run, files))


def align(truth, read):
    """Pairs of (truth char or None, read char or None) of a least-edit alignment."""
    n, m = len(truth), len(read)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        ti, row, prev = truth[i - 1], d[i], d[i - 1]
        for j in range(1, m + 1):
            row[j] = min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (ti != read[j - 1]))
    pairs, i, j = [], n, m
    while i > 0 or j > 0:
        if i > 0 and j > 0 and d[i][j] == d[i - 1][j - 1] + (truth[i - 1] != read[j - 1]):
            pairs.append((truth[i - 1], read[j - 1]))
            i, j = i - 1, j - 1
        elif i > 0 and d[i][j] == d[i - 1][j] + 1:
            pairs.append((truth[i - 1], None))
            i -= 1
        else:
            pairs.append((None, read[j - 1]))
            j -= 1
    return pairs[::-1], d[n][m]


class Tally:
    def __init__(self):
        self.crops = self.words = self.words_read = self.spaces_lost = self.spaces_added = 0
        self.slashes = self.slashes_read = self.slashes_added = self.lines_right = self.char_errors = self.chars = 0
        self.faults = []

    def add(self, name, truth_lines, read_lines):
        self.crops += 1
        truth, read = "\n".join(truth_lines), "\n".join(read_lines)
        known = {}
        for w in truth.split():
            known[w] = known.get(w, 0) + 1
        self.words += sum(known.values())
        for w in read.split():
            if known.get(w, 0) > 0:
                known[w] -= 1
                self.words_read += 1
        pairs, errors = align(truth, read)
        self.char_errors += errors
        self.chars += len(truth)
        lost = sum(1 for t, r in pairs if t == " " and r != " ")
        added = sum(1 for t, r in pairs if r == " " and t != " ")
        self.spaces_lost += lost
        self.spaces_added += added
        self.slashes += truth.count("\\")
        self.slashes_read += sum(1 for t, r in pairs if t == "\\" and r == "\\")
        self.slashes_added += sum(1 for t, r in pairs if r in ("\\", "/") and t != r)
        lines_right = len(read_lines) == len(truth_lines)
        self.lines_right += lines_right
        if errors:
            self.faults.append((name, truth, read))


def score(sets_dir, sets, zorvek_only):
    tallies = {}
    faces = {s: {name: face for name, face, *_ in items} for s, items in jobs().items()}
    for s in sets:
        d = os.path.join(sets_dir, s)
        files = sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".png"))
        truths = {}
        for f in files:
            with open(f[:-4] + ".txt", encoding="utf-8") as t:
                truths[f] = [l.rstrip("\n") for l in t if l.strip()]
        readers = {"zorvek": read_zorvek(files)}
        if not zorvek_only:
            readers["tesseract"] = read_tesseract(files, os.path.join(sets_dir, "tesseract-cache"))
        for who, got in readers.items():
            t = Tally()
            by_group = {g: Tally() for g in GROUPS}
            for f in files:
                name = os.path.basename(f)
                t.add(name, truths[f], got.get(f, []))
                face = faces.get(s, {}).get(name[:-4])
                if face:
                    by_group[face_group(face)].add(name, truths[f], got.get(f, []))
            tallies[(s, who)] = t
            for g, gt in by_group.items():
                tallies[(s, who, g)] = gt
            with open(os.path.join(sets_dir, f"{s}.{who}.faults"), "w", encoding="utf-8") as out:
                for name, truth, read in t.faults:
                    out.write(f"{name}\n  {truth!r}\n  {read!r}\n")
    who_list = ["zorvek"] + ([] if zorvek_only else ["tesseract"])
    readers = ", ".join(who_list)

    def cells(ts, *figures):
        return " | ".join(", ".join(f(t) for t in ts) for f in figures)

    words = lambda t: f"{100.0 * t.words_read / max(1, t.words):.1f}%"
    lost = lambda t: str(t.spaces_lost)
    added = lambda t: str(t.spaces_added)
    slashes = lambda t: f"{t.slashes_read} of {t.slashes}"
    print(f"| set | crops | words read ({readers}) | spaces lost | spaces added | "
          "backslashes read | slashes added | lines right | character errors |")
    print("|---|---|---|---|---|---|---|---|---|")
    for s in sets:
        ts = [tallies[(s, w)] for w in who_list]
        print(f"| {TITLES.get(s, s)} | {ts[0].crops} | " + cells(ts, words, lost, added) + " | "
              + (cells(ts, slashes) if ts[0].slashes else "-") + " | "
              + cells(ts, lambda t: str(t.slashes_added), lambda t: f"{t.lines_right} of {t.crops}",
                      lambda t: f"{100.0 * t.char_errors / max(1, t.chars):.2f}%") + " |")
    print()
    print(f"| backslashes read by face ({readers}) | " + " | ".join(GROUPS) + " |")
    print("|---|" + "---|" * len(GROUPS))
    for s in sets:
        row = []
        for g in GROUPS:
            ts = [tallies[(s, w, g)] for w in who_list]
            row.append(cells(ts, slashes) if ts[0].slashes else "-")
        print(f"| {TITLES.get(s, s)} | " + " | ".join(row) + " |")
    print()
    print(f"| {GROUPS[1]} alone ({readers}) | crops | words read | spaces lost | spaces added |")
    print("|---|---|---|---|---|")
    for s in sets:
        ts = [tallies[(s, w, GROUPS[1])] for w in who_list]
        print(f"| {TITLES.get(s, s)} | {ts[0].crops} | " + cells(ts, words, lost, added) + " |")


def main():
    args = sys.argv[1:]
    zorvek_only = "--zorvek-only" in args
    args = [a for a in args if a != "--zorvek-only"]
    if len(args) >= 2 and args[0] == "make":
        make(args[1], args[2:] or SETS)
        return 0
    if len(args) >= 2 and args[0] == "fixtures":
        fixtures(args[1])
        return 0
    if len(args) >= 2 and args[0] == "read":
        score(args[1], args[2:] or SETS, zorvek_only)
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
