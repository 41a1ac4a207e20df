// Draws lines of text with GDI as a Windows program draws them (ExtTextOutW into a DIB) and
// cuts each out as a user snips it: the OCR benchmark's and fixtures' GDI-drawn lines.
//
//   gdi_lines JOBS OUTDIR
// JOBS holds one job a line, fields parted by a tab:
//   NAME  FACE  EM_PX  smooth|plain  light|dark  MX  MY  GAP  TEXT [TEXT ...]
// Each TEXT is one line, drawn below the one before at the font's line pitch (GAP "pitch",
// as an edit control sets them) or with GAP blank rows between the two lines' ink; the ink
// of them all is cut out with MX and MY pixels to spare and written to OUTDIR/NAME.png, the
// texts to OUTDIR/NAME.txt. "plain" is
// NONANTIALIASED_QUALITY (what GDI draws with font smoothing off), "smooth"
// ANTIALIASED_QUALITY. Text between « and » is drawn in the face's italic (as GDI gives
// it: the italic file of the family, or the upright outlines leaned); the marks are not
// drawn and not written to NAME.txt.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/dib_win.hpp"
#include "base/handles_win.hpp"
#include "base/text_win.hpp"
#include "image_files.hpp"
#include "italic_marks.hpp"

using namespace zorvek;

namespace {

std::vector<std::string> split_tabs(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = s.find('\t', start);
        out.push_back(s.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// A memory DC drawing into a top-down BGRA DIB section of its own.
struct Dib {
    UniqueMemoryDc dc;
    UniqueGdi<HBITMAP> bitmap;
    std::optional<SelectedObject> selected;
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    Dib(int w, int h) : dc(CreateCompatibleDC(nullptr)), width(w), height(h) {
        const BITMAPINFO info = top_down_dib_info(w, h);
        void* p = nullptr;
        bitmap.reset(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &p, nullptr, 0));
        if (!dc || !bitmap) return;
        bits = static_cast<uint8_t*>(p);
        selected.emplace(dc.get(), bitmap.get());
    }
};

struct Job {
    std::wstring face;
    int em = 0;
    bool smooth = false;
    COLORREF bg = 0, ink = 0;
};

// A line's runs of upright and italic text (italic_marks.hpp).
using Run = bench::MarkedRun<std::wstring>;
std::vector<Run> runs_of(const std::wstring& line) { return bench::marked_runs(line); }

// The upright and italic fonts of a job.
struct Fonts {
    HFONT upright = nullptr, italic = nullptr;
    HFONT of(const Run& run) const { return run.italic ? italic : upright; }
};

// A line's width, run after run.
int line_width(HDC dc, const Fonts& fonts, const std::wstring& line) {
    int w = 0;
    for (const Run& run : runs_of(line)) {
        const SelectedObject with_font(dc, fonts.of(run));
        SIZE s{};
        GetTextExtentPoint32W(dc, run.text.c_str(), int(run.text.size()), &s);
        w += int(s.cx);
    }
    return w;
}

// The texts drawn at their rows (the tops of their line boxes) on a canvas of w x h.
std::unique_ptr<Dib> draw(const Job& job, const Fonts& fonts, int w, int h, int x,
                          const std::vector<std::wstring>& texts, const std::vector<int>& rows) {
    auto dib = std::make_unique<Dib>(w, h);
    if (!dib->bits) return nullptr;
    const HDC dc = dib->dc.get();
    RECT all{0, 0, w, h};
    const UniqueGdi<HBRUSH> brush(CreateSolidBrush(job.bg));
    FillRect(dc, &all, brush.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, job.ink);
    for (size_t i = 0; i < texts.size(); ++i) {
        int pen = x;
        for (const Run& run : runs_of(texts[i])) {
            const SelectedObject with_font(dc, fonts.of(run));
            ExtTextOutW(dc, pen, rows[i], 0, nullptr, run.text.c_str(), UINT(run.text.size()), nullptr);
            SIZE s{};
            GetTextExtentPoint32W(dc, run.text.c_str(), int(run.text.size()), &s);
            pen += int(s.cx);
        }
    }
    GdiFlush();
    return dib;
}

// The rectangle of pixels unlike the background; right and bottom inclusive, x1 < 0 when none.
struct Ink {
    int x0, y0, x1, y1;
};
Ink ink_of(const Dib& dib, COLORREF bg) {
    const uint8_t bgb = GetBValue(bg), bgg = GetGValue(bg), bgr = GetRValue(bg);
    Ink r{dib.width, dib.height, -1, -1};
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x) {
            const uint8_t* p = dib.bits + (size_t(y) * dib.width + x) * 4;
            if (p[0] != bgb || p[1] != bgg || p[2] != bgr)
                r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
        }
    return r;
}

bool draw_job(const std::vector<std::string>& f, const std::string& outdir) {
    const std::string& name = f[0];
    Job job;
    job.face = widen_lossy(f[1]);
    job.em = std::atoi(f[2].c_str());
    job.smooth = f[3] == "smooth";
    const bool dark = f[4] == "dark";
    job.bg = dark ? RGB(30, 30, 30) : RGB(255, 255, 255);
    job.ink = dark ? RGB(204, 204, 204) : RGB(0, 0, 0);
    const int mx = std::atoi(f[5].c_str()), my = std::atoi(f[6].c_str());
    const bool at_pitch = f[7] == "pitch";
    const int gap = std::atoi(f[7].c_str());
    std::vector<std::wstring> texts;
    std::vector<std::string> utf8(f.begin() + 8, f.end());
    for (const std::string& t : utf8) texts.push_back(widen_lossy(t));

    const auto create = [&](BOOL italic) {
        return CreateFontW(-job.em, 0, 0, 0, FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, job.smooth ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY,
                           DEFAULT_PITCH, job.face.c_str());
    };
    const UniqueGdi<HFONT> owned_font(create(FALSE));
    const UniqueGdi<HFONT> owned_italic(create(TRUE));
    const Fonts font{owned_font.get(), owned_italic.get()};
    if (!font.upright || !font.italic) return false;
    int widest = 0, pitch = 0;
    {
        const UniqueMemoryDc probe(CreateCompatibleDC(nullptr));
        const SelectedObject with_font(probe.get(), font.upright);
        TEXTMETRICW tm{};
        GetTextMetricsW(probe.get(), &tm);
        pitch = tm.tmHeight;
        for (const std::wstring& w : texts) widest = std::max(widest, line_width(probe.get(), font, w));
    }
    const int pad = 2 * job.em + mx + my + std::max(0, gap);
    const int width = widest + 2 * pad;
    std::vector<int> rows;
    int height = 0;
    if (at_pitch) {
        for (size_t i = 0; i < texts.size(); ++i) rows.push_back(pad + int(i) * pitch);
        height = int(texts.size()) * pitch + 2 * pad;
    } else {
        // Each line alone first, for where its ink starts and ends in its line box.
        int y = pad, last_bottom = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            const auto alone = draw(job, font, width, pitch + 2 * pad, pad, {texts[i]}, {pad});
            if (!alone) break;
            const Ink ink = ink_of(*alone, job.bg);
            const int top = ink.x1 < 0 ? 0 : ink.y0 - pad, bottom = ink.x1 < 0 ? pitch - 1 : ink.y1 - pad;
            if (i > 0) y = last_bottom + 1 + gap - top;
            rows.push_back(y);
            last_bottom = y + bottom;
        }
        height = last_bottom + 1 + pad;
    }
    const auto dib = rows.size() == texts.size() ? draw(job, font, width, height, pad, texts, rows) : nullptr;
    if (!dib) return false;

    const Ink ink = ink_of(*dib, job.bg);
    if (ink.x1 < 0) return false;
    const int x0 = std::max(0, ink.x0 - mx), y0 = std::max(0, ink.y0 - my);
    const int x1 = std::min(dib->width, ink.x1 + mx + 1), y1 = std::min(dib->height, ink.y1 + my + 1);
    Bitmap out;
    out.width = uint32_t(x1 - x0);
    out.height = uint32_t(y1 - y0);
    out.pixels.resize(size_t(out.width) * out.height * 4);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = dib->bits + (size_t(y) * dib->width + x) * 4;
            uint8_t* q = &out.pixels[(size_t(y - y0) * out.width + (x - x0)) * 4];
            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
        }
    std::ofstream txt(outdir + "/" + name + ".txt", std::ios::binary);
    for (const std::string& t : utf8) txt << bench::without_marks(t) << "\n";
    return write_png_file(outdir + "/" + name + ".png", out) && bool(txt);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gdi_lines JOBS OUTDIR\n");
        return 2;
    }
    std::ifstream jobs(argv[1], std::ios::binary);
    if (!jobs) return 2;
    int failed = 0;
    for (std::string line; std::getline(jobs, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> f = split_tabs(line);
        if (f.size() < 9 || !draw_job(f, argv[2])) {
            std::fprintf(stderr, "cannot draw: %s\n", line.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
