"""Measures each rule that edits the recogniser's reading by the crops it mends and the crops it
breaks: every crop of the OCR line sets (bench/ocr_lines.py) and of the snipped-line corpus is read
with all rules on, with all off and with each rule off alone. A rule mends a crop read exactly with
it and wrongly without it, and breaks one read exactly without it and wrongly with it. Beside them:
the totals of all rules on, all off, the builds before (4b160e2, 7c11ad4, c6ba639) and Tesseract
(lines read exactly; backslashes, slashes, bars and spaces lost where drawn and added where none
is), per set, per category and per way of drawing.

Faces are split in two: the rules were tuned on the corpus's other faces and are judged on the
held-out ones (HELD_OUT_FACES), on the corpus lines drawn in faces no set tuned on
(corpus_faces) and on the bench's lines in those faces (new_faces).

usage: ocr_rules.py read SETS_DIR [SET ...] [options]
         SET: any of bench/ocr_lines.py's sets (drawn in SETS_DIR by its make), corpus (the
         corpus's set/), corpus_more (its set2/); default: all that are there
       ocr_rules.py make SETS_DIR     draws corpus_faces and pillow_condensed in SETS_DIR
       ocr_rules.py build COMMIT      builds the ocr_bench of COMMIT once in build/bench-COMMIT
options:
  --configs LIST   what Zorvek reads with: on, off and rule names (each alone off);
                   default on, off and every rule
  --peers LIST     the other readers: tesseract and commits (default tesseract,4b160e2,7c11ad4,c6ba639;
                   a commit not built is left out with a note)
  --faults DIR     writes each reader's crops read wrong and each rule's breaks and mends there
The corpus is ../shared/ocr-corpus beside the repository, or $ZORVEK_OCR_CORPUS. Zorvek's readings
go through ocr_bench --run-cache SETS_DIR/run-cache, so only the first reading of a crop runs the
models; the peers' readings are cached by image hash under SETS_DIR.
"""
import concurrent.futures
import os
import subprocess
import sys

import ocr_lines as L

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.environ.get("ZORVEK_OCR_CORPUS", os.path.join(os.path.dirname(ROOT), "shared", "ocr-corpus"))
CORPUS_SETS = {"corpus": "set", "corpus_more": "set2"}


def rules(bench=L.BENCH):
    """The names of the rules that edit the recogniser's reading, in the engine's order."""
    return subprocess.run([bench, "--list-rules"], check=True, capture_output=True, text=True).stdout.split()


# Corpus faces no rule was tuned on: the rules are judged on them.
HELD_OUT_FACES = {"Roboto", "Inter", "Hack", "FiraCode", "NotoSerif"}
# Sets whose faces no rule was tuned on.
JUDGE_SETS = {"corpus_faces", "new_faces"}
MARKS = [("\\", "backslashes"), ("/", "slashes"), ("|", "bars"), (" ", "spaces")]
WAY_NAMES = {"lcd": "subpixel", "grey": "smooth", "mono": "plain"}
PEERS = ["tesseract", "4b160e2", "7c11ad4", "c6ba639"]
# A rule stays where it mends this many times what it breaks.
MEND_RATIO = 10


class Crop:
    __slots__ = ("set", "path", "truth", "category", "face", "way", "judge")

    def __init__(self, set_name, path, truth, category, face, way):
        self.set, self.path, self.truth = set_name, path, truth
        self.category, self.face, self.way = category, face, way
        self.judge = set_name in JUDGE_SETS or (set_name in CORPUS_SETS and face in HELD_OUT_FACES)


def corpus_crops(name):
    d = os.path.join(CORPUS, CORPUS_SETS[name])
    out = []
    with open(os.path.join(d, "manifest.tsv"), encoding="utf-8") as f:
        for row in f:
            row = row.rstrip("\n")
            if not row:
                continue
            file, category, face, _size, way, _theme, text = row.split("\t", 6)
            out.append(Crop(name, os.path.join(d, file), text, category, face, WAY_NAMES.get(way, way)))
    return out


def set_crops(sets_dir, name, about):
    d = os.path.join(sets_dir, name)
    out = []
    for f in sorted(os.listdir(d)):
        if not f.endswith(".png"):
            continue
        path = os.path.join(d, f)
        with open(path[:-4] + ".txt", encoding="utf-8") as t:
            truth = "\n".join(l.rstrip("\n") for l in t if l.strip())
        face, way = about.get(f[:-4], ("", ""))
        out.append(Crop(name, path, truth, name, face, way))
    return out


def all_jobs():
    jobs = L.jobs()
    jobs.update(extra_jobs())
    return jobs


def load(sets_dir, names):
    about = {}
    for s, items in all_jobs().items():
        about[s] = {item[0]: (L.face_name(item[1]), item[3]) for item in items}
    crops = []
    for name in names:
        if name in CORPUS_SETS:
            crops += corpus_crops(name)
        else:
            crops += set_crops(sets_dir, name, about.get(name, {}))
    return crops


def available_sets(sets_dir):
    names = [s for s in L.SETS + list(EXTRA_SETS) if os.path.isdir(os.path.join(sets_dir, s))]
    names += [s for s, sub in CORPUS_SETS.items() if os.path.isdir(os.path.join(CORPUS, sub))]
    return names


# Sets drawn for this measure: the corpus lines in the faces no set tuned on, three ways, and
# the bench's lines and the ordinary lines in the condensed face drawn as Pillow draws it
# (hinted), a little cut off at the left and top, dark on light and light on dark.
EXTRA_SETS = {"corpus_faces": "the corpus lines in 15 faces never tuned on, 3 ways",
              "pillow_condensed": "DejaVu Sans Condensed drawn by Pillow, 11-13 px"}


def corpus_lines():
    out = []
    for name in ("lines.tsv", "lines-more.tsv"):
        path = os.path.join(CORPUS, name)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            for raw in f:
                raw = raw.rstrip("\n")
                if raw and not raw.startswith("#"):
                    out.append(tuple(raw.split("\t", 1)))
    return out


def extra_jobs():
    """corpus_faces: each corpus line once each way, in a new face by turns."""
    new = list(L.NEW_FACES)
    items = []
    for i, (_cat, text) in enumerate(corpus_lines()):
        for q, way in enumerate(L.WAYS):
            face = new[(i + 5 * q) % len(new)]
            em = L.RENDER_SIZES[(i + 2 * q) % len(L.RENDER_SIZES)]
            items.append((f"c{i:03d}_{q}", L.face_spec(face), em, way, L.LCD_COLOURS[(i + q) % 4], 2,
                          1 + (i + q) % 2, [text]))
    return {"corpus_faces": items}


def draw_pillow_condensed(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    lines = L.corpus() + [t.replace("«", "").replace("»", "") for t in L.corpus("ocr_plain_lines.txt")]
    k = 0
    for i, text in enumerate(lines):
        for size in (11, 12, 13):
            for dark in (False, True):
                if (i + size + dark) % 2:
                    continue  # each line in half of the six, alternately
                name = f"pc{k:04d}"
                k += 1
                L.pillow_condensed(os.path.join(out_dir, name + ".png"), text, dark, size)
                with open(os.path.join(out_dir, name + ".txt"), "w", encoding="utf-8") as t:
                    t.write(text + "\n")


def make(sets_dir):
    d = os.path.join(sets_dir, "corpus_faces")
    os.makedirs(d, exist_ok=True)
    job_file = os.path.join(sets_dir, "corpus_faces.jobs")
    items = extra_jobs()["corpus_faces"]
    missing = L.font_packages(items)
    if missing:
        sys.exit(f"fonts missing; apt-get install --no-install-recommends {' '.join(missing)}")
    L.write_jobs(job_file, items)
    subprocess.run([L.TEXTGEN, "jobs", job_file, d], check=True)
    draw_pillow_condensed(os.path.join(sets_dir, "pillow_condensed"))


def read_zorvek(files, sets_dir, rules_off, bench=L.BENCH, procs=8, flags=True):
    """{file: [lines]}, read by ocr_bench with RULES_OFF switched off, through the run cache
    (without FLAGS, an earlier build's ocr_bench reading as it does)."""
    cache = os.path.join(sets_dir, "run-cache")
    os.makedirs(cache, exist_ok=True)
    args = [bench, "--readers", "1"]
    if flags:
        args += ["--run-cache", cache] + (["--rules-off", rules_off] if rules_off else [])
    # ocr_bench names a crop by its file name: files of one name from several sets go to
    # separate runs.
    batches, seen = [], {}
    for f in files:
        k = seen.get(os.path.basename(f), 0)
        seen[os.path.basename(f)] = k + 1
        while len(batches) <= k:
            batches.append([])
        batches[k].append(f)
    runs = [b[k::procs] for b in batches for k in range(procs) if b[k::procs]]

    def run(batch):
        proc = subprocess.run(args + batch, capture_output=True, text=True)
        if proc.returncode not in (0, 1):
            sys.exit(f"ocr_bench failed: {proc.stderr.strip()}")
        return L.lines_of_bench(proc.stdout, batch)

    out = {}
    with concurrent.futures.ThreadPoolExecutor(procs) as pool:
        for got in pool.map(run, runs):
            out.update(got)
    return out


def read_tesseract(files, sets_dir, psm):
    def run(f):
        args = ["tesseract", f, "stdout"] + (["--psm", str(psm)] if psm else [])
        proc = subprocess.run(args, capture_output=True, text=True, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        return f, proc.stdout.splitlines()

    def read(todo):
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            return dict(pool.map(run, todo))

    cache = os.path.join(sets_dir, "tesseract-cache" if not psm else f"tesseract-psm{psm}-cache")
    return L.read_cached(files, cache, read)


def read_peer(peer, crops, sets_dir):
    """{file: [lines]} of a peer, or None where it cannot read."""
    files = [c.path for c in crops]
    if peer == "tesseract":
        # One line a crop in the corpus: read as one line, as a user would ask for it.
        corpus = [c.path for c in crops if c.set in CORPUS_SETS]
        rest = [c.path for c in crops if c.set not in CORPUS_SETS]
        out = read_tesseract(corpus, sets_dir, 7) if corpus else {}
        out.update(read_tesseract(rest, sets_dir, 0) if rest else {})
        return out
    bench = L.commit_bench(peer)
    if not os.path.exists(bench):
        print(f"note: {peer} is not built (bench/ocr_rules.py build {peer}); left out", file=sys.stderr)
        return None
    return L.read_cached(files, os.path.join(sets_dir, f"before-{peer}-cache"),
                         lambda todo: read_zorvek(todo, sets_dir, None, bench=bench, flags=False))


_ALIGNED = {}


def marks_of(truth, read):
    """(exact, {mark: (lost, added)}) of one reading against what was drawn."""
    key = (truth, read)
    got = _ALIGNED.get(key)
    if got is not None:
        return got
    # A run of blanks reads as one space: the words of a line are joined by one.
    if " ".join(truth.split()) == " ".join(read.split()):
        got = (True, {m: (0, 0) for m, _ in MARKS})
    else:
        pairs, _ = L.align(truth, read)
        counts = {}
        for m, _ in MARKS:
            lost = sum(1 for t, r in pairs if t == m and r != m)
            added = sum(1 for t, r in pairs if r == m and t != m)
            counts[m] = (lost, added)
        got = (False, counts)
    _ALIGNED[key] = got
    return got


class Totals:
    def __init__(self):
        self.crops = 0
        self.exact = 0
        self.lost = {m: 0 for m, _ in MARKS}
        self.added = {m: 0 for m, _ in MARKS}

    def add(self, exact, counts):
        self.crops += 1
        self.exact += exact
        for m, (lost, added) in counts.items():
            self.lost[m] += lost
            self.added[m] += added

    def cells(self):
        return [f"{self.exact} of {self.crops}"] + [f"{self.lost[m]} / {self.added[m]}" for m, _ in MARKS]


def readings(crops, got):
    """{path: (exact, counts, text read)} of one reader."""
    out = {}
    for c in crops:
        read = "\n".join(l.strip() for l in got.get(c.path, []) if l.strip())
        out[c.path] = marks_of(c.truth, read) + (read,)
    return out


def table(title, groups, readers, results, crops):
    """Rows of groups (name, predicate) with a cell group per reader."""
    print(f"| {title} | crops | " + " | ".join(
        f"{r}: exact, \\ lost/added, / lost/added, bar lost/added, space lost/added" for r in readers) + " |")
    print("|---|---|" + "---|" * len(readers))
    for name, keep in groups:
        chosen = [c for c in crops if keep(c)]
        if not chosen:
            continue
        row = []
        for r in readers:
            t = Totals()
            for c in chosen:
                t.add(*results[r][c.path][:2])
            row.append(", ".join(t.cells()))
        print(f"| {name} | {len(chosen)} | " + " | ".join(row) + " |")
    print()


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "build":
        L.build_commit(args[1])
        return 0
    if len(args) == 2 and args[0] == "make":
        make(args[1])
        return 0
    if len(args) < 2 or args[0] != "read":
        print(__doc__)
        return 2
    sets_dir = args[1]
    opts, names = {}, []
    k = 2
    while k < len(args):
        if args[k] in ("--configs", "--peers", "--faults") and k + 1 < len(args):
            opts[args[k][2:]] = args[k + 1]
            k += 2
        else:
            names.append(args[k])
            k += 1
    names = names or available_sets(sets_dir)
    names_of_rules = rules()
    configs = opts.get("configs", ",".join(["on", "off"] + names_of_rules)).split(",")
    for c in configs:
        if c not in ("on", "off") and c not in names_of_rules:
            sys.exit(f"unknown config {c} (on, off, {', '.join(names_of_rules)})")
    peers = [p for p in opts.get("peers", ",".join(PEERS)).split(",") if p]
    crops = load(sets_dir, names)
    files = [c.path for c in crops]
    results = {}
    for cfg in configs:
        off = "" if cfg == "on" else "all" if cfg == "off" else cfg
        results[cfg] = readings(crops, read_zorvek(files, sets_dir, off))
    shown_peers = []
    for p in peers:
        got = read_peer(p, crops, sets_dir)
        if got is not None:
            results[p] = readings(crops, got)
            shown_peers.append(p)
    faults = opts.get("faults")
    if faults:
        os.makedirs(faults, exist_ok=True)

    def reading_of(reader, path):
        return results[reader][path]

    main_readers = [r for r in ("on", "off") if r in results] + shown_peers
    sets_seen = [s for s in names if any(c.set == s for c in crops)]
    print("Totals: lines read exactly; marks lost where drawn / added where none is drawn")
    print()
    table("set", [(EXTRA_SETS.get(s, L.TITLES.get(s, s)), lambda c, s=s: c.set == s) for s in sets_seen],
          main_readers, results, crops)
    corpus = [c for c in crops if c.set in CORPUS_SETS]
    if corpus:
        cats = sorted({c.category for c in corpus})
        table("corpus, by category", [(cat, lambda c, cat=cat: c.set in CORPUS_SETS and c.category == cat)
                                      for cat in cats] + [("all", lambda c: c.set in CORPUS_SETS)],
              main_readers, results, crops)
        table("corpus, by way of drawing", [(w, lambda c, w=w: c.set in CORPUS_SETS and c.way == w)
                                            for w in ("subpixel", "smooth", "plain")], main_readers, results, crops)
        table("corpus, tuned and held-out faces", [
            ("faces tuned on", lambda c: c.set in CORPUS_SETS and not c.judge),
            ("held-out faces (" + ", ".join(sorted(HELD_OUT_FACES)) + ")", lambda c: c.set in CORPUS_SETS and c.judge)],
            main_readers, results, crops)
        for p in ("7c11ad4", "c6ba639"):
            if "on" in results and p in results and "tesseract" in results:
                both = [c for c in corpus if reading_of(p, c.path)[0] and reading_of("tesseract", c.path)[0]]
                wrong = [c for c in both if not reading_of("on", c.path)[0]]
                print(f"Corpus crops that {p} and Tesseract both read exactly: {len(both)}; read wrong now: "
                      f"{len(wrong)}")
        print()
    ways = sorted({c.way for c in crops if c.set not in CORPUS_SETS and c.way})
    if ways:
        table("bench sets, by way of drawing", [(w, lambda c, w=w: c.set not in CORPUS_SETS and c.way == w)
                                                for w in ways], main_readers, results, crops)

    measured = [r for r in configs if r in names_of_rules]
    if "on" in results and measured:
        print(f"Rules: crops each mends (read exactly with it, wrongly without it) and breaks (read exactly "
              f"without it, wrongly with it), all other rules on; a rule stays where it mends {MEND_RATIO} "
              "times what it breaks")
        print()
        print("| rule | mends | breaks | on faces tuned on | on faces held out | breaks by category |")
        print("|---|---|---|---|---|---|")
        for r in measured:
            mends, breaks = [], []
            for c in crops:
                with_it, without = reading_of("on", c.path)[0], reading_of(r, c.path)[0]
                if with_it and not without:
                    mends.append(c)
                elif without and not with_it:
                    breaks.append(c)
            by_cat = {}
            for c in breaks:
                by_cat[c.category] = by_cat.get(c.category, 0) + 1
            split = lambda cs, judge: sum(1 for c in cs if c.judge == judge)
            verdict = "" if len(mends) >= MEND_RATIO * len(breaks) else "  <- below"
            print(f"| {r} | {len(mends)} | {len(breaks)}{verdict} | {split(mends, False)}, {split(breaks, False)} | "
                  f"{split(mends, True)}, {split(breaks, True)} | "
                  + (", ".join(f"{k} {v}" for k, v in sorted(by_cat.items(), key=lambda kv: -kv[1])) or "-") + " |")
            if faults:
                with open(os.path.join(faults, f"rule-{r}.txt"), "w", encoding="utf-8") as out:
                    for what, cs in (("BREAKS", breaks), ("MENDS", mends)):
                        out.write(f"== {what} {len(cs)}\n")
                        for c in cs:
                            out.write(f"{c.path}  {c.category} {c.face} {c.way}\n  {c.truth!r}\n"
                                      f"  with:    {reading_of('on', c.path)[2]!r}\n  without: {reading_of(r, c.path)[2]!r}\n")
        print()
    if faults:
        for reader in results:
            with open(os.path.join(faults, f"{reader}.faults"), "w", encoding="utf-8") as out:
                for c in crops:
                    if not reading_of(reader, c.path)[0]:
                        out.write(f"{c.path}  {c.set} {c.category} {c.face} {c.way}\n  {c.truth!r}\n"
                                  f"  {reading_of(reader, c.path)[2]!r}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
