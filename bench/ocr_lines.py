"""Reads lines cut out as a user snips them, drawn by GDI under Wine (smoothed and not),
drawn with FreeType's subpixel (LCD) rendering in the same faces, rendered with FreeType
in nine faces, ordinary lines with no backslash (italic words, table bars, URLs, code) in
every face drawn three ways (and by GDI in its faces), and the bench's lines in faces never
tuned on, with Zorvek, Tesseract and the build before the reading rules were measured one by
one ("before", 4b160e2), and
counts per set: known words
read, spaces lost and added, backslashes read, slashes added, crops of two lines read as
two; and where nothing of the sort is drawn, backslashes and slashes added, CJK characters
read in Latin lines, spaces lost beside bars and words split; then per face group.

usage: ocr_lines.py make SETS_DIR [SET ...]  draws the sets (GDI under Wine, FreeType)
       ocr_lines.py fixtures DIR             draws the OCR tests' fixtures of such lines
       ocr_lines.py read SETS_DIR [SET ...] [options]
                                             reads them and prints the tables; for each set
                                             and reader SETS_DIR/SET.READER.faults lists the
                                             crops read wrong
       ocr_lines.py before                   builds the "before" reader once, from commit
                                             4b160e2, in build/bench-4b160e2
       ocr_lines.py font-packages            the Debian font packages the sets need that
                                             are not installed (none: prints nothing)
read options:
  --zorvek-only           read with Zorvek alone (same as --readers zorvek)
  --readers LIST          of zorvek, tesseract, before, comma-separated (default: all three;
                          before is left out with a note where it is not built)
  --bench PATH            the ocr_bench that reads as Zorvek (default: this tree's)
  --before PATH           the ocr_bench that reads as before (default: build/bench-4b160e2)
  --by-face               also a table per face of each set
Tesseract's and before's readings are cached by image hash under SETS_DIR.
The lines are bench/ocr_lines.txt and bench/ocr_plain_lines.txt (« » mark italic words).
Needs build/bench-native/bin/ocr_textgen and ocr_bench, tesseract, the font packages, for the
GDI sets build/windows/bin/gdi_lines.exe and a Wine environment, and for the condensed face as
Pillow draws it Debian's python3-pil.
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
# The build before the rules that edit the recogniser's reading were measured one by one: the
# "before" reader.
BEFORE_COMMIT = "4b160e2"
BEFORE_BENCH = os.path.join(ROOT, f"build/bench-{BEFORE_COMMIT}/bin/ocr_bench")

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

# Every face of the bench above with its italic file (None: drawn leaned), for the ordinary
# lines, which mark italic words with « and ».
OLD_FACES = {"Liberation Sans": FONTS + "/liberation/LiberationSans-Italic.ttf",
             "Liberation Sans Narrow": FONTS + "/liberation/LiberationSansNarrow-Italic.ttf",
             "Liberation Serif": FONTS + "/liberation/LiberationSerif-Italic.ttf",
             "Liberation Mono": FONTS + "/liberation/LiberationMono-Italic.ttf",
             "DejaVu Sans": FONTS + "/dejavu/DejaVuSans-Oblique.ttf",
             "DejaVu Sans Condensed": FONTS + "/dejavu/DejaVuSansCondensed-Oblique.ttf",
             "DejaVu Serif": FONTS + "/dejavu/DejaVuSerif-Italic.ttf",
             "DejaVu Sans Mono": FONTS + "/dejavu/DejaVuSansMono-Oblique.ttf",
             "Tahoma": None}
FACE_FILES["DejaVu Serif"] = FONTS + "/dejavu/DejaVuSerif.ttf"
# Faces never used to tune the engine, from Debian's font packages: (package, upright file,
# italic file or None).
URW = "/usr/share/fonts/opentype/urw-base35"
NEW_FACES = {
    "Lato": ("fonts-lato", FONTS + "/lato/Lato-Regular.ttf", FONTS + "/lato/Lato-Italic.ttf"),
    "Cantarell": ("fonts-cantarell", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", None),
    "FreeSans": ("fonts-freefont-ttf", FONTS + "/freefont/FreeSans.ttf", FONTS + "/freefont/FreeSansOblique.ttf"),
    "FreeSerif": ("fonts-freefont-ttf", FONTS + "/freefont/FreeSerif.ttf", FONTS + "/freefont/FreeSerifItalic.ttf"),
    "FreeMono": ("fonts-freefont-ttf", FONTS + "/freefont/FreeMono.ttf", FONTS + "/freefont/FreeMonoOblique.ttf"),
    "Nimbus Sans": ("fonts-urw-base35", URW + "/NimbusSans-Regular.otf", URW + "/NimbusSans-Italic.otf"),
    "Nimbus Sans Narrow": ("fonts-urw-base35", URW + "/NimbusSansNarrow-Regular.otf",
                           URW + "/NimbusSansNarrow-Oblique.otf"),
    "Nimbus Roman": ("fonts-urw-base35", URW + "/NimbusRoman-Regular.otf", URW + "/NimbusRoman-Italic.otf"),
    "Go": ("fonts-go", "/usr/share/fonts/fonts-go/Go-Regular.ttf", "/usr/share/fonts/fonts-go/Go-Italic.ttf"),
    "Go Mono": ("fonts-go", "/usr/share/fonts/fonts-go/Go-Mono.ttf", "/usr/share/fonts/fonts-go/Go-Mono-Italic.ttf"),
    "Carlito": ("fonts-crosextra-carlito", FONTS + "/crosextra/Carlito-Regular.ttf",
                FONTS + "/crosextra/Carlito-Italic.ttf"),
    "Caladea": ("fonts-crosextra-caladea", FONTS + "/crosextra/Caladea-Regular.ttf",
                FONTS + "/crosextra/Caladea-Italic.ttf"),
    "Open Sans": ("fonts-open-sans", FONTS + "/open-sans/OpenSans-Regular.ttf",
                  FONTS + "/open-sans/OpenSans-Italic.ttf"),
    "Noto Sans": ("fonts-noto-core", FONTS + "/noto/NotoSans-Regular.ttf", FONTS + "/noto/NotoSans-Italic.ttf"),
    "Noto Serif": ("fonts-noto-core", FONTS + "/noto/NotoSerif-Regular.ttf", FONTS + "/noto/NotoSerif-Italic.ttf"),
}
NEW_FILES = {regular for _, regular, _ in NEW_FACES.values()}


def face_spec(name):
    """A face's ocr_textgen FONT field: the upright file, and |italic where it has one."""
    if name in NEW_FACES:
        _, regular, italic = NEW_FACES[name]
    else:
        regular, italic = FACE_FILES[name], OLD_FACES[name]
    return regular + ("|" + italic if italic else "")


# The faces of the ordinary lines: the bench's nine and the new ones.
ORDINARY_FACES = list(OLD_FACES) + list(NEW_FACES)
# Face names by font file, for the per-face listing.
FACE_NAMES = {FACE_FILES[n]: n for n in FACE_FILES}
FACE_NAMES.update({regular: n for n, (_, regular, _) in NEW_FACES.items()})
WAYS = ["plain", "smooth", "subpixel"]

SETS = ["gdi_tight", "gdi_roomy", "gdi_pairs", "lcd_tight", "lcd_roomy", "lcd_pairs", "rendered",
        "ordinary", "gdi_ordinary", "new_faces"]
# Drawn natively with FreeType (the rest by GDI under Wine).
NATIVE_SETS = {"lcd_tight", "lcd_roomy", "lcd_pairs", "rendered", "ordinary", "new_faces"}
TITLES = {
    "gdi_tight": "GDI-drawn, tight single lines",
    "gdi_roomy": "GDI-drawn, the same lines with room",
    "gdi_pairs": "GDI-drawn, two adjacent lines",
    "lcd_tight": "subpixel-drawn, tight single lines",
    "lcd_roomy": "subpixel-drawn, the same lines with room",
    "lcd_pairs": "subpixel-drawn, two adjacent lines",
    "rendered": "rendered, single lines, 9 faces, 11-16 px",
    "ordinary": f"ordinary lines, no backslash, {len(ORDINARY_FACES)} faces, 3 ways, tight",
    "gdi_ordinary": f"ordinary lines, GDI-drawn, {len(GDI_FACES)} faces, 2 ways, tight",
    "new_faces": f"the bench's lines in {len(NEW_FACES)} new faces, 3 ways, tight",
}
# Face groups of the per-face table, by GDI face name or font file name.
GROUPS = ["Liberation Sans (Arial-like)", "Liberation Sans Narrow", "Liberation Serif", "other faces", "new faces"]


def face_group(face):
    regular = face.split("|")[0]
    if regular in NEW_FILES:
        return GROUPS[4]
    name = os.path.basename(regular)
    if name in ("Liberation Sans", "LiberationSans-Regular.ttf"):
        return GROUPS[0]
    if name in ("Liberation Sans Narrow", "LiberationSansNarrow-Regular.ttf"):
        return GROUPS[1]
    if name in ("Liberation Serif", "LiberationSerif-Regular.ttf"):
        return GROUPS[2]
    return GROUPS[3]


def face_name(face):
    regular = face.split("|")[0]
    return FACE_NAMES.get(regular, os.path.splitext(os.path.basename(regular))[0])


def corpus(name="ocr_lines.txt"):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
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
    # Ordinary lines, each in every face once, a third of the faces each way (the faces a
    # line takes one way are 3 apart, and each way starts 8 further on).
    for i, text in enumerate(corpus("ocr_plain_lines.txt")):
        for q, way in enumerate(WAYS):
            for r in range(len(ORDINARY_FACES) // 3):
                face = ORDINARY_FACES[(i + 3 * r + 8 * q) % len(ORDINARY_FACES)]
                em = RENDER_SIZES[(i + r + 2 * q) % len(RENDER_SIZES)]
                out["ordinary"].append((f"o{i:02d}_{q}{r}", face_spec(face), em, way, LCD_COLOURS[(i + r + q) % 4],
                                        2, 1 + (i + r) % 2, [text]))
    # The same lines drawn by GDI under Wine, each in every GDI face once, half of them
    # without smoothing.
    for i, text in enumerate(corpus("ocr_plain_lines.txt")):
        for q, quality in enumerate(["plain", "smooth"]):
            for r in range(len(GDI_FACES) // 2):
                face = GDI_FACES[(i + 2 * r + q) % len(GDI_FACES)]
                em = GDI_SIZES[(i + r + 2 * q) % len(GDI_SIZES)]
                out["gdi_ordinary"].append((f"go{i:02d}_{q}{r}", face, em, quality,
                                            "dark" if (i + r) % 4 == 3 else "light", 2, 1 + (i + r) % 2, [text]))
    # The bench's lines in the new faces alike: each line in every new face once.
    new = list(NEW_FACES)
    for i, text in enumerate(lines):
        for q, way in enumerate(WAYS):
            for r in range(len(new) // 3):
                face = new[(i + 3 * r + 5 * q) % len(new)]
                em = RENDER_SIZES[(i + r + 2 * q) % len(RENDER_SIZES)]
                out["new_faces"].append((f"n{i:02d}_{q}{r}", face_spec(face), em, way, LCD_COLOURS[(i + r + q) % 4],
                                         2, 1 + (i + r) % 2, [text]))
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


def font_packages(items=None):
    """The packages of the font files the jobs name (all sets' by default) that are missing."""
    if items is None:
        items = [item for set_items in jobs().values() for item in set_items]
    files = {f for _, face, *_ in items for f in face.split("|") if f.startswith("/")}
    missing = sorted(f for f in files if not os.path.exists(f))
    by_file = {f: package for package, regular, italic in NEW_FACES.values() for f in (regular, italic) if f}
    return sorted({by_file.get(f, f) for f in missing})


def make(sets_dir, sets):
    for s, items in jobs().items():
        if s not in sets:
            continue
        d = os.path.join(sets_dir, s)
        os.makedirs(d, exist_ok=True)
        job_file = os.path.join(sets_dir, s + ".jobs")
        write_jobs(job_file, items)
        if s in NATIVE_SETS:
            missing = font_packages(items)
            if missing:
                sys.exit(f"{s}: fonts missing; apt-get install --no-install-recommends {' '.join(missing)}")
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


# Ordinary lines where nothing leaning is drawn but what tempts the stroke rules (an italic
# word, a thin letter beside A, V, W, k or t, quotes, a URL's slash before V, a bracket after
# A, a table's bars, condensed words), and paths whose names hold V, final and include, each
# fixture in one face, size, way and colours, 3 rows apart.
ORDINARY_FIXTURE_LINES = ["It's a «really» lovely day, isn't it?",
                          "All the invalid values, TV IV XI",
                          "Wikipedia: a little kilt",
                          "Prices are net, then 'VAT' and the total.",
                          "https://en.wikipedia.org/wiki/Village",
                          "Invalid handle (id 0x1F4A).",
                          "NVIDIA Corporation",
                          "| ID | Title | Filled | Total |",
                          "if (a || b) return;",
                          "The broken link cannot restart report.txt; x += 1"]
ORDINARY_FIXTURES = [("ordinary_narrow_15_subpixel", "Liberation Sans Narrow", 15, "subpixel", "light"),
                     ("ordinary_narrow_13_subpixel", "Liberation Sans Narrow", 13, "subpixel", "dark"),
                     ("ordinary_narrow_11_subpixel", "Liberation Sans Narrow", 11, "subpixel", "light"),
                     ("ordinary_narrow_13_plain", "Liberation Sans Narrow", 13, "plain", "light"),
                     ("ordinary_dejavu_11_plain", "DejaVu Sans", 11, "plain", "dark"),
                     ("ordinary_sans_11_plain", "Liberation Sans", 11, "plain", "light"),
                     ("ordinary_serif_11_subpixel", "Liberation Serif", 11, "subpixel", "light"),
                     ("ordinary_condensed_12_smooth", "DejaVu Sans Condensed", 12, "smooth", "light"),
                     ("ordinary_condensed_13_plain", "DejaVu Sans Condensed", 13, "plain", "light"),
                     ("ordinary_lato_13_subpixel", "Lato", 13, "subpixel", "blue"),
                     ("ordinary_freeserif_14_smooth", "FreeSerif", 14, "smooth", "light")]
PATH_FIXTURE_LINES = ["D:\\Videos\\final\\include\\Release.txt",
                      "C:\\Users\\Vivian\\AppData\\Local\\Temp"]
PATH_FIXTURES = [("paths_serif_11_smooth", "Liberation Serif", 11, "smooth", "light"),
                 ("paths_serif_13_subpixel", "Liberation Serif", 13, "subpixel", "dark"),
                 ("paths_serif_16_plain", "Liberation Serif", 16, "plain", "light"),
                 ("paths_dejavu_11_plain", "DejaVu Sans", 11, "plain", "dark")]


def ordinary_fixtures(out_dir):
    jobs_file = os.path.join(out_dir, "ordinary.jobs")
    items = [(n, face_spec(f), em, way, c, 10, 10, ORDINARY_FIXTURE_LINES) for n, f, em, way, c in ORDINARY_FIXTURES]
    items += [(n, face_spec(f), em, way, c, 10, 10, PATH_FIXTURE_LINES) for n, f, em, way, c in PATH_FIXTURES]
    write_jobs(jobs_file, items, gap=3)
    subprocess.run([TEXTGEN, "jobs", jobs_file, out_dir], check=True)
    os.remove(jobs_file)


# Snipped lines that one rule or another editing the recogniser's reading broke or still breaks:
# italic slashes, backslashes outside a path, thin letters beside commas and brackets, bars in
# code, a drive-like colon, a regex, paths; each alone in one face, size and way (light), tight.
RULE_FIXTURES = [
    ("rules_italic_1", "Caladea", 12, "smooth", "«TCP/IP» and «I/O» errors were logged."),
    ("rules_italic_2", "Cantarell", 12, "plain", "Due «11/12/2024», paid «01/11/2024»."),
    ("rules_italic_3", "Carlito", 14, "subpixel", "Use the «client/server» model for «input/output»."),
    ("rules_bslash_1", "DejaVu Sans", 14, "subpixel", "Use \\\\ to write one backslash"),
    ("rules_bslash_2", "Go", 12, "plain", "\\alpha + \\beta = \\gamma"),
    ("rules_bslash_3", "FreeSerif", 12, "subpixel", "cd src\\main\\java\\com\\example"),
    ("rules_bslash_4", "Liberation Sans", 12, "subpixel", "net use Z: \\\\nas01\\Videos"),
    ("rules_bslash_5", "DejaVu Sans Condensed", 12, "smooth", "ESC is \\x1b, NUL is \\0"),
    ("rules_bslash_6", "DejaVu Serif", 12, "plain", "C:\\temp\\new folder\\list.txt"),
    ("rules_bslash_7", "FreeMono", 14, "plain", "Hello\\nWorld\\t!"),
    ("rules_bars_1", "FreeSans", 12, "smooth", "So I said: I will, I promise!"),
    ("rules_bars_2", "Lato", 14, "smooth", "I, Robot (2004) and I, Claudius"),
    ("rules_bars_3", "DejaVu Sans Mono", 12, "plain", "Part (I) and (II); Fig. 1) and 2)"),
    ("rules_bars_4", "Tahoma", 14, "smooth", "Use a[1], x[l], f(l), (all) and [ill] here"),
    ("rules_barspaces_1", "Nimbus Sans", 14, "smooth", "flags |= MASK_VISIBLE;"),
    ("rules_barspaces_2", "Open Sans", 14, "smooth", "A|B testing: variant A|variant B"),
    ("rules_barspaces_3", "Go Mono", 12, "smooth", "grep -E 'warn|error' app.log"),
    ("rules_barspaces_4", "Noto Serif", 14, "smooth", "x = a|b; y = a||b;"),
    ("rules_smaller_1", "Liberation Mono", 12, "smooth", "p:first-child { margin-top: 0 }"),
    ("rules_smaller_2", "Noto Sans", 14, "smooth", "pattern: ^\\s*(\\w+)\\s*=\\s*(.*)$"),
    ("rules_smaller_3", "Caladea", 12, "subpixel", "C:\\Intel\\Logs\\IntelGFX.log"),
    ("rules_smaller_4", "Nimbus Roman", 14, "plain", 'cd /d "D:\\Work\\Tools\\vcpkg\\installed"'),
]
# The condensed face as Pillow draws it (hinted), 13 px, 3 pixels from the left and 2 from the
# top of the ink, dark on light and light on dark: words the space rules once split.
PILLOW_FIXTURES = [("rules_condensed_1", False, "Files larger than two gigabytes cannot be attached."),
                   ("rules_condensed_2", True, "Files larger than two gigabytes cannot be attached."),
                   ("rules_condensed_3", False, "The broken link cannot restart report.txt; x += 1")]


def pillow_condensed(path, text, dark, size=13):
    """Draws TEXT in DejaVu Sans Condensed with Pillow, as a tight crop, into PATH."""
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype(os.path.join(FONTS, "dejavu/DejaVuSansCondensed.ttf"), size)
    left, top, right, bottom = font.getbbox(text)
    ink, paper = ((230, 230, 230), (32, 32, 32)) if dark else ((20, 20, 20), (255, 255, 255))
    img = Image.new("RGB", (right - left + 6, bottom - top + 4), paper)
    ImageDraw.Draw(img).text((3 - left, 2 - top), text, font=font, fill=ink)
    img.save(path)


def rule_fixtures(out_dir):
    jobs_file = os.path.join(out_dir, "rules.jobs")
    write_jobs(jobs_file, [(n, face_spec(f), em, way, "light", 2, 1, [text]) for n, f, em, way, text in RULE_FIXTURES])
    subprocess.run([TEXTGEN, "jobs", jobs_file, out_dir], check=True)
    os.remove(jobs_file)
    for n, dark, text in PILLOW_FIXTURES:
        pillow_condensed(os.path.join(out_dir, n + ".png"), text, dark)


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
    ordinary_fixtures(out_dir)
    rule_fixtures(out_dir)
    for jobs_file in (gdi, rendered):
        os.remove(jobs_file)


def lines_of_bench(stdout, files):
    """{file: [lines]} from what ocr_bench printed reading FILES (it names each by its file name)."""
    by_name = {os.path.basename(f): f for f in files}
    got, current = {}, None
    for line in stdout.splitlines():
        if line.startswith("  | ") and current:
            got[current].append(line[4:])
        elif ": run_ocr " in line or ": error: " in line:
            current = by_name.get(line.split(" ")[0])
            if current:
                got[current] = []
    return got


def read_bench(bench, files):
    """{file: [lines]} from runs of the ocr_bench BENCH over the files, a few processes at once."""
    out = {}
    chunks = [files[k::4] for k in range(4)]

    def run(chunk):
        if not chunk:
            return {}
        proc = subprocess.run([bench, "--readers", "2"] + chunk, capture_output=True, text=True)
        return lines_of_bench(proc.stdout, chunk)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for got in pool.map(run, chunks):
            out.update(got)
    return out


def image_key(f):
    with open(f, "rb") as img:
        return hashlib.sha1(img.read()).hexdigest()


def read_cached(files, cache_dir, read):
    """{file: [lines]}, read once for each image: READ(files) reads those not in the cache."""
    os.makedirs(cache_dir, exist_ok=True)
    keys = {f: image_key(f) for f in files}
    path = lambda f: os.path.join(cache_dir, keys[f] + ".txt")
    todo = [f for f in files if not os.path.exists(path(f))]
    if todo:
        for f, lines in read(todo).items():
            with open(path(f), "w", encoding="utf-8") as c:
                c.write("".join(l + "\n" for l in lines))
    out = {}
    for f in files:
        if os.path.exists(path(f)):
            with open(path(f), encoding="utf-8") as c:
                out[f] = [l.strip() for l in c.read().splitlines() if l.strip()]
    return out


def read_tesseract(files, cache_dir):
    def run(f):
        proc = subprocess.run(["tesseract", f, "stdout"], capture_output=True, text=True,
                              env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        return f, proc.stdout.splitlines()

    def read(todo):
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            return dict(pool.map(run, todo))

    return read_cached(files, cache_dir, read)


def bench_cmake_cache(key, default):
    """A setting of the bench tree's CMake cache (build/bench-native), or DEFAULT."""
    try:
        with open(os.path.join(ROOT, "build/bench-native/CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return default


def commit_bench(commit):
    """The ocr_bench built from COMMIT (build_commit)."""
    return os.path.join(ROOT, f"build/bench-{commit}/bin/ocr_bench")


def build_commit(commit):
    """Builds ocr_bench of COMMIT once, with the bench tree's options, in build/bench-COMMIT."""
    bench = commit_bench(commit)
    if os.path.exists(bench):
        return
    src = os.path.join(ROOT, f"build/src-{commit}")
    if not os.path.exists(os.path.join(src, "CMakeLists.txt")):
        os.makedirs(src, exist_ok=True)
        archive = subprocess.run(["git", "-C", ROOT, "archive", commit], check=True, capture_output=True)
        subprocess.run(["tar", "-x", "-C", src], input=archive.stdout, check=True)
    tree = os.path.dirname(os.path.dirname(bench))
    deps = bench_cmake_cache("ZORVEK_DEPS_DIR", os.path.join(ROOT, ".deps"))
    subprocess.run(["cmake", "-S", src, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DZORVEK_SANITIZE=OFF", "-DZORVEK_TESTS=OFF", "-DZORVEK_DEPS_DIR=" + deps],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", tree, "ocr_bench"], check=True, stdout=subprocess.DEVNULL)


def build_before():
    """Builds the "before" reader, ocr_bench of BEFORE_COMMIT, once."""
    build_commit(BEFORE_COMMIT)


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


def is_cjk(c):
    """CJK ideographs (with radicals, extension A and compatibility ideographs), CJK symbols
    and punctuation, and full-width (and half-width) forms."""
    o = ord(c)
    return (0x2E80 <= o <= 0x2FDF or 0x3000 <= o <= 0x303F or 0x3400 <= o <= 0x4DBF or 0x4E00 <= o <= 0x9FFF
            or 0xF900 <= o <= 0xFAFF or 0xFF00 <= o <= 0xFFEF)


class Reading:
    """One crop's reading measured against what was drawn."""

    def __init__(self, truth_lines, read_lines):
        truth, read = "\n".join(truth_lines), "\n".join(read_lines)
        self.truth, self.read = truth, read
        known = {}
        for w in truth.split():
            known[w] = known.get(w, 0) + 1
        self.words = sum(known.values())
        self.words_read = 0
        for w in read.split():
            if known.get(w, 0) > 0:
                known[w] -= 1
                self.words_read += 1
        pairs, self.char_errors = align(truth, read)
        self.chars = len(truth)
        self.spaces_lost = sum(1 for t, r in pairs if t == " " and r != " ")
        self.spaces_added = sum(1 for t, r in pairs if r == " " and t != " ")
        self.slashes = truth.count("\\")
        self.slashes_read = sum(1 for t, r in pairs if t == "\\" and r == "\\")
        self.slashes_added = sum(1 for t, r in pairs if r in ("\\", "/") and t != r)
        # Where none is drawn: a backslash or a slash read in the place of another
        # character or between two.
        self.backslashes_added = sum(1 for t, r in pairs if r == "\\" and t != r)
        self.fwd_slashes_added = sum(1 for t, r in pairs if r == "/" and t != r)
        self.cjk = 0 if any(is_cjk(c) for c in truth) else sum(1 for c in read if is_cjk(c))
        # Each drawn character with what was read in its place (None: left out), and the
        # spaces read between drawn characters.
        got = [None] * len(truth)
        self.words_split = 0
        k = 0
        drawn_word = lambda a, b: (0 <= a and b < len(truth) and truth[a] not in " \n" and truth[b] not in " \n")
        for t, r in pairs:
            if t is None:
                # A space read between two drawn characters of one word.
                self.words_split += r == " " and drawn_word(k - 1, k)
                continue
            got[k] = r
            # A drawn character of a word read as a space.
            self.words_split += r == " " and t not in " \n" and drawn_word(k - 1, k + 1)
            k += 1
        beside_bar = [k for k, c in enumerate(truth)
                      if c == " " and ((k > 0 and truth[k - 1] == "|") or (k + 1 < len(truth) and truth[k + 1] == "|"))]
        self.bar_spaces = len(beside_bar)
        self.bar_spaces_lost = sum(1 for k in beside_bar if got[k] != " ")
        self.lines_right = len(read_lines) == len(truth_lines)

    def kinds(self):
        """What is wrong, in short words for the fault lists."""
        out = []
        if self.slashes_read < self.slashes:
            out.append(f"backslash-lost:{self.slashes - self.slashes_read}")
        for n, what in ((self.backslashes_added, "backslash-added"), (self.fwd_slashes_added, "slash-added"),
                        (self.cjk, "cjk"), (self.bar_spaces_lost, "bar-space-lost"),
                        (self.words_split, "word-split")):
            if n:
                out.append(f"{what}:{n}")
        if not self.lines_right:
            out.append("lines")
        return out


class Tally:
    FIGURES = ["words", "words_read", "spaces_lost", "spaces_added", "slashes", "slashes_read", "slashes_added",
               "backslashes_added", "fwd_slashes_added", "cjk", "bar_spaces", "bar_spaces_lost", "words_split",
               "lines_right", "char_errors", "chars"]

    def __init__(self):
        self.crops = 0
        for k in self.FIGURES:
            setattr(self, k, 0)
        self.faults = []

    def add(self, name, reading, label=""):
        self.crops += 1
        for k in self.FIGURES:
            setattr(self, k, getattr(self, k) + getattr(reading, k))
        if reading.char_errors:
            self.faults.append((name, label, reading))


def pick_readers(opts):
    """[(reader, read(files, sets_dir))] by the options."""
    bench = opts.get("bench", BENCH)
    before = opts.get("before", BEFORE_BENCH)
    who = opts.get("readers", ["zorvek", "tesseract", "before"])
    out = []
    for w in who:
        if w == "zorvek":
            out.append((w, lambda files, d: read_bench(bench, files)))
        elif w == "tesseract":
            out.append((w, lambda files, d: read_tesseract(files, os.path.join(d, "tesseract-cache"))))
        elif w == "before":
            if not os.path.exists(before):
                print(f"note: no {before} (bench/ocr_lines.py before builds it); "
                      "read without it", file=sys.stderr)
                continue
            out.append((w, lambda files, d: read_cached(files, os.path.join(d, f"before-{BEFORE_COMMIT}-cache"),
                                                        lambda todo: read_bench(before, todo))))
        else:
            sys.exit(f"unknown reader {w} (zorvek, tesseract, before)")
    return out


def score(sets_dir, sets, opts):
    tallies = {}
    all_jobs = jobs()
    about = {s: {name: (face, em, way) for name, face, em, way, *_ in items} for s, items in all_jobs.items()}
    readers = pick_readers(opts)
    who_list = [w for w, _ in readers]
    faces_seen = {}
    for s in sets:
        d = os.path.join(sets_dir, s)
        files = sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".png"))
        truths = {}
        for f in files:
            with open(f[:-4] + ".txt", encoding="utf-8") as t:
                truths[f] = [l.rstrip("\n") for l in t if l.strip()]
        faces_seen[s] = []
        for who, read in readers:
            got = read(files, sets_dir)
            t = Tally()
            by_group = {g: Tally() for g in GROUPS}
            by_face = {}
            for f in files:
                name = os.path.basename(f)
                reading = Reading(truths[f], got.get(f, []))
                face, em, way = about.get(s, {}).get(name[:-4], (None, None, None))
                label = f"{face_name(face)} {em} px {way}" if face else ""
                t.add(name, reading, label)
                if face:
                    by_group[face_group(face)].add(name, reading)
                    by_face.setdefault(face_name(face), Tally()).add(name, reading)
            tallies[(s, who)] = t
            for g, gt in by_group.items():
                tallies[(s, who, g)] = gt
            for n, ft in by_face.items():
                tallies[(s, who, "face", n)] = ft
            faces_seen[s] = sorted(by_face, key=lambda n: (GROUPS.index(face_group(face_file(n))), n))
            with open(os.path.join(sets_dir, f"{s}.{who}.faults"), "w", encoding="utf-8") as out:
                for name, label, r in t.faults:
                    kinds = r.kinds()
                    out.write(f"{name}  {label}" + (f"  [{' '.join(kinds)}]" if kinds else "") + "\n")
                    out.write(f"  {r.truth!r}\n  {r.read!r}\n")
    readers_named = ", ".join(who_list)

    def cells(ts, *figures):
        return " | ".join(", ".join(f(t) for t in ts) for f in figures)

    words = lambda t: f"{100.0 * t.words_read / max(1, t.words):.1f}%"
    lost = lambda t: str(t.spaces_lost)
    added = lambda t: str(t.spaces_added)
    slashes = lambda t: f"{t.slashes_read} of {t.slashes}"
    bs_added = lambda t: str(t.backslashes_added)
    fs_added = lambda t: str(t.fwd_slashes_added)
    cjk = lambda t: str(t.cjk)
    split = lambda t: str(t.words_split)
    bar_lost = lambda t: str(t.bar_spaces_lost)

    def bars(ts):
        return (cells(ts, bar_lost) + f" of {ts[0].bar_spaces}") if ts[0].bar_spaces else "-"

    print(f"| set | crops | words read ({readers_named}) | spaces lost | spaces added | "
          "backslashes read | slashes added | lines right | character errors |")
    print("|---|---|---|---|---|---|---|---|---|")
    for s in sets:
        ts = [tallies[(s, w)] for w in who_list]
        print(f"| {TITLES.get(s, s)} | {ts[0].crops} | " + cells(ts, words, lost, added) + " | "
              + (cells(ts, slashes) if ts[0].slashes else "-") + " | "
              + cells(ts, lambda t: str(t.slashes_added), lambda t: f"{t.lines_right} of {t.crops}",
                      lambda t: f"{100.0 * t.char_errors / max(1, t.chars):.2f}%") + " |")
    print()
    print(f"| where none is drawn ({readers_named}) | crops | words read | backslashes added | slashes added | "
          "CJK characters | spaces lost beside bars | words split |")
    print("|---|---|---|---|---|---|---|---|")
    for s in sets:
        ts = [tallies[(s, w)] for w in who_list]
        print(f"| {TITLES.get(s, s)} | {ts[0].crops} | " + cells(ts, words, bs_added, fs_added, cjk) + " | "
              + bars(ts) + " | " + cells(ts, split) + " |")
    print()
    print(f"| backslashes read by face ({readers_named}) | " + " | ".join(GROUPS) + " |")
    print("|---|" + "---|" * len(GROUPS))
    for s in sets:
        row = []
        for g in GROUPS:
            ts = [tallies[(s, w, g)] for w in who_list]
            row.append(cells(ts, slashes) if ts[0].slashes else "-")
        print(f"| {TITLES.get(s, s)} | " + " | ".join(row) + " |")
    print()
    print(f"| {GROUPS[1]} alone ({readers_named}) | crops | words read | spaces lost | spaces added |")
    print("|---|---|---|---|---|")
    for s in sets:
        ts = [tallies[(s, w, GROUPS[1])] for w in who_list]
        if ts[0].crops:
            print(f"| {TITLES.get(s, s)} | {ts[0].crops} | " + cells(ts, words, lost, added) + " |")
    for s in sets:
        if s not in ("ordinary", "gdi_ordinary"):
            continue
        print()
        print(f"| {TITLES.get(s, s)}, by face ({readers_named}) | crops | words read | backslashes added | "
              "slashes added | words split |")
        print("|---|---|---|---|---|---|")
        for g in GROUPS:
            ts = [tallies[(s, w, g)] for w in who_list]
            if ts[0].crops:
                print(f"| {g} | {ts[0].crops} | " + cells(ts, words, bs_added, fs_added, split) + " |")
    if not opts.get("by_face"):
        return
    for s in sets:
        if not faces_seen[s]:
            continue
        print()
        print(f"| {TITLES.get(s, s)}: face ({readers_named}) | crops | words read | backslashes read | "
              "backslashes added | slashes added | CJK characters | spaces lost beside bars | words split |")
        print("|---|---|---|---|---|---|---|---|---|")
        for n in faces_seen[s]:
            ts = [tallies[(s, w, "face", n)] for w in who_list]
            print(f"| {n} | {ts[0].crops} | " + cells(ts, words) + " | "
                  + (cells(ts, slashes) if ts[0].slashes else "-") + " | " + cells(ts, bs_added, fs_added, cjk)
                  + " | " + bars(ts) + " | " + cells(ts, split) + " |")


def face_file(name):
    """The upright font file (or GDI face name) of a face name, for its group."""
    if name in NEW_FACES:
        return NEW_FACES[name][1]
    return FACE_FILES.get(name, name)


def main():
    args = sys.argv[1:]
    opts, rest = {}, []
    k = 0
    while k < len(args):
        a = args[k]
        if a == "--zorvek-only":
            opts["readers"] = ["zorvek"]
        elif a == "--by-face":
            opts["by_face"] = True
        elif a in ("--readers", "--bench", "--before") and k + 1 < len(args):
            k += 1
            value = args[k]
            if a == "--readers":
                opts["readers"] = [w.strip() for w in value.split(",") if w.strip()]
            else:
                opts[a[2:]] = os.path.abspath(value)
        else:
            rest.append(a)
        k += 1
    args = rest
    unknown = [s for s in args[2:] if s not in SETS]
    if args and args[0] in ("make", "read") and unknown:
        print(f"unknown sets: {' '.join(unknown)} (sets: {' '.join(SETS)})", file=sys.stderr)
        return 2
    # The sets in the order of SETS, whatever order they are named in.
    chosen = [s for s in SETS if s in args[2:]] or SETS
    if len(args) >= 2 and args[0] == "make":
        make(args[1], chosen)
        return 0
    if len(args) >= 2 and args[0] == "fixtures":
        fixtures(args[1])
        return 0
    if len(args) >= 2 and args[0] == "read":
        score(args[1], chosen, opts)
        return 0
    if args == ["before"]:
        build_before()
        return 0
    if args == ["font-packages"]:
        missing = font_packages()
        if missing:
            print(" ".join(missing))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
