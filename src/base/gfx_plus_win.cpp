// GDI+ and GDI drawing routines of the editor; the geometry they follow comes
// from gfx_path and gfx_icons.
#include "base/gfx_plus_win.hpp"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>

#include "editor/chrome/chrome_layout.hpp"
#include "base/text_win.hpp"

namespace zorvek {

namespace {

Gdiplus::Color argb_color(std::uint32_t argb) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)); }

// A pen set up as PenStyle says: caps flat or round, joins mitred or round,
// and the dash pattern when there is one.
void configure_pen(Gdiplus::Pen& pen, const PenStyle& style) {
    // Both flags count as set for any non-zero value.
    const Gdiplus::LineCap cap = style.flat_caps ? Gdiplus::LineCapFlat : Gdiplus::LineCapRound;
    pen.SetLineCap(cap, cap, style.flat_caps ? Gdiplus::DashCapFlat : Gdiplus::DashCapRound);
    pen.SetLineJoin(style.miter_join ? Gdiplus::LineJoinMiter : Gdiplus::LineJoinRound);
    if (style.dash) {
        // GDI+ multiplies these lengths by the pen width, so a dash of 3 on a 2 pixel pen is drawn
        // 6 pixels long.
        const Gdiplus::REAL pattern[2] = {style.dash->first, style.dash->second};
        pen.SetDashPattern(pattern, 2);
    }
}

std::wstring wide(std::string_view utf8) { return widen_lossy(utf8); }

}  // namespace

// Returns null both for a null DC and when GDI+ cannot build the object, so callers have one
// failure to test for.
GraphicsPtr create_graphics(HDC dc) {
    if (!dc) return nullptr;
    auto g = std::make_unique<Gdiplus::Graphics>(dc);
    if (g->GetLastStatus() != Gdiplus::Ok) return nullptr;
    g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias8x8);
    // Puts whole coordinates on pixel edges instead of pixel centres. Outlines meant to fill
    // exactly one pixel row therefore have to lie at .5, as in stroke_panel_border.
    g->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g->SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
    return g;
}

// Adds to whatever the target already holds. GDI+ wants the start point of every segment while a
// PathOp stores only where it goes, so the current point is carried from step to step.
void append_path(Gdiplus::GraphicsPath& target, const VectorPath& path) {
    FPoint current{}, start{};
    for (const PathOp& op : path) {
        switch (op.kind) {
            case PathOpKind::Move:
                // Without this, GDI+ would join the next segment to the end of the previous open
                // figure with a straight line.
                target.StartFigure();
                current = start = op.pts[0];
                break;
            case PathOpKind::Line:
                target.AddLine(current.x, current.y, op.pts[0].x, op.pts[0].y);
                current = op.pts[0];
                break;
            case PathOpKind::Cubic:
                target.AddBezier(current.x, current.y, op.pts[0].x, op.pts[0].y, op.pts[1].x, op.pts[1].y,
                                 op.pts[2].x, op.pts[2].y);
                current = op.pts[2];
                break;
            case PathOpKind::Close:
                target.CloseFigure();
                // The pen is back at the figure's start after a close, so a Line that follows
                // without a Move begins there.
                current = start;
                break;
        }
    }
}

PathPtr make_path(const VectorPath& path) {
    // The default fill mode is alternate, so a figure lying inside another one in the same path is
    // left as a hole when filled.
    auto p = std::make_unique<Gdiplus::GraphicsPath>();
    append_path(*p, path);
    return p;
}

void fill_path(Gdiplus::Graphics& g, const Gdiplus::GraphicsPath& path, std::uint32_t argb) {
    Gdiplus::SolidBrush brush(argb_color(argb));
    g.FillPath(&brush, &path);
}

void stroke_path(Gdiplus::Graphics& g, const Gdiplus::GraphicsPath& path, const PenStyle& style) {
    Gdiplus::Pen pen(argb_color(style.color), effective_pen_width(style.width));
    configure_pen(pen, style);
    g.DrawPath(&pen, &path);
}

// The temporary path lives until the whole call has finished, so passing a reference to it is
// valid.
void fill_path(Gdiplus::Graphics& g, const VectorPath& path, std::uint32_t argb) { fill_path(g, *make_path(path), argb); }

void stroke_path(Gdiplus::Graphics& g, const VectorPath& path, const PenStyle& pen) {
    stroke_path(g, *make_path(path), pen);
}

void stroke_line(Gdiplus::Graphics& g, float x1, float y1, float x2, float y2, const PenStyle& pen) {
    Gdiplus::GraphicsPath path;
    path.AddLine(x1, y1, x2, y2);
    stroke_path(g, path, pen);
}

void fill_ellipse(Gdiplus::Graphics& g, float cx, float cy, float rx, float ry, std::uint32_t argb) {
    Gdiplus::SolidBrush brush(argb_color(argb));
    // GDI+ takes the bounding box, not centre and radii: cx 10 with rx 4 becomes x 6 and width 8.
    g.FillEllipse(&brush, cx - rx, cy - ry, 2 * rx, 2 * ry);
}

void stroke_circle(Gdiplus::Graphics& g, float cx, float cy, float r, const PenStyle& style) {
    Gdiplus::GraphicsPath path;
    path.AddEllipse(cx - r, cy - r, 2 * r, 2 * r);
    stroke_path(g, path, style);
}

void fill_rounded_rect(Gdiplus::Graphics& g, float x, float y, float width, float height, float radius,
                       std::uint32_t argb) {
    fill_path(g, rounded_rect_path(x, y, width, height, radius), argb);
}

void stroke_panel_border(Gdiplus::Graphics& g, float x, float y, float width, float height, float radius,
                         std::uint32_t argb) {
    // A stroke straddles its outline, so the outline moves in by half the 1 pixel pen. With x 10
    // and width 100 it runs from 10.5 to 109.5 and the border covers 10 to 11 and 109 to 110,
    // inside the panel. The radius shrinks by the same half pixel to keep the corners concentric.
    stroke_path(g, rounded_rect_path(x + 0.5f, y + 0.5f, width - 1, height - 1, std::max(radius - 0.5f, 0.0f)),
                PenStyle::round(argb, 1));
}

void fill_path_gradient(Gdiplus::Graphics& g, const Gdiplus::GraphicsPath& path, FPoint start, FPoint end,
                        const std::vector<GradientStop>& stops) {
    std::optional<GradientPlan> plan = gradient_plan(start, end, stops);
    // Fewer than two stops leave the target untouched.
    if (!plan) return;
    if (plan->line_start == plan->line_end) {
        // GDI+ refuses a brush line without length: run it across, one pixel each way.
        plan->line_start.x -= 1;
        plan->line_end.x += 1;
    }
    Gdiplus::LinearGradientBrush brush(Gdiplus::PointF(plan->line_start.x, plan->line_start.y),
                                       Gdiplus::PointF(plan->line_end.x, plan->line_end.y),
                                       argb_color(plan->start_color), argb_color(plan->end_color));
    // Beyond the ends of the line the brush repeats mirrored, so pixels just outside keep the
    // nearby end colour instead of jumping to the opposite one.
    brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    std::vector<Gdiplus::Color> colors;
    std::vector<Gdiplus::REAL> positions;
    for (const GradientStop& stop : plan->blend) {
        colors.push_back(argb_color(stop.color));
        positions.push_back(stop.position);
    }
    // Replaces the two constructor colours with the full blend. Both arrays must have the same
    // length, with positions running from 0 to 1, which gradient_plan provides.
    brush.SetInterpolationColors(colors.data(), positions.data(), static_cast<INT>(colors.size()));
    g.FillPath(&brush, &path);
}

void draw_soft_shadow(Gdiplus::Graphics& g, float x, float y, float width, float height, float radius,
                      float y_offset, float blur, std::uint8_t alpha) {
    // The layers overlap, so their alphas build up towards the middle and the shadow fades
    // outwards, where fewer of them cover a pixel.
    for (const ShadowLayer& layer : soft_shadow_layers(x, y, width, height, radius, y_offset, blur, alpha))
        fill_rounded_rect(g, layer.x, layer.y, layer.width, layer.height, layer.radius, layer.argb);
}

void draw_svg_path_icon(Gdiplus::Graphics& g, IconId icon, float cx, float cy, float size, std::uint32_t argb,
                        bool filled, float stroke_width) {
    const IconDrawing drawing = place_icon(icon, cx, cy, size, filled, stroke_width);
    std::vector<PathPtr> paths;
    for (const IconDrawing::Part& part : drawing.parts) paths.push_back(make_path(part.path));
    const PenStyle pen = PenStyle::round(argb, drawing.pen_width);
    // Each part is filled and stroked before the next one starts, so later sub-paths paint over
    // earlier ones. Parts not marked for filling still get their outline.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (drawing.parts[i].fill) fill_path(g, *paths[i], argb);
        stroke_path(g, *paths[i], pen);
    }
}

// ---- Text contexts ----

TextContext::~TextContext() { release(); }

// The assignment calls release() on this new object first, so the handle members must already
// start out null.
TextContext::TextContext(TextContext&& o) noexcept { *this = std::move(o); }

TextContext& TextContext::operator=(TextContext&& o) noexcept {
    if (this != &o) {
        // Frees what this context owns before its pointers are overwritten; the self-check above
        // keeps a self-move from destroying its own contents.
        release();
        // Exchanging with null leaves the source owning nothing, so its destructor cannot free
        // these objects a second time.
        family_ = std::exchange(o.family_, nullptr);
        format_ = std::exchange(o.format_, nullptr);
        dc_ = std::exchange(o.dc_, nullptr);
        graphics_ = std::exchange(o.graphics_, nullptr);
        style_ = o.style_;
        line_ratio_ = o.line_ratio_;
        requested_face_ = o.requested_face_;
    }
    return *this;
}

// The Graphics object draws through the DC and so goes before it. Each pointer is nulled once
// freed, which makes a repeated call harmless.
void TextContext::release() {
    delete graphics_;
    graphics_ = nullptr;
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    delete format_;
    format_ = nullptr;
    delete family_;
    family_ = nullptr;
}

namespace {

// The constructor yields an object even for an unknown face, so status and availability decide. On
// success the caller owns the returned family.
Gdiplus::FontFamily* family_named(std::string_view face) {
    const std::wstring name = wide(face);
    auto* family = new Gdiplus::FontFamily(name.c_str());
    if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
    delete family;
    return nullptr;
}

}  // namespace

// Tries the requested face, then FALLBACK_FONT_FACE, then the generic sans serif. A context may
// come back incomplete: without a family text_path returns null, and without a Graphics
// measure_text falls back to its estimate.
TextContext create_text_context(std::string_view face, std::int32_t style) {
    TextContext ctx;
    ctx.family_ = family_named(face);
    // Recorded before the fallbacks run, so it is true only when the requested face itself was
    // found.
    ctx.requested_face_ = ctx.family_ != nullptr;
    if (!ctx.family_) ctx.family_ = family_named(FALLBACK_FONT_FACE);
    if (!ctx.family_) {
        // A face that exists on every system, so a text is never left undrawn.
        if (const Gdiplus::FontFamily* generic = Gdiplus::FontFamily::GenericSansSerif();
            generic && generic->IsAvailable()) {
            // The generic family belongs to GDI+, while release() deletes family_, so the context
            // needs its own copy.
            ctx.family_ = generic->Clone();
        }
    }
    if (!ctx.family_) return ctx;
    ctx.style_ = style;
    ctx.dc_ = CreateCompatibleDC(nullptr);
    if (ctx.dc_) {
        // This Graphics on a memory DC serves for measuring; text_path does not need it.
        ctx.graphics_ = new Gdiplus::Graphics(ctx.dc_);
        if (ctx.graphics_->GetLastStatus() != Gdiplus::Ok) {
            delete ctx.graphics_;
            ctx.graphics_ = nullptr;
        }
    }
    // Both values are in the font's design units, which cancel out in the ratio: spacing 2724 over
    // em 2048 gives about 1.33.
    const float em = ctx.family_->GetEmHeight(style);
    const float spacing = ctx.family_->GetLineSpacing(style);
    ctx.line_ratio_ = text_line_ratio(em, spacing);
    if (const Gdiplus::StringFormat* typographic = Gdiplus::StringFormat::GenericTypographic()) {
        // Cloned because the generic format is shared, and the flags set below must not change it
        // for others. Measuring trailing spaces matters because GDI+ otherwise leaves them out of
        // the width.
        ctx.format_ = typographic->Clone();
        if (ctx.format_)
            ctx.format_->SetFormatFlags(Gdiplus::StringFormatFlagsNoClip | Gdiplus::StringFormatFlagsNoWrap |
                                        Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    }
    return ctx;
}

float measure_text(const TextContext& ctx, std::string_view text, float line_height) {
    if (text.empty()) return 0;
    if (!ctx.family_ || !ctx.graphics_) return estimate_text_width(text, line_height);
    // Line height is converted to em size: 26.6 with a ratio of 1.33 gives a 20 pixel font. The
    // floor of 0.5 keeps the size positive for tiny or zero line heights.
    Gdiplus::Font font(ctx.family_, std::max(line_height / ctx.line_ratio_, 0.5f), ctx.style_, Gdiplus::UnitPixel);
    if (font.GetLastStatus() != Gdiplus::Ok) return estimate_text_width(text, line_height);
    const std::wstring units = wide(text);
    Gdiplus::RectF bounds;
    // An empty layout rectangle means no limit on the width, so the text is measured
    // unconstrained.
    const Gdiplus::Status status = ctx.graphics_->MeasureString(units.c_str(), static_cast<INT>(units.size()), &font,
                                                                Gdiplus::RectF(0, 0, 0, 0), ctx.format_, &bounds);
    if (status != Gdiplus::Ok) return estimate_text_width(text, line_height);
    return bounds.Width;
}

PathPtr text_path(const TextContext& ctx, std::string_view text, float line_height, float x, float y) {
    if (!ctx.family_) return nullptr;
    auto path = std::make_unique<Gdiplus::GraphicsPath>();
    const float em = line_height / ctx.line_ratio_;
    // Lines are placed one by one at the caller's line height, so the font's own spacing does not
    // decide where they fall. An empty text gives an empty path, not null.
    for (const TextPiece& piece : text_path_pieces(text, line_height, y)) {
        const std::wstring units = wide(piece.text);
        path->StartFigure();
        path->AddString(units.c_str(), static_cast<INT>(units.size()), ctx.family_, ctx.style_, em,
                        Gdiplus::RectF(x, piece.y, 0, 0), ctx.format_);
    }
    return path;
}

// ---- GDI text ----

HFONT create_font_with_fallback(std::int32_t height, std::int32_t weight, std::string_view face) {
    const auto make = [&](std::string_view name) {
        const std::wstring w = wide(name);
        // A negative height asks GDI for that em height, where a positive one would mean the cell
        // height including internal leading. The callers' heights are therefore expected to be
        // positive.
        return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, w.c_str());
    };
    HFONT font = make(face);
    if (!font) return make(FALLBACK_FONT_FACE);
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    // Without a DC the face cannot be checked, so the font already made is kept.
    if (!dc) return font;
    wchar_t got[64] = {};
    {
        // The inner block ends the selection before DeleteObject below, because a font must not be
        // deleted while selected into a DC.
        SelectedObject selected(dc.get(), font);
        // CreateFontW succeeds for unknown faces too, as the font mapper substitutes another one.
        // Asking the DC for the face really selected reveals that.
        if (GetTextFaceW(dc.get(), 64, got) > 0 && same_font_face(face, narrow(std::wstring_view(got, wcsnlen(got, 64)))))
            return font;
    }
    DeleteObject(font);
    return make(FALLBACK_FONT_FACE);
}

ChromeFonts::ChromeFonts(const std::array<TextStyleSpec, 4>& specs) : specs_(specs) {
    // Specs may carry negative heights in the GDI manner; the absolute value lets
    // create_font_with_fallback apply the sign itself, so -13 and 13 give the same font.
    for (std::size_t i = 0; i < 4; ++i)
        fonts_[i].reset(create_font_with_fallback(std::abs(specs[i].height), specs[i].weight,
                                                  specs[i].face ? specs[i].face : FALLBACK_FONT_FACE));
}

bool ChromeFonts::matches(const std::array<TextStyleSpec, 4>& specs) const {
    for (std::size_t i = 0; i < 4; ++i) {
        if (specs[i].height != specs_[i].height || specs[i].weight != specs_[i].weight) return false;
        // Faces are compared by their text, not by pointer, and a null face compares equal to an
        // empty one.
        if (std::string_view(specs[i].face ? specs[i].face : "") != std::string_view(specs_[i].face ? specs_[i].face : ""))
            return false;
    }
    return true;
}

void draw_text_rgb(HDC dc, std::string_view text, const IRect& rect, HFONT font, std::uint32_t rgb, UINT format) {
    const std::wstring units = wide(text);
    SelectedObject selected(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Splits 0xRRGGBB into channels because COLORREF stores red in the lowest byte: 0x336699
    // becomes RGB(0x33, 0x66, 0x99).
    SetTextColor(dc, RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
    RECT box = to_rect(rect);
    // DT_NOPREFIX draws "&" as itself instead of underlining the next character. The box is a
    // local copy, so a format that makes DrawTextW change the rectangle does not reach the caller.
    DrawTextW(dc, units.c_str(), static_cast<int>(units.size()), &box, format | DT_NOPREFIX);
}

std::int32_t text_width(HDC dc, std::string_view text, HFONT font) {
    const std::wstring units = wide(text);
    SelectedObject selected(dc, font);
    SIZE size{};
    // Widths depend on the selected font, so pass the one the text will be drawn with. A failed
    // measurement counts as 0.
    if (!GetTextExtentPoint32W(dc, units.c_str(), static_cast<int>(units.size()), &size)) return 0;
    return size.cx;
}

// ---- Back buffers ----

BackBuffer::BackBuffer(BackBuffer&& o) noexcept { *this = std::move(o); }

BackBuffer& BackBuffer::operator=(BackBuffer&& o) noexcept {
    if (this != &o) {
        release();
        dc_ = std::move(o.dc_);
        bitmap_ = std::move(o.bitmap_);
        // Taken over with the DC it came from and cleared in the source, whose release() then has
        // nothing to select back.
        previous_ = std::exchange(o.previous_, nullptr);
        width_ = o.width_;
        height_ = o.height_;
    }
    return *this;
}

BackBuffer::~BackBuffer() { release(); }

void BackBuffer::release() {
    // The original bitmap goes back first, since GDI will not delete a bitmap that is still
    // selected into a DC; the bitmap and then the DC can follow.
    if (dc_ && previous_) SelectObject(dc_.get(), previous_);
    previous_ = nullptr;
    bitmap_.reset();
    dc_.reset();
}

std::optional<BackBuffer> create_back_buffer(HDC compatible, std::int32_t width, std::int32_t height) {
    // Empty or negative sizes give no buffer, so callers must be ready to go without one.
    if (width <= 0 || height <= 0) return std::nullopt;
    BackBuffer buffer;
    buffer.dc_.reset(CreateCompatibleDC(compatible));
    if (!buffer.dc_) return std::nullopt;
    if (compatible) {
        buffer.bitmap_.reset(CreateCompatibleBitmap(compatible, width, height));
    } else {
        // A memory DC alone would give a one-bit bitmap: match the screen instead.
        WindowDc screen(nullptr);
        buffer.bitmap_.reset(CreateCompatibleBitmap(screen.get(), width, height));
    }
    // On this and the earlier return the destructor frees what was made so far; previous_ has not
    // been set yet, so nothing is selected back.
    if (!buffer.bitmap_) return std::nullopt;
    // Keeps the DC's original bitmap, which release() needs to detach ours.
    buffer.previous_ = SelectObject(buffer.dc_.get(), buffer.bitmap_.get());
    buffer.width_ = width;
    buffer.height_ = height;
    return buffer;
}

}  // namespace zorvek
