// Annotations as GDI+ pixels: the planned figures filled and stroked, text
// outlines in the editor's fonts (one text context per font and weight, kept
// for the thread), blur patches stretched with GDI, the hover and selection
// marks, and flattening into an image at scale 1.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/bitmap.hpp"
#include "editor/model/annotation.hpp"
#include "editor/render/annotation_render.hpp"
#include "base/gfx_plus_win.hpp"

namespace zorvek {

// The cached text context of an editor font (rows past the table read as the
// last) and weight; made on first use, kept for the thread.
const TextContext& editor_text_context(std::uint8_t font_index, bool bold);

void draw_figure(Gdiplus::Graphics& g, const PlannedFigure& figure);
void draw_figures(Gdiplus::Graphics& g, const std::vector<PlannedFigure>& figures);

// Draws one annotation but a Blur; false when a text could not be drawn.
bool draw_annotation_gdiplus(Gdiplus::Graphics& g, const Annotation& a, const ViewTransform& t);
// Draws any annotation on the DC (a Blur by GDI, the others with a graphics
// of their own); false when nothing could be drawn for it.
bool draw_annotation(HDC dc, const Annotation& a, const ViewTransform& t);
void stroke_pen_points(Gdiplus::Graphics& g, const std::vector<FPoint>& points, std::uint32_t colorref, float width,
                       const ViewTransform& t);

// The whole bitmap stretched into a client rectangle: smoothed when it
// shrinks, plain pixels otherwise; nothing for an empty one.
void stretch_bitmap(HDC dc, const Bitmap& bitmap, const IRect& dest);

void draw_hover_outline(Gdiplus::Graphics& g, const Annotation& a, const ViewTransform& t);
void draw_selection_outline(Gdiplus::Graphics& g, const Annotation& a, const ViewTransform& t, Handle hovered);

// Tests force flattening's drawing surface to fail, as when memory runs out.
enum class FlattenFault : std::uint8_t { None, Surface, Graphics };
void set_flatten_fault_for_testing(FlattenFault fault);

}  // namespace zorvek
