// The editor's drawing routines over GDI+ and GDI: anti-aliased graphics,
// path fills and strokes, rounded rectangles, gradients, soft shadows, text
// turned into outlines, SVG path icons, chrome text and back buffers. Each
// routine makes the GDI+ objects it needs and frees them before it returns.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "geometry.hpp"
#include "base/gfx.hpp"
#include "base/gfx_icons.hpp"
#include "base/gfx_path.hpp"
#include "base/handles_win.hpp"

namespace zorvek {

using GraphicsPtr = std::unique_ptr<Gdiplus::Graphics>;
using PathPtr = std::unique_ptr<Gdiplus::GraphicsPath>;

// A graphics object on the DC with 8x8 anti-aliasing, half-pixel offsets and
// high-quality compositing; null when GDI+ cannot make one.
GraphicsPtr create_graphics(HDC dc);

// A GDI+ path holding the figures of a vector path (each Move starts a figure).
PathPtr make_path(const VectorPath& path);
void append_path(Gdiplus::GraphicsPath& target, const VectorPath& path);

void fill_path(Gdiplus::Graphics& g, const Gdiplus::GraphicsPath& path, std::uint32_t argb);
void stroke_path(Gdiplus::Graphics& g, const Gdiplus::GraphicsPath& path, const PenStyle& pen);
void fill_path(Gdiplus::Graphics& g, const VectorPath& path, std::uint32_t argb);
void stroke_path(Gdiplus::Graphics& g, const VectorPath& path, const PenStyle& pen);
void stroke_line(Gdiplus::Graphics& g, float x1, float y1, float x2, float y2, const PenStyle& pen);
void fill_ellipse(Gdiplus::Graphics& g, float cx, float cy, float rx, float ry, std::uint32_t argb);
// A circle's outline with a round pen.
void stroke_circle(Gdiplus::Graphics& g, float cx, float cy, float r, const PenStyle& pen);
void fill_rounded_rect(Gdiplus::Graphics& g, float x, float y, float width, float height, float radius,
                       std::uint32_t argb);
// The 1 px border of a rounded panel (x, y, w, h): inset half a pixel, round caps and joins.
void stroke_panel_border(Gdiplus::Graphics& g, float x, float y, float width, float height, float radius,
                         std::uint32_t argb);
void fill_path_gradient(Gdiplus::Graphics& g, const Gdiplus::GraphicsPath& path, FPoint start, FPoint end,
                        const std::vector<GradientStop>& stops);
void draw_soft_shadow(Gdiplus::Graphics& g, float x, float y, float width, float height, float radius,
                      float y_offset, float blur, std::uint8_t alpha);

// An icon of the icon table centred on (cx, cy), `size` pixels square:
// flagged sub-paths are filled when `filled`, every sub-path is stroked.
void draw_svg_path_icon(Gdiplus::Graphics& g, IconId icon, float cx, float cy, float size, std::uint32_t argb,
                        bool filled, float stroke_width);

// A font family, its string format and a measuring surface for one face and
// style. `present` is false when no family at all could be made.
class TextContext {
public:
    TextContext() = default;
    ~TextContext();
    TextContext(TextContext&&) noexcept;
    TextContext& operator=(TextContext&&) noexcept;
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    bool present() const { return family_ != nullptr; }
    // Line spacing over em height of the family's style (1.33 when unknown).
    float line_ratio() const { return line_ratio_; }
    // Whether the family is the face asked for (not a fallback).
    bool is_requested_face() const { return requested_face_; }

    friend TextContext create_text_context(std::string_view face, std::int32_t style);
    friend float measure_text(const TextContext& ctx, std::string_view text, float line_height);
    friend PathPtr text_path(const TextContext& ctx, std::string_view text, float line_height, float x, float y);

private:
    void release();
    Gdiplus::FontFamily* family_ = nullptr;
    Gdiplus::StringFormat* format_ = nullptr;
    HDC dc_ = nullptr;
    Gdiplus::Graphics* graphics_ = nullptr;
    std::int32_t style_ = 0;
    float line_ratio_ = 1.33f;
    bool requested_face_ = false;
};

// The face, else "Segoe UI", else the system's generic sans-serif family, so
// that text always has a face to be drawn with.
TextContext create_text_context(std::string_view face, std::int32_t style);
// Width in pixels of one line at a line height; 0 for an empty text, the
// half-line-height estimate when no font can be made.
float measure_text(const TextContext& ctx, std::string_view text, float line_height);
// The outlines of the text's lines (split at "\n"), the first line's top-left
// at (x, y); null when the context has no family.
PathPtr text_path(const TextContext& ctx, std::string_view text, float line_height, float x, float y);

// A GDI font of the face at a character height, or "Segoe UI" when the system
// would substitute another face.
HFONT create_font_with_fallback(std::int32_t height, std::int32_t weight, std::string_view face);

// The four chrome fonts of a ChromeMetrics (title, labels, secondary, small emphasised).
class ChromeFonts {
public:
    explicit ChromeFonts(const std::array<TextStyleSpec, 4>& specs);
    HFONT get(std::size_t index) const { return fonts_[index < 4 ? index : 0].get(); }
    bool matches(const std::array<TextStyleSpec, 4>& specs) const;

private:
    std::array<TextStyleSpec, 4> specs_;
    std::array<UniqueGdi<HFONT>, 4> fonts_;
};

// DrawTextW in a chrome font with a transparent background; `rgb` is 0x00RRGGBB.
void draw_text_rgb(HDC dc, std::string_view text, const IRect& rect, HFONT font, std::uint32_t rgb, UINT format);
std::int32_t text_width(HDC dc, std::string_view text, HFONT font);

// A memory DC with a compatible bitmap selected, freed (bitmap restored
// first) when it goes.
class BackBuffer {
public:
    BackBuffer() = default;
    BackBuffer(BackBuffer&&) noexcept;
    BackBuffer& operator=(BackBuffer&&) noexcept;
    ~BackBuffer();
    HDC dc() const { return dc_.get(); }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    friend std::optional<BackBuffer> create_back_buffer(HDC compatible, std::int32_t width, std::int32_t height);

private:
    void release();
    UniqueMemoryDc dc_;
    UniqueGdi<HBITMAP> bitmap_;
    HGDIOBJ previous_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// None when a side is not positive or the DC or bitmap cannot be made.
std::optional<BackBuffer> create_back_buffer(HDC compatible, std::int32_t width, std::int32_t height);

inline RECT to_rect(const IRect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace zorvek
