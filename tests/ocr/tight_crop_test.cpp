// What a user snips to copy, read with the real models: one line or two cut out tightly,
// long tokens (a URL, a path, a hash, an e-mail address, a version), a narrow column of
// numbers, in a proportional and a monospaced font, light and dark; lines as Windows draws
// them, with and without font smoothing, in sans, serif, narrow, condensed and monospaced
// faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "crnn_net.hpp"
#include "image_files.hpp"
#include "ocr_service.hpp"

using namespace zorvek;

namespace {

const std::string SENTENCE =
    "The quick brown fox jumps over the lazy dog near the river bank while the project status meeting on Friday "
    "reviews the budget for next quarter";
const std::string URL = "https://example.com/downloads/2026/report_final-v2.pdf?id=48213&lang=en";
const std::string PATH = "C:\\Program Files\\Common Files\\Packages\\Downloads\\setup_x64.msi";
const std::string HASH = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string MAIL = "maria.gonzalez@northwind-traders.example.org";
const std::string VERSION = "Version 10.0.22631.4602 (build 2026.12.17-rc3)";

// The lines of each fixture, top to bottom (15 px; the sans lines in Liberation Sans, the
// mono lines in DejaVu Sans Mono; 20 px of background around the text). The lines stand a
// blank line apart but for the last two, which are set as a paragraph's lines are.
const std::vector<std::string> SANS_LINES = {SENTENCE, URL, HASH, VERSION, URL, VERSION};
const std::vector<std::string> MONO_LINES = {SENTENCE, PATH, HASH, MAIL, VERSION, PATH, HASH};
const std::vector<std::string> COLUMN_LINES = {"42", "118", "7", "2026", "365", "99", "1024", "58"};

OcrService& service() {
    static OcrService* s = new OcrService(build_ocr_engine);
    return *s;
}

Bitmap fixture(const std::string& name) {
    auto bmp = read_image_file(std::string(ZORVEK_OCR_FIXTURES) + "/" + name + ".png");
    EXPECT_TRUE(bmp) << name;
    return bmp ? *bmp : Bitmap{};
}

std::vector<std::string> lines_read(const Bitmap& bmp) {
    OcrOutcome out = service().run(bmp);
    if (auto* e = std::get_if<std::string>(&out)) ADD_FAILURE() << "OCR failed: " << *e;
    std::vector<std::string> lines;
    if (auto* r = std::get_if<OcrResult>(&out)) {
        for (const OcrWord& w : r->words) {
            if (lines.size() <= w.line) lines.resize(w.line + 1);
            lines[w.line] += (lines[w.line].empty() ? "" : " ") + w.text;
        }
    }
    return lines;
}

// The text lines of a rendered fixture: runs of rows holding pixels unlike its corner, with
// the columns their ink spans. A run of one or two rows up to two rows below a line is part
// of it (an underscore stands apart below the letters of some faces).
std::vector<IRect> text_lines(const Bitmap& b) {
    auto ink = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &b.pixels[(size_t(y) * b.width + x) * 4];
        return std::abs(p[0] - b.pixels[0]) + std::abs(p[1] - b.pixels[1]) + std::abs(p[2] - b.pixels[2]) > 48;
    };
    std::vector<IRect> lines;
    bool open = false;
    for (uint32_t y = 0; y < b.height; ++y) {
        int32_t left = -1, right = -1;
        for (uint32_t x = 0; x < b.width; ++x)
            if (ink(x, y)) {
                if (left < 0) left = int32_t(x);
                right = int32_t(x) + 1;
            }
        if (left < 0) {
            open = false;
            continue;
        }
        if (!open) lines.push_back({left, int32_t(y), right, int32_t(y) + 1});
        IRect& l = lines.back();
        l = {std::min(l.left, left), l.top, std::max(l.right, right), int32_t(y) + 1};
        open = true;
    }
    std::vector<IRect> merged;
    for (const IRect& l : lines) {
        if (!merged.empty() && l.bottom - l.top <= 2 && l.top - merged.back().bottom <= 2)
            merged.back() = {std::min(merged.back().left, l.left), merged.back().top,
                             std::max(merged.back().right, l.right), l.bottom};
        else
            merged.push_back(l);
    }
    return merged;
}

Bitmap cut(const Bitmap& b, IRect r) {
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, int32_t(b.width)),
         std::min(r.bottom, int32_t(b.height))};
    Bitmap out;
    out.width = uint32_t(r.right - r.left);
    out.height = uint32_t(r.bottom - r.top);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* row = &b.pixels[(size_t(y) * b.width + size_t(r.left)) * 4];
        out.pixels.insert(out.pixels.end(), row, row + size_t(out.width) * 4);
    }
    return out;
}

// The ink of lines [first, last] with my rows and mx columns to spare.
Bitmap snip(const Bitmap& b, const std::vector<IRect>& lines, size_t first, size_t last, int32_t mx, int32_t my) {
    IRect r = lines[first];
    for (size_t k = first; k <= last; ++k)
        r = {std::min(r.left, lines[k].left), r.top, std::max(r.right, lines[k].right), lines[k].bottom};
    return cut(b, {r.left - mx, r.top - my, r.right + mx, r.bottom + my});
}

// Spaces (or another mark) of the drawn line that the reading lost, and those it added, on a
// least-edit alignment of the two (the reading's other letters may be wrong).
struct SpaceFaults {
    size_t lost = 0, added = 0;
};
SpaceFaults space_faults(const std::string& drawn, const std::string& read, char mark = ' ') {
    const size_t n = drawn.size(), m = read.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (drawn[i - 1] != read[j - 1])});
    SpaceFaults f;
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (drawn[i - 1] != read[j - 1])) {
            f.lost += drawn[i - 1] == mark && read[j - 1] != mark;
            f.added += read[j - 1] == mark && drawn[i - 1] != mark;
            --i, --j;
        } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
            f.lost += drawn[--i] == mark;
        } else {
            f.added += read[--j] == mark;
        }
    }
    return f;
}

RgbImage rgb_of(const Bitmap& b) {
    RgbImage out{b.width, b.height, {}};
    for (size_t i = 0; i < size_t(b.width) * b.height; ++i)
        for (int c : {2, 1, 0}) out.pixels.push_back(b.pixels[i * 4 + size_t(c)]);
    return out;
}

}  // namespace

TEST(TightCrops, ReadAsTheSameLinesOnARoomyCanvas) {
    // Margins of 1, 3 and 6 px above and below the ink: 17 to 27 px high for one line, where
    // detection used to squash the image to 32 rows and lose most of the line.
    const struct {
        const char* fixture;
        const std::vector<std::string>& lines;
    } cases[] = {{"tight_sans_light", SANS_LINES},
                 {"tight_sans_dark", SANS_LINES},
                 {"tight_mono_light", MONO_LINES},
                 {"tight_mono_dark", MONO_LINES}};
    for (const auto& c : cases) {
        const Bitmap page = fixture(c.fixture);
        const std::vector<IRect> lines = text_lines(page);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.fixture;
        EXPECT_EQ(lines_read(page), c.lines) << c.fixture << ", roomy";
        const size_t n = lines.size();
        for (size_t k = 0; k < n; ++k) {
            // The last two lines are 2 px apart: cut more and a sliver of the other is a line too.
            for (int32_t margin : k + 2 < n ? std::vector<int32_t>{1, 3, 6} : std::vector<int32_t>{1}) {
                const Bitmap one = snip(page, lines, k, k, 2, margin);
                EXPECT_EQ(lines_read(one), std::vector<std::string>{c.lines[k]})
                    << c.fixture << ", line " << k << ", " << one.width << " x " << one.height;
            }
        }
        const Bitmap two = snip(page, lines, n - 2, n - 1, 2, 2);
        EXPECT_EQ(lines_read(two), (std::vector<std::string>{c.lines[n - 2], c.lines[n - 1]})) << c.fixture;
    }
}

TEST(TightCrops, ANarrowColumnReadsEveryRow) {
    // 13 px numbers, a column 30 px wide: detection used to squash it across to 32 columns.
    for (const char* name : {"column_light", "column_dark"}) {
        const Bitmap page = fixture(name);
        const std::vector<IRect> rows = text_lines(page);
        ASSERT_EQ(rows.size(), COLUMN_LINES.size()) << name;
        for (int32_t margin : {1, 2, 20}) {
            const Bitmap column = snip(page, rows, 0, rows.size() - 1, margin, margin);
            EXPECT_EQ(lines_read(column), COLUMN_LINES) << name << ", " << column.width << " x " << column.height;
        }
    }
}

TEST(TightCrops, AWideLineReadInPiecesReadsAsWhole) {
    // Lines too wide for one recognition run are read in pieces: the sentence is cut at word
    // gaps, the hash (one token in a monospaced font) between two of its letters. Neither
    // join may add a space or lose or double a letter.
    auto built = build_ocr_engine();
    ASSERT_TRUE(std::holds_alternative<OcrEngine>(built)) << std::get<std::string>(built);
    OcrEngine& engine = std::get<OcrEngine>(built);
    const struct {
        const char* fixture;
        size_t line;
        const std::string& text;
    } cases[] = {{"tight_sans_light", 0, SENTENCE}, {"tight_sans_dark", 2, HASH},
                 {"tight_mono_light", 2, HASH},     {"tight_mono_dark", 0, SENTENCE}};
    for (const auto& c : cases) {
        const Bitmap page = fixture(c.fixture);
        const std::vector<IRect> lines = text_lines(page);
        ASSERT_GT(lines.size(), c.line) << c.fixture;
        const RgbImage crop = rgb_of(snip(page, lines, c.line, c.line, 2, 3));
        ASSERT_FALSE(line_cuts(crop).empty()) << c.fixture << ": the line fits one run";
        FloatBuffer scratch;
        auto pieces = recognize_text_line_in_pieces(engine.crnn_net, crop, scratch);
        auto whole = recognize_text_line_in_pieces(engine.crnn_net, crop, scratch, false, 1u << 20);
        ASSERT_TRUE(pieces.ok() && whole.ok()) << c.fixture;
        EXPECT_EQ(whole.value().text, c.text) << c.fixture;
        EXPECT_EQ(pieces.value().text, whole.value().text) << c.fixture << ", line " << c.line;
        EXPECT_EQ(pieces.value().char_positions.size(), c.text.size()) << c.fixture;
    }
    release_ocr_engine(engine);
}

TEST(TightCrops, LinesAsWindowsDrawsThemReadWhole) {
    // Each fixture holds these lines in one face, size, smoothing and colours, 3 rows apart,
    // drawn by GDI under Wine (ExtTextOutW, NONANTIALIASED_QUALITY for "plain"; Wine draws
    // the Liberation faces at these sizes without smoothing whatever is asked) or rendered
    // (bench/ocr_lines.py fixtures). Each line is snipped alone and with the one below.
    // Backslashes in Liberation Sans Narrow are left out: the recogniser reads them as l, i
    // or ( whatever is done to the crop.
    const std::vector<std::string> lines = {
        "print(\"saved\", len(items), \"items to\", path)",
        "Retry on error; else stop the job and report it.",
        "Total: 1,284.50; tax: 96.34",
        "File \"deploy.py\", line 88, in main",
        "C:\\Program Files\\Zorvek\\bin\\zorvek-snip.exe",
        "HKEY_CURRENT_USER\\Software\\Zorvek\\Test",
        "Files larger than two gigabytes cannot be attached.",
    };
    const std::vector<size_t> every = {0, 1, 2, 3, 4, 5, 6}, all_pairs = {0, 2, 4};
    const struct {
        const char* fixture;
        std::vector<size_t> alone;  // lines read whole when snipped alone
        std::vector<size_t> pairs;  // first lines of pairs read as the two lines
    } cases[] = {
        {"gdi_sans_13_plain_dark", every, all_pairs},
        {"gdi_serif_15_plain_light", every, all_pairs},
        {"gdi_tahoma_16_plain_dark", every, all_pairs},
        {"gdi_narrow_15_plain_dark", {0, 1, 2, 3, 6}, {0, 2}},
        {"gdi_mono_13_plain_light", {0, 1, 2, 4, 5, 6}, all_pairs},
        {"gdi_condensed_15_smooth_light", every, all_pairs},
        {"gdi_mono_12_smooth_dark", every, all_pairs},
        {"gdi_sans_13_smooth_light", every, all_pairs},
        {"rendered_condensed_11_light", every, all_pairs},
        {"rendered_serif_15_dark", every, all_pairs},
        {"rendered_mono_14_light", every, all_pairs},
        {"rendered_narrow_13_light", {0, 1, 2, 3, 6}, {0, 2}},
    };
    for (const auto& c : cases) {
        const Bitmap page = fixture(c.fixture);
        const std::vector<IRect> rows = text_lines(page);
        ASSERT_EQ(rows.size(), lines.size()) << c.fixture;
        for (size_t k : c.alone)
            EXPECT_EQ(lines_read(snip(page, rows, k, k, 2, 1)), std::vector<std::string>{lines[k]})
                << c.fixture << ", line " << k;
        for (size_t k : c.pairs)
            EXPECT_EQ(lines_read(snip(page, rows, k, k + 1, 2, 1)), (std::vector<std::string>{lines[k], lines[k + 1]}))
                << c.fixture << ", lines " << k << " and " << k + 1;
    }
}

TEST(TightCrops, CloseSetSubpixelLinesKeepTheirWordsAndTokensWhole) {
    // 12 px Liberation Sans drawn for an LCD's subpixels (bench/ocr_lines.py fixtures): its
    // word gaps are two clear columns, the colour fringes filling the rest, beside letters
    // that touch or stand a column apart. The long tokens take no space. Word gaps the
    // recogniser did not read a space in stay without one (measured on every line set, taking
    // them for spaces broke more lines than it mended), so only the lines of tokens are held.
    const std::vector<std::string> subpixel = {
        "3 of 5 updates installed, 476 GB free",
        "of 476 GB at least 12 or wait four because",
        "Contact maria.lopez@example.com for access.",
        "https://www.example.com/help/articles/4821?lang=en",
        "Version 10.0.22631.4602 (build 2026.12.17-rc3)",
        "sha256 e3b0c44298fc1c149afbf4c8996fb924",
    };
    const struct {
        const char* fixture;
        std::vector<size_t> whole;  // lines read whole when snipped alone
    } cases[] = {
        {"lcd_spaces_sans_12_light", {2, 3, 4, 5}},
        {"lcd_spaces_sans_12_blue", {2, 3, 4, 5}},
        {"lcd_spaces_sans_12_dark", {2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        const Bitmap page = fixture(c.fixture);
        const std::vector<IRect> rows = text_lines(page);
        ASSERT_EQ(rows.size(), subpixel.size()) << c.fixture;
        for (size_t k : c.whole)
            EXPECT_EQ(lines_read(snip(page, rows, k, k, 2, 1)), std::vector<std::string>{subpixel[k]})
                << c.fixture << ", line " << k;
    }
}

TEST(TightCrops, NarrowFaceWordGapsKeepTheirSpaces) {
    // Liberation Sans Narrow drawn by GDI at 11-13 px, which Wine draws without smoothing
    // (bench/ocr_lines.py fixtures): word gaps of three or four blank columns beside letters
    // a column or two apart. The recogniser spends some of them on the letter before
    // ("stillfill": the space second behind the l) and places the letters around others a
    // step past the gap ("Willall"). Letters are misread at these sizes, so the spaces are
    // counted on an alignment of the reading with the line.
    const std::vector<std::string> lines = {
        "Will all the small letters still fill the bill?",
        "Allow apps to access your location settings",
        "Call support or wait four because Install updates failed",
        "Contact maria.lopez@example.com for access.",
        "https://www.example.com/help/articles/4821?lang=en",
        "sha256 e3b0c44298fc1c149afbf4c8996fb924",
    };
    const struct {
        const char* fixture;
        std::vector<size_t> none_lost, none_added;
    } cases[] = {
        {"gdi_spaces_narrow_11_dark", {0, 1, 2, 3, 4, 5}, {1}},
        {"gdi_spaces_narrow_12_dark", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 4, 5}},
        {"gdi_spaces_narrow_13_light", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        const Bitmap page = fixture(c.fixture);
        const std::vector<IRect> rows = text_lines(page);
        ASSERT_EQ(rows.size(), lines.size()) << c.fixture;
        std::vector<SpaceFaults> faults;
        std::vector<std::string> read;
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::vector<std::string> got = lines_read(snip(page, rows, k, k, 2, 1));
            read.push_back(got.size() == 1 ? got[0] : "");
            faults.push_back(space_faults(lines[k], read.back()));
        }
        for (size_t k : c.none_lost) EXPECT_EQ(faults[k].lost, 0u) << c.fixture << ": " << read[k];
        for (size_t k : c.none_added) EXPECT_EQ(faults[k].added, 0u) << c.fixture << ": " << read[k];
    }
}

TEST(TightCrops, PathsKeepTheirBackslashesAndThinLettersGainNone) {
    // Each proportional face drawn three ways (bench/ocr_lines.py fixtures): by GDI under
    // Wine without smoothing, with grey smoothing and for an LCD's subpixels; and italic
    // faces. At 12 and 13 px the recogniser reads many of the backslashes as l, I, 1, i, t,
    // a bracket, a quote or a space, or leaves them out; their strokes tell them. Each line
    // is snipped alone. The three paths hold 11 backslashes; a few are still left out where
    // nothing is read in their place (after a drive's colon without smoothing, before a
    // capital). No slash or backslash is read in the lines of thin letters, and no backslash in
    // italic ones (an italic l the recogniser itself reads as a slash stays one: measured on
    // every line set, taking such slashes for l broke more lines than it mended).
    const std::vector<std::string> paths = {
        "D:\\Projects\\invoice-2024\\Q3_report_final (2).xlsx",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Zorvek",
        "C:\\Users\\anna\\AppData\\Local\\Temp",
        "Illinois, ll, 1l1, Il1 | lI1 and ill",
    };
    const std::vector<std::string> italic = {"Illinois, ll, 1l1, Il1 | lI1 and ill", "still fill all the little bills"};
    auto count = [](const std::string& s, char c) { return size_t(std::count(s.begin(), s.end(), c)); };
    const struct {
        const char* fixture;
        const std::vector<std::string>* lines;
        size_t backslashes;  // of the paths' 11, at least
    } cases[] = {
        {"strokes_sans_gdi", &paths, 8},          {"strokes_sans_smooth", &paths, 10},
        {"strokes_sans_subpixel", &paths, 10},     {"strokes_narrow_gdi", &paths, 9},
        {"strokes_narrow_smooth", &paths, 10},     {"strokes_narrow_subpixel", &paths, 10},
        {"strokes_serif_gdi", &paths, 11},         {"strokes_serif_smooth", &paths, 11},
        {"strokes_serif_subpixel", &paths, 11},    {"strokes_tahoma_gdi", &paths, 8},
        {"strokes_tahoma_smooth", &paths, 11},     {"strokes_tahoma_subpixel", &paths, 11},
        {"strokes_dejavu_gdi", &paths, 10},        {"strokes_dejavu_smooth", &paths, 11},
        {"strokes_dejavu_subpixel", &paths, 11},   {"strokes_sans_italic_smooth", &italic, 0},
        {"strokes_sans_italic_subpixel", &italic, 0}, {"strokes_serif_italic_smooth", &italic, 0},
        {"strokes_serif_italic_subpixel", &italic, 0},
    };
    for (const auto& c : cases) {
        const Bitmap page = fixture(c.fixture);
        const std::vector<IRect> rows = text_lines(page);
        ASSERT_EQ(rows.size(), c.lines->size()) << c.fixture;
        size_t backslashes = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
            std::string read;
            for (const std::string& l : lines_read(snip(page, rows, k, k, 2, 1))) read += l;
            const std::string& drawn = (*c.lines)[k];
            if (count(drawn, '\\') == 0) {
                EXPECT_EQ(count(read, '\\'), 0u) << c.fixture << ", line " << k << ": " << read;
                if (c.lines != &italic) EXPECT_EQ(count(read, '/'), 0u) << c.fixture << ", line " << k << ": " << read;
                continue;
            }
            EXPECT_LE(count(read, '\\'), count(drawn, '\\')) << c.fixture << ", line " << k << ": " << read;
            EXPECT_EQ(count(read, '/'), 0u) << c.fixture << ", line " << k << ": " << read;
            backslashes += count(read, '\\');
        }
        EXPECT_GE(backslashes, c.backslashes) << c.fixture;
    }
    // Snipped with room, this path's softer second reading reads one backslash twice: where
    // it stands, placed two columns left of its stroke, and as a slash right of it.
    EXPECT_EQ(lines_read(fixture("strokes_tahoma_11_subpixel_roomy")),
              std::vector<std::string>{"C:\\Program Files\\Zorvek\\bin\\zorvek-snip.exe"});
}

TEST(TightCrops, OrdinaryLinesGainNoSlashOrBackslashAndKeepTheirBarsAndWords) {
    // Lines where nothing leans but what tempts the stroke rules, each fixture in one face, size
    // and way of drawing (bench/ocr_lines.py fixtures; FreeType, «really» in the face's italic):
    // the faces and sizes where a diagonal of a neighbouring V, A, W, k or t, an italic word, a
    // quote or a bracket was read as a slash or backslash. Each line is snipped alone. None
    // gains a backslash or a slash; a table's bars are read as bars; condensed words stay whole;
    // and the words that were misread read as drawn.
    const std::vector<std::string> lines = {
        "It's a really lovely day, isn't it?",
        "All the invalid values, TV IV XI",
        "Wikipedia: a little kilt",
        "Prices are net, then 'VAT' and the total.",
        "https://en.wikipedia.org/wiki/Village",
        "Invalid handle (id 0x1F4A).",
        "NVIDIA Corporation",
        "| ID | Title | Filled | Total |",
        "if (a || b) return;",
        "The broken link cannot restart report.txt; x += 1",
    };
    const size_t ITALIC = 0, ROW = 7, CONDENSED = 9;
    const struct {
        const char* fixture;
        std::vector<std::pair<size_t, std::string>> read_whole;  // words read as drawn, by line
        bool bars = false;  // the table's bars read as bars, the spaces beside them kept
        // The recogniser itself reads the italic l of "really" as a slash: that line's slash is
        // the recogniser's, not a rule's, and is not counted.
        bool italic_read_as_slash = false;
    } cases[] = {
        {"ordinary_narrow_15_subpixel", {{0, "really"}, {1, "All"}, {3, "'VAT'"}}},
        {"ordinary_narrow_13_subpixel", {{3, "'VAT'"}, {5, "0x1F4A)."}}},
        {"ordinary_narrow_11_subpixel", {{2, "Wikipedia:"}, {2, "little"}, {3, "'VAT'"}, {5, "Invalid"}}},
        {"ordinary_narrow_13_plain", {{2, "Wikipedia:"}, {2, "little"}}},
        {"ordinary_dejavu_11_plain", {{8, "||"}}},
        {"ordinary_sans_11_plain", {{1, "All"}, {2, "Wikipedia:"}}, true, true},
        {"ordinary_serif_11_subpixel", {{0, "isn't"}, {3, "'VAT'"}, {7, "Title"}}},
        {"ordinary_condensed_12_smooth", {{3, "'VAT'"}, {8, "||"}}},
        {"ordinary_condensed_13_plain", {{0, "really"}, {3, "'VAT'"}, {8, "||"}}},
        {"ordinary_lato_13_subpixel", {{0, "really"}, {1, "All"}, {6, "NVIDIA"}}},
        {"ordinary_freeserif_14_smooth", {{0, "really"}, {3, "'VAT'"}}},
    };
    auto count = [](const std::string& s, char c) { return size_t(std::count(s.begin(), s.end(), c)); };
    auto words = [](const std::string& s) {
        std::vector<std::string> out;
        for (size_t i = 0; i < s.size();) {
            const size_t e = std::min(s.find(' ', i), s.size());
            if (e > i) out.push_back(s.substr(i, e - i));
            i = e + 1;
        }
        return out;
    };
    for (const auto& c : cases) {
        const Bitmap page = fixture(c.fixture);
        const std::vector<IRect> rows = text_lines(page);
        ASSERT_EQ(rows.size(), lines.size()) << c.fixture;
        std::vector<std::string> read;
        for (size_t k = 0; k < rows.size(); ++k) {
            const std::vector<std::string> got = lines_read(snip(page, rows, k, k, 2, 1));
            read.push_back(got.size() == 1 ? got[0] : "");
            EXPECT_EQ(count(read[k], '\\'), 0u) << c.fixture << ", line " << k << ": " << read[k];
            if (k != ITALIC || !c.italic_read_as_slash) {
                EXPECT_LE(count(read[k], '/'), count(lines[k], '/')) << c.fixture << ", line " << k << ": " << read[k];
            }
            for (uint32_t cp : utf8_code_points(read[k]))
                EXPECT_FALSE(written_without_spaces(cp)) << c.fixture << ": a CJK character in " << read[k];
        }
        EXPECT_EQ(space_faults(lines[CONDENSED], read[CONDENSED]).added, 0u) << c.fixture << ": " << read[CONDENSED];
        for (const auto& [k, word] : c.read_whole) {
            const std::vector<std::string> got = words(read[k]);
            EXPECT_NE(std::find(got.begin(), got.end(), word), got.end()) << c.fixture << ": " << word << " in " << read[k];
        }
        if (c.bars) {
            EXPECT_EQ(read[ROW], lines[ROW]) << c.fixture;
        }
    }
}

TEST(TightCrops, LinesTheReadingRulesOnceBrokeReadAsDrawn) {
    // One line snipped tight, each in one face, size and way (bench/ocr_lines.py fixtures), for
    // every kind of line that a rule editing the recogniser's reading mended in some faces and
    // broke in others: slashes in italic text; backslashes outside a Windows path and between
    // lowercase letters of one; thin letters beside a comma or bracket (no bar's descent);
    // bars in code, set tight; a colon that is no drive's, a regex, paths whose names start
    // with a thin capital or a W; and words of a condensed face drawn by Pillow, 13 px.
    const struct {
        const char* fixture;
        const char* drawn;
    } cases[] = {
        {"rules_italic_1", "TCP/IP and I/O errors were logged."},
        {"rules_italic_2", "Due 11/12/2024, paid 01/11/2024."},
        {"rules_italic_3", "Use the client/server model for input/output."},
        {"rules_bslash_1", "Use \\\\ to write one backslash"},
        {"rules_bslash_2", "\\alpha + \\beta = \\gamma"},
        {"rules_bslash_3", "cd src\\main\\java\\com\\example"},
        {"rules_bslash_4", "net use Z: \\\\nas01\\Videos"},
        {"rules_bslash_5", "ESC is \\x1b, NUL is \\0"},
        {"rules_bslash_6", "C:\\temp\\new folder\\list.txt"},
        {"rules_bslash_7", "Hello\\nWorld\\t!"},
        {"rules_bars_1", "So I said: I will, I promise!"},
        {"rules_bars_2", "I, Robot (2004) and I, Claudius"},
        {"rules_bars_3", "Part (I) and (II); Fig. 1) and 2)"},
        {"rules_bars_4", "Use a[1], x[l], f(l), (all) and [ill] here"},
        {"rules_barspaces_1", "flags |= MASK_VISIBLE;"},
        {"rules_barspaces_2", "A|B testing: variant A|variant B"},
        {"rules_barspaces_3", "grep -E 'warn|error' app.log"},
        {"rules_barspaces_4", "x = a|b; y = a||b;"},
        {"rules_smaller_1", "p:first-child { margin-top: 0 }"},
        {"rules_smaller_2", "pattern: ^\\s*(\\w+)\\s*=\\s*(.*)$"},
        {"rules_smaller_3", "C:\\Intel\\Logs\\IntelGFX.log"},
        {"rules_smaller_4", "cd /d \"D:\\Work\\Tools\\vcpkg\\installed\""},
        {"rules_condensed_1", "Files larger than two gigabytes cannot be attached."},
        {"rules_condensed_2", "Files larger than two gigabytes cannot be attached."},
        {"rules_condensed_3", "The broken link cannot restart report.txt; x += 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(lines_read(fixture(c.fixture)), std::vector<std::string>{c.drawn}) << c.fixture;
}

TEST(TightCrops, PathsKeepTheirNamesWhole) {
    // Serif and sans paths whose names begin with V and hold lowercase words: the V stays a
    // letter, and no backslash is found inside a name ("D:\\ideos", "fin\al", "in\clude"):
    // none is read where none is drawn.
    const std::vector<std::string> paths = {"D:\\Videos\\final\\include\\Release.txt",
                                            "C:\\Users\\Vivian\\AppData\\Local\\Temp"};
    for (const char* name : {"paths_serif_11_smooth", "paths_serif_13_subpixel", "paths_serif_16_plain",
                             "paths_dejavu_11_plain"}) {
        const Bitmap page = fixture(name);
        const std::vector<IRect> rows = text_lines(page);
        ASSERT_EQ(rows.size(), paths.size()) << name;
        for (size_t k = 0; k < rows.size(); ++k) {
            std::string read;
            for (const std::string& l : lines_read(snip(page, rows, k, k, 2, 1))) read += l;
            EXPECT_EQ(space_faults(paths[k], read, '\\').added, 0u) << name << ": " << read;
            for (const char* word : k == 0 ? std::vector<const char*>{"Videos", "final", "include"}
                                          : std::vector<const char*>{"Users", "Vivian"})
                EXPECT_NE(read.find(word), std::string::npos) << name << ": " << word << " in " << read;
        }
    }
}
