// The GDI+ drawing routines on a real surface: gradients, text outlines and
// their line placement, filled and outline icons, back buffers.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "base/dib_win.hpp"
#include "gdiplus_session_win.hpp"
#include "base/gfx_plus_win.hpp"
#include "base/handles_win.hpp"

namespace zorvek {
namespace {

// A memory device context with a 32-bit bitmap selected into it, whose pixels the tests read
// straight from memory.
class DibSurface {
public:
    DibSurface(int w, int h) : w_(w) {
        const BITMAPINFO info = top_down_dib_info(w, h);
        dc_.reset(CreateCompatibleDC(nullptr));
        bmp_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0));
        old_ = SelectObject(dc_.get(), bmp_.get());
        // Starts black, so that a nonzero pixel means something was drawn there.
        PatBlt(dc_.get(), 0, 0, w, h, BLACKNESS);
    }
    // GDI does not delete a bitmap that is still selected into a device context. This body runs
    // before the members are destroyed, so the old object is back in place by then.
    ~DibSurface() { SelectObject(dc_.get(), old_); }
    HDC dc() const { return dc_.get(); }
    std::uint32_t rgb(int x, int y) const {
        // GDI may batch drawing calls, so they must be finished before the memory is read
        // directly.
        GdiFlush();
        const std::uint8_t* p = bits_ + (static_cast<std::size_t>(y) * w_ + x) * 4;
        // The bytes lie in the order blue, green, red; the result is 0xRRGGBB without the fourth
        // byte.
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
    // Counts the pixels that aren't black, with x1 and y1 exclusive. Nothing is clipped, so the
    // area must lie inside the surface.
    int lit(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += rgb(x, y) != 0;
        return n;
    }

private:
    int w_;
    UniqueMemoryDc dc_;
    UniqueGdi<HBITMAP> bmp_;
    std::uint8_t* bits_ = nullptr;
    // Declared after dc_, bmp_ is destroyed before it, which is why the destructor has to deselect
    // it first.
    HGDIOBJ old_ = nullptr;
};

// Compares channel by channel, so a large error in one can't hide behind the others: 0xFF8080 and
// 0xFF7A90 differ by 0, 6 and 16 and match at tolerance 24.
bool close_rgb(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

class GfxPlus : public ::testing::Test {
protected:
    // GDI+ must be started before its objects are created.
    void SetUp() override { test_support::ensure_gdiplus(); }
};

TEST_F(GfxPlus, GradientRunsFromItsFirstStopToItsLastAndNeedsTwoStops) {
    struct Case {
        const char* name;
        std::vector<GradientStop> stops;
        FPoint end;
        bool drawn;
    };
    const Case cases[] = {
        {"white to red", {{0, 0xFFFFFFFF}, {1, 0xFFFF0000}}, {110, 10}, true},
        {"one stop", {{0, 0xFFFFFFFF}}, {110, 10}, false},
        {"coinciding points", {{0, 0xFFFFFFFF}, {1, 0xFFFF0000}}, {10, 10}, true},
    };
    for (const Case& c : cases) {
        DibSurface s(120, 20);
        GraphicsPtr g = create_graphics(s.dc());
        ASSERT_TRUE(g);
        PathPtr path = make_path(rounded_rect_path(10, 0, 100, 20, 0));
        fill_path_gradient(*g, *path, {10, 10}, c.end, c.stops);
        // Ends the GDI+ drawing before the pixels are read, since a Graphics object may still hold
        // pending output.
        g.reset();
        EXPECT_EQ(s.lit(10, 0, 110, 20) > 0, c.drawn) << c.name;
        if (std::string_view(c.name) == "white to red") {
            EXPECT_TRUE(close_rgb(s.rgb(11, 10), 0xFFFFFF, 12)) << std::hex << s.rgb(11, 10);
            EXPECT_TRUE(close_rgb(s.rgb(108, 10), 0xFF0000, 12)) << std::hex << s.rgb(108, 10);
            // Column 60 is halfway along the line from 10 to 110, where green and blue have fallen
            // from 255 to about 128, or 0x80.
            EXPECT_TRUE(close_rgb(s.rgb(60, 10), 0xFF8080, 24)) << std::hex << s.rgb(60, 10);
            EXPECT_EQ(s.rgb(5, 10), 0u) << "only the path is filled";
        }
    }
}

TEST_F(GfxPlus, TextLinesStackByTheLineHeightAndEmptyLinesKeepTheirPlace) {
    const TextContext ctx = create_text_context("Segoe UI", 0);
    ASSERT_TRUE(ctx.present());
    EXPECT_EQ(measure_text(ctx, "", 20), 0.0f);
    EXPECT_GT(measure_text(ctx, "WWW", 20), measure_text(ctx, "iii", 20));
    PathPtr path = text_path(ctx, "I\n\nI", 20, 10, 5);
    ASSERT_TRUE(path);
    Gdiplus::RectF bounds;
    path->GetBounds(&bounds);
    // The second letter sits two line heights below the first.
    EXPECT_GT(bounds.Y + bounds.Height, 5 + 40.0f);
    // With the text starting at 5 and lines of 20, the third line runs from 45 to 65. Dropping the
    // empty line would put the last letter one line higher.
    EXPECT_LT(bounds.Y + bounds.Height, 5 + 60.0f);
    EXPECT_LT(bounds.Y, 5 + 20.0f);
}

TEST_F(GfxPlus, FilledIconsCoverMoreThanTheirOutlines) {
    int outline = 0, filled = 0;
    for (bool fill : {false, true}) {
        DibSurface s(40, 40);
        GraphicsPtr g = create_graphics(s.dc());
        draw_svg_path_icon(*g, IconId::Rectangle, 20, 20, 32, 0xFFFFFFFF, fill, 1.75f);
        g.reset();
        (fill ? filled : outline) = s.lit(0, 0, 40, 40);
        // A 32 pixel icon centred on 20 spans 4 to 36, so (1, 1) must stay black.
        EXPECT_EQ(s.rgb(1, 1), 0u) << "nothing outside the icon";
    }
    EXPECT_GT(outline, 40);
    EXPECT_GT(filled, outline * 2);
}

TEST_F(GfxPlus, BackBuffersNeedAPositiveSize) {
    WindowDc screen(nullptr);
    EXPECT_FALSE(create_back_buffer(screen.get(), 0, 10));
    EXPECT_FALSE(create_back_buffer(screen.get(), 10, -1));
    std::optional<BackBuffer> buffer = create_back_buffer(screen.get(), 64, 32);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 64);
    EXPECT_EQ(buffer->height(), 32);
    EXPECT_TRUE(PatBlt(buffer->dc(), 0, 0, 64, 32, WHITENESS));
    EXPECT_EQ(GetPixel(buffer->dc(), 5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace zorvek
