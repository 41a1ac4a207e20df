// Renders text into PNG files with FreeType: the OCR test fixtures and the
// benchmark's screenshot-like pages. Every page also gets OUT.txt beside it:
// the words drawn on it, one line of the page per line.
//
//   ocr_textgen line OUT.png FONT.ttf SIZE_PX "text" ["text" ...]   one line per argument
//   ocr_textgen page OUT.png WIDTH HEIGHT FONT.ttf SIZE_PX[,SIZE_PX] FILL SEED [dark]
//       FILL 0..100: share of the page rows that carry text
//   ocr_textgen settings|dialog|terminal OUT.png FONT_DIR SEED
//       a settings pane (13-22 px, tight leading), a file dialog (sidebar beside a list
//       in columns) or a terminal (monospace, light on dark)
//   ocr_textgen message OUT.png FONT_DIR LINES SEED
//       a message box 900 px wide: a title bar, LINES lines of 16 px text, two buttons
//   ocr_textgen tight OUT.png FONT.ttf SIZE_PX MX,MY light|dark "text" ["text" ...]
//       the lines cut out as a user snips them: MX and MY pixels beyond the ink on each side
//   ocr_textgen jobs JOBS OUTDIR
//       many such cuts, each in its own face, size, smoothing and colours (see jobs())
// A FONT may be FONT.ttf|ITALIC.ttf; text between « and » is drawn in the italic file, or
// with no italic file in the upright outlines leaned by a fifth of their height. The
// marks are not drawn and not written to OUT.txt.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_LCD_FILTER_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image_files.hpp"
#include "italic_marks.hpp"

using namespace zorvek;

namespace {

struct Rgb {
    uint8_t r, g, b;
};

struct Canvas {
    Bitmap bmp;
    std::vector<std::string> truth;  // the text drawn, one entry per drawn piece
    Canvas(uint32_t w, uint32_t h, Rgb bg = {255, 255, 255}) {
        bmp.width = w;
        bmp.height = h;
        bmp.pixels.resize(size_t(w) * h * 4);
        fill(0, 0, int(w), int(h), bg);
    }
    void fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(int(bmp.height), y1); ++y)
            for (int x = std::max(0, x0); x < std::min(int(bmp.width), x1); ++x) {
                uint8_t* p = &bmp.pixels[(size_t(y) * bmp.width + x) * 4];
                p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
            }
    }
    void blend(int x, int y, uint8_t cover, Rgb ink) {
        if (x < 0 || y < 0 || uint32_t(x) >= bmp.width || uint32_t(y) >= bmp.height) return;
        uint8_t* p = &bmp.pixels[(size_t(y) * bmp.width + x) * 4];
        const uint8_t v[3] = {ink.b, ink.g, ink.r};
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * (255 - cover) + v[c] * cover) / 255);
    }
    // Each colour channel with its own coverage, as text drawn for an LCD's subpixels.
    void blend_rgb(int x, int y, const uint8_t (&cover)[3], Rgb ink) {
        if (x < 0 || y < 0 || uint32_t(x) >= bmp.width || uint32_t(y) >= bmp.height) return;
        uint8_t* p = &bmp.pixels[(size_t(y) * bmp.width + x) * 4];
        const uint8_t v[3] = {ink.r, ink.g, ink.b};
        for (int c = 0; c < 3; ++c) {
            uint8_t& out = p[2 - c];  // BGRA
            out = uint8_t(out + (int(v[c]) - int(out)) * cover[c] / 255);
        }
    }
    bool save(const std::string& path) const {
        std::string txt = path.substr(0, path.rfind('.')) + ".txt";
        std::ofstream out(txt);
        for (const std::string& t : truth) out << t << "\n";
        return write_png_file(path, bmp) && bool(out);
    }
};

// A line's text as code points (UTF-8; a byte that is not valid UTF-8 stands for itself), in
// runs each upright or italic (italic_marks.hpp).
using Run = bench::MarkedRun<std::u32string>;

std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const int n = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
        char32_t cp = n == 3 ? c & 0x07 : n == 2 ? c & 0x0F : n == 1 ? c & 0x1F : c;
        bool ok = n > 0;
        for (int k = 1; ok && k <= n; ++k) {
            ok = i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            if (ok) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (n == 0 || !ok) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back(cp);
            i += size_t(n) + 1;
        }
    }
    return out;
}

std::vector<Run> runs_of(const std::string& text) { return bench::marked_runs(decode_utf8(text)); }

struct Font {
    FT_Library lib{};
    FT_Face face{};
    FT_Face italic_face{};  // the face's italic file, if the job named one
    int size = 0;
    bool plain = false;  // one bit a pixel, as text drawn with font smoothing off
    bool lcd = false;    // a coverage per subpixel (R, G, B from left to right), hinted for it
    // The outlines even where the face carries bitmaps for the size (Tahoma does, 8-16 px):
    // those are one bit a pixel and have no subpixels.
    static constexpr FT_Int32 LCD_LOAD = FT_LOAD_TARGET_LCD | FT_LOAD_NO_BITMAP;
    // A face without an italic file leans its upright outlines for italic: x += 0.2 y.
    static constexpr FT_Fixed SHEAR = 0x10000 / 5;
    ~Font() {
        if (italic_face) FT_Done_Face(italic_face);
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    // SPEC is FONT or FONT|ITALIC_FONT.
    bool open(const std::string& spec, int px) {
        const size_t bar = spec.find('|');
        const std::string path = spec.substr(0, bar);
        if (FT_Init_FreeType(&lib) || FT_New_Face(lib, path.c_str(), 0, &face)) return false;
        if (bar != std::string::npos && bar + 1 < spec.size() &&
            FT_New_Face(lib, spec.substr(bar + 1).c_str(), 0, &italic_face))
            return false;
        return set_size(px);
    }
    bool set_size(int px) {
        size = px;
        return FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) == 0 &&
               (!italic_face || FT_Set_Pixel_Sizes(italic_face, 0, FT_UInt(px)) == 0);
    }
    int ascender() const { return int(face->size->metrics.ascender >> 6); }
    int line_height() const { return int(face->size->metrics.height >> 6); }
    // Subpixel drawing: FreeType's default LCD filter against the colour fringes.
    bool use_lcd() {
        lcd = true;
        return FT_Library_SetLcdFilter(lib, FT_LCD_FILTER_DEFAULT) == 0;
    }
    // The face a run is drawn with and its load flags; a sheared run leans the upright
    // outlines (an embedded bitmap cannot lean, so it takes the outlines).
    FT_Face begin_run(const Run& run, FT_Int32& flags) {
        const bool shear = run.italic && !italic_face;
        if (shear) {
            FT_Matrix m{0x10000, SHEAR, 0, 0x10000};
            FT_Set_Transform(face, &m, nullptr);
        }
        flags = lcd ? LCD_LOAD : plain ? FT_LOAD_RENDER | FT_LOAD_TARGET_MONO : FT_LOAD_RENDER;
        if (shear) flags |= FT_LOAD_NO_BITMAP;
        return run.italic && italic_face ? italic_face : face;
    }
    void end_run() { FT_Set_Transform(face, nullptr, nullptr); }
    int advance(const std::string& text) {
        int x = 0;
        for (const Run& run : runs_of(text)) {
            FT_Int32 flags = 0;
            FT_Face f = begin_run(run, flags);
            // Measured as drawn but not rendered.
            flags &= ~FT_LOAD_RENDER;
            if (!lcd) flags &= ~FT_LOAD_TARGET_MONO;
            for (char32_t c : run.text)
                if (!FT_Load_Char(f, c, flags)) x += int(f->glyph->advance.x >> 6);
            end_run();
        }
        return x;
    }
    // Draws with the top of the line box at y; returns the pen's end.
    int draw(Canvas& cv, int x, int y, const std::string& text, Rgb ink, bool record = true) {
        const int baseline = y + ascender();
        for (const Run& run : runs_of(text)) {
            FT_Int32 flags = 0;
            FT_Face f = begin_run(run, flags);
            for (char32_t c : run.text) {
                if (lcd) {
                    if (FT_Load_Char(f, c, flags) || FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LCD)) continue;
                    draw_lcd(cv, f->glyph, x, baseline, ink);
                    x += int(f->glyph->advance.x >> 6);
                    continue;
                }
                if (FT_Load_Char(f, c, flags)) continue;
                const FT_Bitmap& g = f->glyph->bitmap;
                const bool bits = g.pixel_mode == FT_PIXEL_MODE_MONO;
                for (unsigned r = 0; r < g.rows; ++r)
                    for (unsigned k = 0; k < g.width; ++k) {
                        const unsigned char* row = g.buffer + int(r) * g.pitch;
                        const uint8_t cover = bits ? ((row[k / 8] >> (7 - k % 8)) & 1) * 255 : row[k];
                        cv.blend(x + f->glyph->bitmap_left + int(k), baseline - f->glyph->bitmap_top + int(r), cover,
                                 ink);
                    }
                x += int(f->glyph->advance.x >> 6);
            }
            end_run();
        }
        if (record) cv.truth.push_back(bench::without_marks(text));
        return x;
    }
    // The loaded glyph's LCD bitmap: three bytes a pixel (R, G, B), so its width is three
    // times the pixels it covers; bitmap_left counts whole pixels.
    static void draw_lcd(Canvas& cv, FT_GlyphSlot slot, int x, int baseline, Rgb ink) {
        const FT_Bitmap& g = slot->bitmap;
        if (g.pixel_mode != FT_PIXEL_MODE_LCD) return;
        for (unsigned r = 0; r < g.rows; ++r) {
            const unsigned char* row = g.buffer + int(r) * g.pitch;
            for (unsigned k = 0; k + 2 < g.width; k += 3) {
                const uint8_t cover[3] = {row[k], row[k + 1], row[k + 2]};
                if (cover[0] | cover[1] | cover[2])
                    cv.blend_rgb(x + slot->bitmap_left + int(k / 3), baseline - slot->bitmap_top + int(r), cover, ink);
            }
        }
    }
};

const char* const WORDS[] = {
    "window", "capture", "screen", "image", "editor", "search", "settings", "file", "folder", "open",
    "save", "copy", "paste", "select", "text", "report", "invoice", "meeting", "project", "status",
    "update", "version", "release", "network", "server", "client", "request", "response", "error", "warning",
    "message", "account", "balance", "payment", "order", "delivery", "customer", "product", "price", "total",
    "monday", "tuesday", "friday", "january", "march", "october", "quarter", "budget", "review", "design",
    "the", "and", "for", "with", "from", "this", "that", "will", "have", "been",
    "Build", "Test", "Deploy", "Config", "Display", "Keyboard", "Shortcut", "Gallery", "Toolbar", "Layout",
    "2024", "17:45", "42", "3.14", "100%", "#128", "v1.0.0", "(beta)", "e-mail", "file.png"};

template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&list)[N]) {
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

std::string random_line(std::mt19937& rng, Font& font, int max_width) {
    std::string line;
    for (;;) {
        std::string next = line.empty() ? pick(rng, WORDS) : line + " " + pick(rng, WORDS);
        if (font.advance(next) > max_width) return line;
        line = next;
    }
}

std::string random_words(std::mt19937& rng, int min_n, int max_n) {
    std::string s;
    const int n = min_n + int(rng() % unsigned(max_n - min_n + 1));
    for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + pick(rng, WORDS);
    return s;
}

unsigned below(std::mt19937& rng, unsigned n) { return unsigned(rng() % n); }

std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 32);
    return s;
}

constexpr Rgb BLACK{0, 0, 0};

int page(int argc, char** argv) {
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    std::vector<int> sizes;
    for (std::string s = argv[6]; !s.empty();) {
        size_t comma = s.find(',');
        sizes.push_back(std::atoi(s.substr(0, comma).c_str()));
        s = comma == std::string::npos ? "" : s.substr(comma + 1);
    }
    const int fill = std::atoi(argv[7]);
    std::mt19937 rng(uint32_t(std::atoi(argv[8])));
    const bool dark = argc >= 10 && std::string(argv[9]) == "dark";
    const Rgb bg = dark ? Rgb{32, 32, 32} : Rgb{255, 255, 255};
    const Rgb ink = dark ? Rgb{228, 228, 228} : BLACK;
    Font font;
    if (!font.open(argv[5], sizes[0])) return 1;
    Canvas cv{uint32_t(w), uint32_t(h), bg};
    // Two columns like a document window beside a side panel.
    const int split = w * 2 / 3;
    int block = 0;
    for (int col = 0; col < 2; ++col) {
        const int x0 = col == 0 ? 40 : split + 40, x1 = col == 0 ? split - 40 : w - 40;
        int y = 40;
        while (true) {
            font.set_size(sizes[size_t(block++) % sizes.size()]);
            const int paragraph = 3 + int(rng() % 5);
            if (y + font.line_height() * paragraph > h - 40) break;
            const bool write = int(rng() % 100) < fill;
            for (int i = 0; i < paragraph; ++i) {
                if (write) font.draw(cv, x0, y, random_line(rng, font, x1 - x0), ink);
                y += font.line_height();
            }
            y += font.line_height();
        }
    }
    return cv.save(argv[2]) ? 0 : 1;
}

// A settings pane: a navigation list, a 22 px title, 16-18 px section heads, and rows of a
// 14-15 px label with a 13 px grey description 3-4 px below it, a switch and its state.
int settings(const std::string& out, const std::string& fonts, uint32_t seed) {
    std::mt19937 rng(seed);
    Canvas cv{1280, 800, {243, 243, 243}};
    Font f;
    if (!f.open(fonts + "/LiberationSans-Regular.ttf", 14)) return 1;
    const char* const nav[] = {"System", "Bluetooth", "Network", "Personalisation", "Apps", "Accounts",
                               "Time and language", "Gaming", "Accessibility", "Privacy", "Windows Update"};
    cv.fill(0, 0, 260, 800, {235, 235, 235});
    int y = 90;
    for (const char* n : nav) {
        f.draw(cv, 48, y, n, {26, 26, 26});
        y += 36;
    }
    f.set_size(22);
    f.draw(cv, 300, 28, "System > Display settings", BLACK);
    y = 80;
    const Rgb grey{96, 96, 96};
    for (int section = 0; section < 3; ++section) {
        f.set_size(16 + section % 3);
        f.draw(cv, 300, y, capitalised(random_words(rng, 2, 3)), BLACK);
        y += f.line_height() + 6;
        for (int row = 0; row < 4 + section % 2; ++row) {
            cv.fill(290, y - 6, 1240, y + 46, {251, 251, 251});
            f.set_size(14 + row % 2);
            f.draw(cv, 310, y, capitalised(random_words(rng, 2, 4)), BLACK);
            y += f.size + 3 + int(rng() % 2);  // tight leading: the description sits just below
            f.set_size(13);
            f.draw(cv, 310, y, capitalised(random_words(rng, 5, 9)), grey);
            const bool on = rng() % 2;
            cv.fill(1150, y - 12, 1190, y + 8, on ? Rgb{0, 95, 184} : Rgb{200, 200, 200});
            f.draw(cv, 1110, y - 10, on ? "On" : "Off", BLACK);
            y += 40;
        }
        y += 10;
    }
    return cv.save(out) ? 0 : 1;
}

// A file dialog: places in a sidebar beside a list of files in four columns, the sidebar's
// rows offset against the list's so that neighbouring rows overlap in part.
int dialog(const std::string& out, const std::string& fonts, uint32_t seed) {
    std::mt19937 rng(seed);
    Canvas cv{1200, 720, {255, 255, 255}};
    Font f;
    if (!f.open(fonts + "/LiberationSans-Regular.ttf", 13)) return 1;
    cv.fill(0, 0, 1200, 34, {240, 240, 240});
    f.draw(cv, 12, 10, "Open file", BLACK);
    f.draw(cv, 220, 50, "Home > Documents > Projects > Images", BLACK);
    const char* const places[] = {"Search", "Recent", "Home", "Desktop", "Documents", "Downloads", "Music",
                                  "Pictures", "Videos", "Trash", "Network", "Projects", "Backup", "Archive"};
    cv.fill(0, 80, 200, 720, {246, 246, 246});
    int y = 95;
    for (const char* p : places) {
        f.draw(cv, 40, y, p, {40, 40, 40});
        y += 22;
    }
    const int cols[] = {230, 640, 800, 980};
    const char* const heads[] = {"Name", "Size", "Type", "Modified"};
    for (int c = 0; c < 4; ++c) f.draw(cv, cols[c], 84, heads[c], {70, 70, 70});
    const char* const exts[] = {"png", "pdf", "txt", "xcf", "docx", "zip", "csv"};
    const char* const types[] = {"Image", "Document", "Text", "Archive", "Spreadsheet"};
    y = 106;
    for (int row = 0; row < 26; ++row) {
        if (row % 2) cv.fill(210, y - 4, 1200, y + 18, {248, 248, 252});
        std::string name = std::string(pick(rng, WORDS)) + "_" + std::to_string(rng() % 100) + "." + pick(rng, exts);
        // Names with characters other than letters make poor known words; keep plain ones.
        while (name.find_first_of("#%()") != std::string::npos)
            name = std::string("file_") + std::to_string(rng() % 100) + "." + pick(rng, exts);
        f.draw(cv, cols[0], y, name, BLACK);
        const unsigned kb = 1 + rng() % 900;
        f.draw(cv, cols[1], y, std::to_string(kb) + "," + std::to_string(rng() % 10) + " KB", BLACK);
        f.draw(cv, cols[2], y, pick(rng, types), BLACK);
        char date[32];
        std::snprintf(date, sizeof date, "%02u/%02u/20%02u %02u:%02u", 1 + below(rng, 28), 1 + below(rng, 12),
                      10 + below(rng, 15), below(rng, 24), below(rng, 60));
        f.draw(cv, cols[3], y, date, BLACK);
        y += 22;
    }
    return cv.save(out) ? 0 : 1;
}

// A terminal: monospace light text on a dark background, prompts, listings and log lines.
int terminal(const std::string& out, const std::string& fonts, uint32_t seed) {
    std::mt19937 rng(seed);
    Canvas cv{1100, 640, {12, 12, 12}};
    Font f;
    if (!f.open(fonts + "/../dejavu/DejaVuSansMono.ttf", 14)) return 1;
    const Rgb text{204, 204, 204}, green{22, 198, 12}, blue{59, 120, 255};
    const char* const cmds[] = {"ls -la", "git status", "make test", "cat notes.txt", "tail -n 20 server.log"};
    static const char* const MONTHS[] = {"Jan", "Mar", "May", "Jul", "Sep", "Nov"};
    const char* const levels[] = {"INFO", "WARN", "ERROR", "DEBUG"};
    int y = 10;
    const int lh = f.line_height();
    while (y + lh < 630) {
        const std::string prompt = "user@build:~/project$";
        int x = f.draw(cv, 10, y, prompt, green, false);
        const std::string cmd = pick(rng, cmds);
        f.draw(cv, x + f.advance(" "), y, cmd, text, false);
        cv.truth.push_back(prompt + " " + cmd);
        y += lh;
        const int n = 3 + int(rng() % 4);
        for (int i = 0; i < n && y + lh < 630; ++i) {
            std::string line;
            if (rng() % 2) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "-rw-r--r-- 1 user staff %5u %s %02u %02u:%02u ", 100 + below(rng, 90000),
                              pick(rng, MONTHS), 1 + below(rng, 28), below(rng, 24), below(rng, 60));
                line = buf;
                std::string name = std::string(pick(rng, WORDS)) + ".txt";
                const int end = f.draw(cv, 10, y, line, text, false);
                f.draw(cv, end, y, name, blue, false);
                line += name;
            } else {
                char buf[64];
                std::snprintf(buf, sizeof buf, "[%02u:%02u:%02u] %s ", below(rng, 24), below(rng, 60), below(rng, 60),
                              pick(rng, levels));
                line = std::string(buf) + random_words(rng, 3, 8);
                f.draw(cv, 10, y, line, text, false);
            }
            cv.truth.push_back(line);
            y += lh;
        }
    }
    return cv.save(out) ? 0 : 1;
}

// A message box: a title bar, a few lines of text and two buttons, about the size of one
// snip of a dialog (one line: 900 x 220).
int message(const std::string& out, const std::string& fonts, int lines, uint32_t seed) {
    std::mt19937 rng(seed);
    Font f;
    if (!f.open(fonts + "/LiberationSans-Regular.ttf", 16)) return 1;
    const int text_h = lines * f.line_height();
    Canvas cv{900, uint32_t(202 + text_h), {255, 255, 255}};
    cv.fill(0, 0, 900, 36, {243, 243, 243});
    f.set_size(14);
    f.draw(cv, 14, 10, capitalised(random_words(rng, 2, 3)), BLACK);
    f.set_size(16);
    for (int i = 0; i < lines; ++i)
        f.draw(cv, 32, 64 + i * f.line_height(), capitalised(random_line(rng, f, 820)), BLACK);
    const int by = 116 + text_h;
    cv.fill(0, by - 16, 900, int(cv.bmp.height), {240, 240, 240});
    f.set_size(14);
    const char* const buttons[] = {"Save", "Cancel"};
    for (int b = 0; b < 2; ++b) {
        const int x = 620 + b * 136;
        cv.fill(x, by, x + 120, by + 32, {253, 253, 253});
        f.draw(cv, x + (120 - f.advance(buttons[b])) / 2, by + 8, buttons[b], BLACK);
    }
    return cv.save(out) ? 0 : 1;
}

}  // namespace

// The lines drawn on a roomy canvas, then cut to their ink with mx and my pixels to spare.
int tight(int argc, char** argv) {
    Font font;
    if (!font.open(argv[3], std::atoi(argv[4]))) return 1;
    const std::string margins = argv[5];
    const int mx = std::atoi(margins.c_str());
    const int my = margins.find(',') == std::string::npos ? mx : std::atoi(margins.c_str() + margins.find(',') + 1);
    const bool dark = std::string(argv[6]) == "dark";
    const Rgb bg = dark ? Rgb{30, 30, 30} : Rgb{255, 255, 255};
    const Rgb ink = dark ? Rgb{230, 230, 230} : BLACK;
    int width = 0;
    for (int i = 7; i < argc; ++i) width = std::max(width, font.advance(argv[i]));
    const int pad = 2 * font.size + mx + my;
    Canvas cv{uint32_t(width + 2 * pad), uint32_t((argc - 7) * font.line_height() + 2 * pad), bg};
    for (int i = 7; i < argc; ++i) font.draw(cv, pad, pad + (i - 7) * font.line_height(), argv[i], ink);
    int x0 = int(cv.bmp.width), y0 = int(cv.bmp.height), x1 = -1, y1 = -1;
    for (int y = 0; y < int(cv.bmp.height); ++y)
        for (int x = 0; x < int(cv.bmp.width); ++x)
            if (cv.bmp.pixels[(size_t(y) * cv.bmp.width + x) * 4] != (dark ? bg.b : 255)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return 1;
    x0 -= mx, x1 += mx + 1, y0 -= my, y1 += my + 1;
    Canvas out{uint32_t(x1 - x0), uint32_t(y1 - y0), bg};
    for (int y = y0; y < y1; ++y)
        std::copy_n(&cv.bmp.pixels[(size_t(y) * cv.bmp.width + x0) * 4], size_t(x1 - x0) * 4,
                    &out.bmp.pixels[size_t(y - y0) * out.bmp.width * 4]);
    out.truth = cv.truth;
    return out.save(argv[2]) ? 0 : 1;
}

// Lines cut out as a user snips them, one image a job: JOBS holds one job a line, fields
// parted by a tab (the same jobs as the GDI line renderer's, with a font file for the face):
//   NAME  FONT.ttf[|ITALIC.ttf]  EM_PX  smooth|plain|subpixel  light|dark|blue  MX  MY  GAP  TEXT [TEXT ...]
// Each TEXT is one line, at the font's line pitch (GAP "pitch") or with GAP blank rows
// between the ink of one line and the next; "plain" draws one bit a pixel, "subpixel" a
// coverage per colour channel (an RGB-striped LCD). "blue" is link blue on white.
namespace {

struct InkRows {
    int x0, y0, x1, y1;  // inclusive; x1 < 0 when there is no ink
};
InkRows ink_of(const Canvas& cv, Rgb bg) {
    InkRows r{int(cv.bmp.width), int(cv.bmp.height), -1, -1};
    for (int y = 0; y < int(cv.bmp.height); ++y)
        for (int x = 0; x < int(cv.bmp.width); ++x) {
            const uint8_t* p = &cv.bmp.pixels[(size_t(y) * cv.bmp.width + x) * 4];
            if (p[0] != bg.b || p[1] != bg.g || p[2] != bg.r)
                r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
        }
    return r;
}

}  // namespace

int jobs(const std::string& path, const std::string& outdir) {
    std::ifstream in(path);
    int failed = 0;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (f.size() < 9) continue;
        Font font;
        if (!font.open(f[1], std::atoi(f[2].c_str()))) {
            ++failed;
            continue;
        }
        font.plain = f[3] == "plain";
        if (f[3] == "subpixel" && !font.use_lcd())
            std::fprintf(stderr, "%s: no LCD filter in this FreeType; its own LCD rendering draws it\n",
                         f[0].c_str());
        const bool dark = f[4] == "dark";
        const Rgb bg = dark ? Rgb{30, 30, 30} : Rgb{255, 255, 255};
        const Rgb ink = dark ? Rgb{204, 204, 204} : f[4] == "blue" ? Rgb{0, 102, 204} : BLACK;
        const int mx = std::atoi(f[5].c_str()), my = std::atoi(f[6].c_str());
        const bool at_pitch = f[7] == "pitch";
        const int gap = std::atoi(f[7].c_str());
        const std::vector<std::string> texts(f.begin() + 8, f.end());
        int width = 0;
        for (const std::string& t : texts) width = std::max(width, font.advance(t));
        const int pad = 2 * font.size + mx + my + std::max(0, gap);
        std::vector<int> rows;
        int height = 0;
        if (at_pitch) {
            for (size_t i = 0; i < texts.size(); ++i) rows.push_back(pad + int(i) * font.line_height());
            height = int(texts.size()) * font.line_height() + 2 * pad;
        } else {
            // Each line alone first, for where its ink starts and ends in its line box.
            int y = pad, last_bottom = 0;
            for (size_t i = 0; i < texts.size(); ++i) {
                Canvas alone{uint32_t(width + 2 * pad), uint32_t(font.line_height() + 2 * pad), bg};
                font.draw(alone, pad, pad, texts[i], ink, false);
                const InkRows r = ink_of(alone, bg);
                const int top = r.x1 < 0 ? 0 : r.y0 - pad, bottom = r.x1 < 0 ? font.line_height() - 1 : r.y1 - pad;
                if (i > 0) y = last_bottom + 1 + gap - top;
                rows.push_back(y);
                last_bottom = y + bottom;
            }
            height = last_bottom + 1 + pad;
        }
        Canvas cv{uint32_t(width + 2 * pad), uint32_t(height), bg};
        for (size_t i = 0; i < texts.size(); ++i) font.draw(cv, pad, rows[i], texts[i], ink);
        const InkRows r = ink_of(cv, bg);
        if (r.x1 < 0) {
            ++failed;
            continue;
        }
        const int x0 = std::max(0, r.x0 - mx), y0 = std::max(0, r.y0 - my);
        const int x1 = std::min(int(cv.bmp.width), r.x1 + mx + 1), y1 = std::min(int(cv.bmp.height), r.y1 + my + 1);
        Canvas out{uint32_t(x1 - x0), uint32_t(y1 - y0), bg};
        for (int y = y0; y < y1; ++y)
            std::copy_n(&cv.bmp.pixels[(size_t(y) * cv.bmp.width + x0) * 4], size_t(x1 - x0) * 4,
                        &out.bmp.pixels[size_t(y - y0) * out.bmp.width * 4]);
        out.truth = cv.truth;
        if (!out.save(outdir + "/" + f[0] + ".png")) ++failed;
    }
    return failed ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "jobs") return jobs(argv[2], argv[3]);
    if (argc >= 8 && std::string(argv[1]) == "tight") return tight(argc, argv);
    if (argc >= 6 && std::string(argv[1]) == "line") {
        Font font;
        if (!font.open(argv[3], std::atoi(argv[4]))) return 1;
        int width = 0;
        for (int i = 5; i < argc; ++i) width = std::max(width, font.advance(argv[i]));
        const int margin = font.size;
        const int lines = argc - 5;
        Canvas cv{uint32_t(width + 2 * margin), uint32_t(lines * font.line_height() + 2 * margin)};
        for (int i = 0; i < lines; ++i) font.draw(cv, margin, margin + i * font.line_height(), argv[5 + i], BLACK);
        return cv.save(argv[2]) ? 0 : 1;
    }
    if (argc >= 9 && std::string(argv[1]) == "page") return page(argc, argv);
    if (argc >= 6 && std::string(argv[1]) == "message")
        return message(argv[2], argv[3], std::max(1, std::atoi(argv[4])), uint32_t(std::atoi(argv[5])));
    if (argc >= 5) {
        const std::string kind = argv[1];
        const uint32_t seed = uint32_t(std::atoi(argv[4]));
        if (kind == "settings") return settings(argv[2], argv[3], seed);
        if (kind == "dialog") return dialog(argv[2], argv[3], seed);
        if (kind == "terminal") return terminal(argv[2], argv[3], seed);
    }
    std::fprintf(stderr, "usage: see the comment at the top of ocr_textgen.cpp\n");
    return 2;
}
