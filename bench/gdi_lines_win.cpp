// Draws lines of text with GDI as a Windows program draws them (ExtTextOutW into a DIB) and
// cuts each out as a user snips it: the OCR benchmark's and fixtures' GDI-drawn lines.
//
//   gdi_lines JOBS OUTDIR
// JOBS holds one job a line, fields parted by a tab:
//   NAME  FACE  EM_PX  smooth|plain  light|dark  MX  MY  TEXT [TEXT ...]
// Each TEXT is one line, drawn at the font's line pitch below the one before (as an edit
// control sets them); the ink of them all is cut out with MX and MY pixels to spare and
// written to OUTDIR/NAME.png, the texts to OUTDIR/NAME.txt. "plain" is
// NONANTIALIASED_QUALITY (what GDI draws with font smoothing off), "smooth"
// ANTIALIASED_QUALITY.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/text_win.hpp"
#include "image_files.hpp"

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

struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    Dib(int w, int h) : width(w), height(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        if (dc && bitmap) old = SelectObject(dc, bitmap);
    }
    ~Dib() {
        if (old) SelectObject(dc, old);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
};

bool draw_job(const std::vector<std::string>& f, const std::string& outdir) {
    const std::string& name = f[0];
    const std::wstring face = widen_lossy(f[1]);
    const int em = std::atoi(f[2].c_str());
    const bool smooth = f[3] == "smooth";
    const bool dark = f[4] == "dark";
    const int mx = std::atoi(f[5].c_str()), my = std::atoi(f[6].c_str());
    const std::vector<std::string> texts(f.begin() + 7, f.end());
    const COLORREF bg = dark ? RGB(30, 30, 30) : RGB(255, 255, 255);
    const COLORREF ink = dark ? RGB(204, 204, 204) : RGB(0, 0, 0);

    HFONT font = CreateFontW(-em, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, smooth ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY,
                             DEFAULT_PITCH, face.c_str());
    if (!font) return false;
    int widest = 0, pitch = 0;
    {
        Dib probe(1, 1);
        const HGDIOBJ was = SelectObject(probe.dc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(probe.dc, &tm);
        pitch = tm.tmHeight;
        for (const std::string& t : texts) {
            const std::wstring w = widen_lossy(t);
            SIZE s{};
            GetTextExtentPoint32W(probe.dc, w.c_str(), int(w.size()), &s);
            widest = std::max(widest, int(s.cx));
        }
        SelectObject(probe.dc, was);
    }
    const int pad = 2 * em + mx + my;
    Dib dib(widest + 2 * pad, int(texts.size()) * pitch + 2 * pad);
    if (!dib.bits) {
        DeleteObject(font);
        return false;
    }
    const HGDIOBJ was = SelectObject(dib.dc, font);
    RECT all{0, 0, dib.width, dib.height};
    HBRUSH brush = CreateSolidBrush(bg);
    FillRect(dib.dc, &all, brush);
    DeleteObject(brush);
    SetBkMode(dib.dc, TRANSPARENT);
    SetTextColor(dib.dc, ink);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::wstring w = widen_lossy(texts[i]);
        ExtTextOutW(dib.dc, pad, pad + int(i) * pitch, 0, nullptr, w.c_str(), UINT(w.size()), nullptr);
    }
    GdiFlush();
    SelectObject(dib.dc, was);
    DeleteObject(font);

    const uint8_t bgb = GetBValue(bg), bgg = GetGValue(bg), bgr = GetRValue(bg);
    int x0 = dib.width, y0 = dib.height, x1 = -1, y1 = -1;
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x) {
            const uint8_t* p = dib.bits + (size_t(y) * dib.width + x) * 4;
            if (p[0] != bgb || p[1] != bgg || p[2] != bgr) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    if (x1 < 0) return false;
    x0 = std::max(0, x0 - mx), y0 = std::max(0, y0 - my);
    x1 = std::min(dib.width, x1 + mx + 1), y1 = std::min(dib.height, y1 + my + 1);
    Bitmap out;
    out.width = uint32_t(x1 - x0);
    out.height = uint32_t(y1 - y0);
    out.pixels.resize(size_t(out.width) * out.height * 4);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = dib.bits + (size_t(y) * dib.width + x) * 4;
            uint8_t* q = &out.pixels[(size_t(y - y0) * out.width + (x - x0)) * 4];
            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
        }
    std::ofstream txt(outdir + "/" + name + ".txt", std::ios::binary);
    for (const std::string& t : texts) txt << t << "\n";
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
        if (f.size() < 8 || !draw_job(f, argv[2])) {
            std::fprintf(stderr, "cannot draw: %s\n", line.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
