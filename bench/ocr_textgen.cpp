// Renders text into PNG files with FreeType: the OCR test fixtures and the
// benchmark's screenshot-like pages.
//
//   ocr_textgen line OUT.png FONT.ttf SIZE_PX "text" ["text" ...]   one line per argument
//   ocr_textgen page OUT.png WIDTH HEIGHT FONT.ttf SIZE_PX[,SIZE_PX] FILL SEED
//       FILL 0..100: share of the page rows that carry text
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image_files.hpp"

using namespace zorvek;

namespace {

struct Canvas {
    Bitmap bmp;
    Canvas(uint32_t w, uint32_t h) {
        bmp.width = w;
        bmp.height = h;
        bmp.pixels.assign(size_t(w) * h * 4, 255);
    }
    void blend(int x, int y, uint8_t cover, uint8_t ink) {
        if (x < 0 || y < 0 || uint32_t(x) >= bmp.width || uint32_t(y) >= bmp.height) return;
        uint8_t* p = &bmp.pixels[(size_t(y) * bmp.width + x) * 4];
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * (255 - cover) + ink * cover) / 255);
    }
};

struct Font {
    FT_Library lib{};
    FT_Face face{};
    int size = 0;
    ~Font() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    bool open(const char* path, int px) {
        if (FT_Init_FreeType(&lib) || FT_New_Face(lib, path, 0, &face)) return false;
        return set_size(px);
    }
    bool set_size(int px) {
        size = px;
        return FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) == 0;
    }
    int ascender() const { return int(face->size->metrics.ascender >> 6); }
    int line_height() const { return int(face->size->metrics.height >> 6); }
    int advance(const std::string& text) {
        int x = 0;
        for (unsigned char c : text)
            if (!FT_Load_Char(face, c, FT_LOAD_DEFAULT)) x += int(face->glyph->advance.x >> 6);
        return x;
    }
    void draw(Canvas& cv, int x, int baseline, const std::string& text, uint8_t ink) {
        for (unsigned char c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER)) continue;
            const FT_Bitmap& g = face->glyph->bitmap;
            for (unsigned r = 0; r < g.rows; ++r)
                for (unsigned k = 0; k < g.width; ++k)
                    cv.blend(x + face->glyph->bitmap_left + int(k), baseline - face->glyph->bitmap_top + int(r),
                             g.buffer[r * g.pitch + k], ink);
            x += int(face->glyph->advance.x >> 6);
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

std::string random_line(std::mt19937& rng, Font& font, int max_width) {
    std::string line;
    std::uniform_int_distribution<size_t> pick(0, std::size(WORDS) - 1);
    for (;;) {
        std::string next = line.empty() ? WORDS[pick(rng)] : line + " " + WORDS[pick(rng)];
        if (font.advance(next) > max_width) return line;
        line = next;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::string(argv[1]) == "line") {
        Font font;
        if (!font.open(argv[3], std::atoi(argv[4]))) return 1;
        int width = 0;
        for (int i = 5; i < argc; ++i) width = std::max(width, font.advance(argv[i]));
        const int margin = font.size;
        const int lines = argc - 5;
        Canvas cv{uint32_t(width + 2 * margin), uint32_t(lines * font.line_height() + 2 * margin)};
        for (int i = 0; i < lines; ++i)
            font.draw(cv, margin, margin + i * font.line_height() + font.ascender(), argv[5 + i], 0);
        return write_png_file(argv[2], cv.bmp) ? 0 : 1;
    }
    if (argc >= 9 && std::string(argv[1]) == "page") {
        const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
        std::vector<int> sizes;
        for (std::string s = argv[6]; !s.empty();) {
            size_t comma = s.find(',');
            sizes.push_back(std::atoi(s.substr(0, comma).c_str()));
            s = comma == std::string::npos ? "" : s.substr(comma + 1);
        }
        const int fill = std::atoi(argv[7]);
        std::mt19937 rng(uint32_t(std::atoi(argv[8])));
        Font font;
        if (!font.open(argv[5], sizes[0])) return 1;
        Canvas cv{uint32_t(w), uint32_t(h)};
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
                    if (write) font.draw(cv, x0, y + font.ascender(), random_line(rng, font, x1 - x0), 0);
                    y += font.line_height();
                }
                y += font.line_height();
            }
        }
        return write_png_file(argv[2], cv.bmp) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: see the comment at the top of ocr_textgen.cpp\n");
    return 2;
}
