// The editor painter and flattening under GDI and GDI+: flattened pixels
// against a reviewed reference, flattening failures reported, text always
// drawn in some face, the image placed pixel for pixel, the dragged
// annotation on top, and the chrome's pixels in both layouts.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/dib_win.hpp"
#include "editor/units.hpp"
#include "editor/chrome/chrome_layout.hpp"
#include "editor/render/annotation_draw_win.hpp"
#include "editor/render/editor_paint_win.hpp"
#include "editor_fixtures.hpp"
#include "gdiplus_session_win.hpp"
#include "base/handles_win.hpp"
#include "png_reader.hpp"
#include "capture/save.hpp"
#include "test_bitmaps.hpp"

namespace zorvek {
namespace {

using test::editor_on;

// A 32-bit top-down surface standing in for the window's paint DC.
class Surface {
public:
    // Creates the DC first, then a DIB section whose pixel memory is exposed through bits_, and
    // selects it so that drawing on dc() lands in that memory. Rows of 32-bit pixels need no
    // padding, which is why rgb() and bitmap() can index with width_ * 4 bytes a row.
    Surface(std::int32_t width, std::int32_t height) : width_(width), height_(height) {
        const BITMAPINFO info = top_down_dib_info(width, height);
        dc_.reset(CreateCompatibleDC(nullptr));
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0));
        previous_ = SelectObject(dc_.get(), bitmap_.get());
    }
    // GDI does not delete a bitmap that is still selected into a DC, so the DC's original one goes
    // back first. The members are then destroyed in reverse order of declaration, the bitmap
    // before the DC.
    ~Surface() { SelectObject(dc_.get(), previous_); }
    HDC dc() const { return dc_.get(); }
    // 0xRRGGBB of a pixel.
    std::uint32_t rgb(std::int32_t x, std::int32_t y) const {
        // GDI may batch drawing calls, so the batch has to be flushed before the section's memory
        // is read directly; otherwise the read could miss the latest drawing.
        GdiFlush();
        const std::uint8_t* p = bits_ + (static_cast<std::size_t>(y) * width_ + x) * 4;
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
    // Copies the pixels out, so the result outlives the surface. The alpha bytes are taken as the
    // drawing left them; write_png sets them to opaque in its own copy.
    Bitmap bitmap() const {
        GdiFlush();
        Bitmap b;
        b.width = static_cast<std::uint32_t>(width_);
        b.height = static_cast<std::uint32_t>(height_);
        b.pixels.assign(bits_, bits_ + static_cast<std::size_t>(width_) * height_ * 4);
        return b;
    }

private:
    std::int32_t width_, height_;
    UniqueMemoryDc dc_;
    UniqueGdi<HBITMAP> bitmap_;
    // Points into the memory owned by bitmap_ and is valid only as long as that handle lives.
    std::uint8_t* bits_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// Reads a blue, green, red, alpha pixel as 0xRRGGBB, the same form as Surface::rgb, so the two can
// be compared directly. There is no bounds check: x and y must lie inside the bitmap.
std::uint32_t pixel_rgb(const Bitmap& b, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = b.pixels.data() + (std::size_t{y} * b.width + x) * 4;
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Compares channel by channel with an inclusive limit: at tolerance 12, 0xFF0000 matches 0xF30000
// (255 against 243) but not 0xF20000. The channels are cast to int before subtracting because an
// unsigned difference would wrap instead of going negative.
bool near_rgb(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
    }
    return true;
}

// The folder sits beside the test executable, so it does not depend on the working directory.
// Creating it again when it exists is harmless.
std::filesystem::path artifacts_dir() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::filesystem::path dir = std::filesystem::path(exe).parent_path() / L"artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// Works on a copy because make_opaque changes the pixels in place and callers go on comparing
// theirs. The ASSERT leaves only this helper: after a failed encoding the calling test is marked
// failed but keeps running.
void write_png(const Bitmap& b, const std::filesystem::path& path) {
    Bitmap opaque = b;
    make_opaque(opaque.pixels);
    std::vector<std::uint8_t> bytes;
    ASSERT_FALSE(encode_png_to(b.width, b.height, bitmap_to_rgba_bytes(opaque.pixels), bytes));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// Takes 0xRRGGBB and stores the bytes blue first, so 0x3366AA becomes AA 66 33 FF and pixel_rgb
// reads the same number back. The pixels are opaque.
std::shared_ptr<const Bitmap> solid_patch(std::uint32_t w, std::uint32_t h, std::uint32_t rgb) {
    Bitmap b;
    b.width = w;
    b.height = h;
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
        b.pixels.insert(b.pixels.end(), {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                         static_cast<std::uint8_t>(rgb >> 16), 255});
    return std::make_shared<const Bitmap>(std::move(b));
}

// Annotation colours keep red in the low byte, the reverse of the 0xRRGGBB that pixel_rgb and
// Surface::rgb return. RED (0x0000FF) is therefore expected as 0xFF0000 in the checks and BLUE as
// 0x0000FF, while GREEN, WHITE and MAGENTA read the same both ways.
constexpr std::uint32_t RED = 0x0000FF, GREEN = 0x00C000, BLUE = 0xFF0000, YELLOW = 0x00FFFF, MAGENTA = 0xFF00FF,
                        WHITE = 0xFFFFFF;

// One annotation of every kind, laid out so that none overlaps another.
std::vector<Annotation> every_kind() {
    // The coordinates are tied to the points probed in the flattening test and to its reference
    // picture, so moving a shape means changing both. The rectangle has to stay first, since the
    // chrome test selects index 0.
    return {
        ann::Rectangle{{10, 10}, {60, 40}, RED, 3},
        ann::Ellipse{{70, 10}, {150, 50}, GREEN, 2},
        ann::Line{{10, 60}, {70, 100}, BLUE, 4},
        ann::Arrow{{80, 100}, {150, 62}, YELLOW, 3},
        ann::Pen{{{160, 10}, {170, 30}, {185, 15}, {195, 40}}, MAGENTA, 3},
        ann::Text{"Zorvek", {20, 108}, WHITE, 22, 0, 0},
        ann::Blur{solid_patch(30, 30, 0x3366AA), {160, 60, 190, 90}},
    };
}

class EditorPaint : public ::testing::Test {
protected:
    void SetUp() override { test_support::ensure_gdiplus(); }
    // The fault stays set between calls, and an ASSERT can leave a test before it resets the fault
    // itself. Clearing it here keeps the next test from inheriting it.
    void TearDown() override { set_flatten_fault_for_testing(FlattenFault::None); }
};

// Checks in two stages: first single points whose colour follows from the shapes' coordinates,
// then the whole picture against the stored reference. The first stage still says something useful
// when the reference has just been rewritten.
TEST_F(EditorPaint, FlattenedAnnotationsMatchTheReviewedRenderAndTheirGeometry) {
    Bitmap image = gradient_bitmap(200, 140);
    const FlattenResult result = flatten_annotations(image, every_kind());
    // The message is evaluated only when the assertion fails, which is the case where the result
    // holds the error string; std::get would throw on a successful result.
    ASSERT_TRUE(std::holds_alternative<Bitmap>(result)) << std::get<std::string>(result);
    const Bitmap& flat = std::get<Bitmap>(result);
    ASSERT_EQ(flat.width, 200u);
    ASSERT_EQ(flat.height, 140u);
    // Written before the pixel checks, so the picture is there to look at when one of them fails.
    write_png(flat, artifacts_dir() / L"editor-flatten.png");

    // Pixels the geometry decides, whatever the renderer's anti-aliasing.
    EXPECT_TRUE(near_rgb(pixel_rgb(flat, 35, 10), 0xFF0000, 12)) << std::hex << pixel_rgb(flat, 35, 10);
    EXPECT_EQ(pixel_rgb(flat, 35, 25), pixel_rgb(image, 35, 25)) << "inside the rectangle stays the image";
    // The line runs from (10,60) to (70,100), so halfway along, at x 40, its centre is at y 80.
    // With a width of 4 the probed pixel is well inside the stroke.
    EXPECT_TRUE(near_rgb(pixel_rgb(flat, 40, 80), 0x0000FF, 12)) << "on the blue line";
    // The ellipse's box spans x 70 to 150, so its highest point is at x 110, y 10. The tolerance
    // is wider than for the straight lines because a thin curved stroke is more affected by
    // anti-aliasing.
    EXPECT_TRUE(near_rgb(pixel_rgb(flat, 110, 10), 0x00C000, 40)) << "top of the ellipse";
    EXPECT_EQ(pixel_rgb(flat, 175, 75), 0x3366AAu) << "the blur patch is copied pixel for pixel";
    // One pixel diagonally outside the patch's top-left corner at (160,60), where a patch placed
    // one pixel off or blended at its edges would show.
    EXPECT_EQ(pixel_rgb(flat, 159, 59), pixel_rgb(image, 159, 59)) << "nothing outside the patch";
    // Glyph shapes depend on the font that is found, so near-white pixels are counted in the
    // text's area, 100 by 26 pixels from (20,108), instead of probing fixed points.
    int white = 0;
    for (std::uint32_t y = 108; y < 134; ++y)
        for (std::uint32_t x = 20; x < 120; ++x) white += near_rgb(pixel_rgb(flat, x, y), WHITE, 40);
    EXPECT_GT(white, 60) << "the text is drawn";
    // Starts at the first alpha byte and steps one pixel at a time. The reported index counts
    // bytes, so pixel number is i / 4.
    for (std::size_t i = 3; i < flat.pixels.size(); i += 4) ASSERT_EQ(flat.pixels[i], 255) << "alpha at byte " << i;

    const std::filesystem::path reference =
        std::filesystem::path(ZORVEK_TEST_FIXTURES) / "editor" / "flatten-reference.png";
    // With this variable set, the current render replaces the reference and the test ends as
    // skipped, so a run that only rewrote the file does not count as a passed comparison. The
    // expectations above have already run and still report their failures.
    if (std::getenv("ZORVEK_WRITE_REFERENCE")) {
        std::filesystem::create_directories(reference.parent_path());
        write_png(flat, reference);
        GTEST_SKIP() << "reference written to " << reference.string();
    }
    std::ifstream in(reference, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << reference.string();
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const testing::DecodedPng ref = testing::read_png(file);
    ASSERT_TRUE(ref.error.empty()) << ref.error;
    ASSERT_EQ(ref.width, flat.width);
    ASSERT_EQ(ref.height, flat.height);
    // Small differences of anti-aliasing are allowed; a shape moved or missing is not.
    std::size_t off = 0;
    std::string first;
    for (std::uint32_t y = 0; y < flat.height; ++y)
        for (std::uint32_t x = 0; x < flat.width; ++x) {
            // The decoded reference has red first, unlike the Bitmap's blue first, so the channels
            // are picked in a different order here than in pixel_rgb to reach the same 0xRRGGBB.
            const std::uint8_t* r = ref.rgba.data() + (std::size_t{y} * ref.width + x) * 4;
            const std::uint32_t want = std::uint32_t{r[0]} << 16 | std::uint32_t{r[1]} << 8 | r[2];
            if (!near_rgb(pixel_rgb(flat, x, y), want, 48)) {
                // The increment happens inside the test, so only the first differing pixel is
                // remembered while the rest are just counted.
                if (off++ == 0) first = std::to_string(x) + "," + std::to_string(y);
            }
        }
    // One pixel in a hundred may differ: 200 * 140 / 100 allows 280, where a pixel counts as
    // different once a channel is more than 48 away.
    EXPECT_LE(off, flat.width * flat.height / 100) << "first differing pixel at " << first;
}

TEST_F(EditorPaint, FlatteningThatCannotDrawReportsAnErrorInsteadOfThePlainImage) {
    const Bitmap image = gradient_bitmap(40, 30);
    // An annotation that draws without trouble, so that in the cases using it the error can only
    // come from the injected fault.
    const std::vector<Annotation> rect{ann::Rectangle{{2, 2}, {20, 20}, RED, 2}};
    struct Case {
        const char* name;
        FlattenFault fault;
        std::vector<Annotation> annotations;
    };
    const Case cases[] = {
        {"no surface", FlattenFault::Surface, rect},
        {"no graphics", FlattenFault::Graphics, rect},
        {"blur without its pixels", FlattenFault::None, {ann::Blur{nullptr, {0, 0, 10, 10}}}},
    };
    for (const Case& c : cases) {
        set_flatten_fault_for_testing(c.fault);
        const FlattenResult result = flatten_annotations(image, c.annotations);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
        EXPECT_FALSE(std::get<std::string>(result).empty()) << c.name;
    }
    // The checks below need flattening to work normally again; with a fault left on, the last one
    // would pass for the wrong reason.
    set_flatten_fault_for_testing(FlattenFault::None);

    Bitmap transparent = gradient_bitmap(40, 30);
    // Alpha 0 makes a pass through the renderer visible: drawn results come out with alpha 255, as
    // the first test checks, so equal bytes here mean that the pixels were handed through.
    for (std::size_t i = 3; i < transparent.pixels.size(); i += 4) transparent.pixels[i] = 0;
    const Bitmap plain = std::get<Bitmap>(flatten_annotations(transparent, {}));
    EXPECT_EQ(plain.pixels, transparent.pixels) << "nothing to draw keeps the pixels and their alpha";
    // Width and height still claim 40 by 30, which needs 4800 bytes, but only 100 remain.
    // Flattening has to answer with an error rather than trust the dimensions and read past the
    // end.
    Bitmap short_pixels = transparent;
    short_pixels.pixels.resize(100);
    EXPECT_TRUE(std::holds_alternative<std::string>(flatten_annotations(short_pixels, rect)));
}

TEST_F(EditorPaint, EveryTextFontDrawsEvenWhenItsFaceIsMissing) {
    for (std::uint8_t font = 0; font < 5; ++font) {
        for (bool bold : {false, true}) {
            // A context must be usable whether or not the wanted face is installed, so presence is
            // required here but not that the face is the requested one.
            const TextContext& ctx = editor_text_context(font, bold);
            // The cast makes the message show a number; a std::uint8_t would be streamed as a
            // character.
            EXPECT_TRUE(ctx.present()) << int(font) << " bold " << bold;
            const Bitmap image = gradient_bitmap(120, 40, 0, 0, 0);
            const Annotation text = ann::Text{"Hello", {4, 4}, WHITE, 24, static_cast<std::uint8_t>(bold), font};
            const Bitmap flat = std::get<Bitmap>(flatten_annotations(image, {text}));
            int white = 0;
            for (std::uint32_t y = 0; y < 40; ++y)
                for (std::uint32_t x = 0; x < 120; ++x) white += near_rgb(pixel_rgb(flat, x, y), WHITE, 40);
            EXPECT_GT(white, 30) << "font " << int(font) << " bold " << bold;
            EXPECT_GT(measure_text(ctx, "Hello", 24), 10.0f);
        }
    }
    // A fallback face counts as present, and is_requested_face() is what tells it apart from the
    // face that was asked for.
    const TextContext missing = create_text_context("No Such Face Anywhere", 0);
    EXPECT_TRUE(missing.present());
    EXPECT_FALSE(missing.is_requested_face());
}

TEST_F(EditorPaint, BlurPatchesCoverExactlyTheirRectangleClippedToTheImage) {
    struct Case {
        const char* name;
        IRect rect;
        std::uint32_t patch_w, patch_h;
    };
    // In the edge cases the patch is as large as its whole rectangle and only part of it is on the
    // 60 by 40 image: from {-6, -4, 14, 10} the columns 0 to 13 and rows 0 to 9 remain. The last
    // case stretches 10 by 10 pixels over 20 by 20.
    const Case cases[] = {
        {"inside", {10, 8, 30, 20}, 20, 12},
        {"over the top and left edges", {-6, -4, 14, 10}, 20, 14},
        {"over the bottom and right edges", {50, 30, 70, 45}, 20, 15},
        {"patch of another size is stretched", {5, 5, 25, 25}, 10, 10},
    };
    const Bitmap image = gradient_bitmap(60, 40);
    for (const Case& c : cases) {
        const Bitmap flat = std::get<Bitmap>(
            flatten_annotations(image, {ann::Blur{solid_patch(c.patch_w, c.patch_h, 0x3366AA), c.rect}}));
        for (std::uint32_t y = 0; y < 40; ++y)
            for (std::uint32_t x = 0; x < 60; ++x) {
                const bool inside = rect_contains(c.rect, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
                // Equality is exact on both sides of the border, so a stretched patch may neither
                // fade towards its edges nor touch the neighbouring pixels.
                ASSERT_EQ(pixel_rgb(flat, x, y), inside ? 0x3366AAu : pixel_rgb(image, x, y))
                    << c.name << " at " << x << "," << y;
            }
    }
}

// An editor without a window: a test changes the state, calls paint() and reads the surface. The
// painter lives across paints and keeps its caches, which the tests that paint twice rely on.
struct PaintedEditor {
    EditorState state;
    ChromeLayout layout;
    std::unique_ptr<Surface> surface = std::make_unique<Surface>(900, 600);
    EditorPainter painter;

    explicit PaintedEditor(bool bottom_dock, std::shared_ptr<const Bitmap> image = nullptr) {
        // Replaces the whole state, so it has to come before the image, dock and metrics are set.
        // Without an image argument the blank 640 by 360 one stays.
        state = editor_on(640, 360);
        if (image) state.image = std::move(image);
        state.bottom_dock = bottom_dock;
        state.metrics = chrome_metrics_for_dpi(96);
    }
    void paint() {
        // Laid out afresh on each paint, so that a change to the state's metrics or dock is
        // followed. The layout is kept in a member for tests to look up where things were drawn.
        layout = layout_chrome(900, 600, state.metrics, state.bottom_dock);
        const RECT all{0, 0, 900, 600};
        painter.paint(surface->dc(), all, state, layout, false, true);
    }
};

TEST_F(EditorPaint, ImageIsPlacedPixelForPixelAtWholeZooms) {
    auto image = std::make_shared<const Bitmap>(gradient_bitmap(300, 200));
    struct Case {
        float zoom, pan_x, pan_y;
    };
    // The negative pans start the image left of or above the window, where a source offset that is
    // rounded wrongly would shift the pixels.
    for (const Case c : {Case{1, 40, 120}, Case{1, -37, 60}, Case{1, 15, -21}, Case{3, 20, 100}, Case{3, -301, 90}}) {
        PaintedEditor editor(false, image);
        editor.state.zoom = c.zoom;
        editor.state.pan_x = c.pan_x;
        editor.state.pan_y = c.pan_y;
        editor.paint();
        const IRect& canvas = editor.layout.canvas;
        int checked = 0;
        // The steps of 7 and 5 are not multiples of 3, so at zoom 3 the samples fall on different
        // positions within the enlarged pixels, not just on their first row or column.
        for (std::int32_t y = canvas.top; y < canvas.bottom; y += 7)
            for (std::int32_t x = canvas.left; x < canvas.right; x += 5) {
                // Inverts client = image * zoom + pan. At zoom 3 and pan -301, client x 2 gives
                // 303 / 3 = 101. Negative results are skipped on the next line, so the later cast,
                // which cuts towards zero, rounds down.
                const float ix = (static_cast<float>(x) - c.pan_x) / c.zoom, iy = (static_cast<float>(y) - c.pan_y) / c.zoom;
                if (ix < 0 || iy < 0 || ix >= 300 || iy >= 200) continue;
                ASSERT_EQ(editor.surface->rgb(x, y), pixel_rgb(*image, static_cast<std::uint32_t>(ix), static_cast<std::uint32_t>(iy)))
                    << "zoom " << c.zoom << " pan " << c.pan_x << "," << c.pan_y << " at " << x << "," << y;
                ++checked;
            }
        // Guards against a pass with nothing compared, as would happen if the image lay outside
        // the canvas.
        EXPECT_GT(checked, 100);
    }
    PaintedEditor shrunk(false, image);
    shrunk.state.zoom = 0.5f;
    shrunk.state.pan_x = 100;
    shrunk.state.pan_y = 100;
    shrunk.paint();
    // Smoothed: a shown pixel is the mean of its 2 x 2 image pixels, near enough.
    const std::uint32_t shown = shrunk.surface->rgb(100 + 60, 100 + 40);
    // At zoom 0.5 the offset (60,40) from the pan corresponds to image pixel (120,80).
    // Neighbouring pixels of the gradient differ little, so this one stands in for the mean of the
    // four.
    EXPECT_TRUE(near_rgb(shown, pixel_rgb(*image, 120, 80), 6)) << std::hex << shown;
}

TEST_F(EditorPaint, AReplacedImageIsShownEvenWhenNobodyDroppedTheCaches) {
    for (const float zoom : {1.0f, 0.5f}) {
        // Both images live in one slot, as when the allocator hands the new
        // image the place of the freed one.
        Bitmap slot = *solid_patch(300, 200, 0x112233);
        // The deleter does nothing because slot is a local variable; the usual one would try to
        // delete stack memory.
        PaintedEditor editor(false, std::shared_ptr<const Bitmap>(&slot, [](const Bitmap*) {}));
        editor.state.zoom = zoom;
        editor.state.pan_x = 100;
        editor.state.pan_y = 100;
        editor.paint();
        EXPECT_EQ(editor.surface->rgb(150, 150), 0x112233u);
        editor.state.image.reset();
        // The new image has the same address and size as the old one, so a cache that recognises
        // its image by these alone would paint the old colour again. Client point (150,150) is
        // inside the image at both zooms.
        slot = *solid_patch(300, 200, 0x445566);
        editor.state.image = std::shared_ptr<const Bitmap>(&slot, [](const Bitmap*) {});
        editor.paint();
        EXPECT_EQ(editor.surface->rgb(150, 150), 0x445566u) << "zoom " << zoom;
    }
}

TEST_F(EditorPaint, AnnotationBeingDraggedIsDrawnAboveTheOthers) {
    PaintedEditor editor(false);
    editor.state.pan_x = 100;
    editor.state.pan_y = 100;
    const ann::Line under{{0, 50}, {200, 50}, RED, 9};
    const ann::Line over{{100, 0}, {100, 100}, BLUE, 9};
    // The lines cross at image point (100,50), which is client (200,150) with this pan. Later
    // entries are drawn over earlier ones, so blue shows there at first.
    editor.state.annotations = {under, over};
    editor.paint();
    EXPECT_TRUE(near_rgb(editor.surface->rgb(200, 150), 0x0000FF, 10)) << std::hex << editor.surface->rgb(200, 150);

    // Drags entry 0, the red line, by nothing: its place stays the same and only the drawing order
    // can turn the crossing red.
    editor.state.gesture = gestures::MoveAnnotation{under, 0, {0, 0}, true};
    editor.paint();
    EXPECT_TRUE(near_rgb(editor.surface->rgb(200, 150), 0xFF0000, 10)) << std::hex << editor.surface->rgb(200, 150);

    editor.state.gesture = gestures::Idle{};
    editor.state.annotations[1] = ann::Line{{100, 0}, {100, 100}, GREEN, 9};
    // Finished annotations come from a cached layer, and the counter is what marks them as
    // changed. Code that edits the list has to advance it as well.
    ++editor.state.change_counter;
    editor.paint();
    EXPECT_TRUE(near_rgb(editor.surface->rgb(200, 150), 0x00C000, 10)) << "a change rebuilds the cached layer";
}

TEST_F(EditorPaint, LiveLayerAndMarksShowWhatIsBeingDoneOverTheImage) {
    // A black image at (100, 100), zoom 1: client = image + 100.
    const auto setup = [](PaintedEditor& e) {
        e.state.pan_x = 100;
        e.state.pan_y = 100;
        e.state.color = RED;
        e.state.width = 4;
    };
    {
        PaintedEditor e(false);
        setup(e);
        e.state.tool = Tool::Rectangle;
        e.state.annotations = {ann::Rectangle{{200, 150}, {260, 200}, GREEN, 2}};
        e.state.selection = 0;
        // Dragged out from image (10,10) to (60,40), so the middle of the top edge is at client
        // (135,110). The stored rectangle's top-left corner is at client (300,250), where the
        // handle would cover its green stroke.
        e.state.gesture = gestures::DrawShape{{10, 10}, {60, 40}};
        e.paint();
        EXPECT_TRUE(near_rgb(e.surface->rgb(135, 110), 0xFF0000, 10)) << "the rectangle being dragged out";
        EXPECT_TRUE(near_rgb(e.surface->rgb(300, 250), 0x00C000, 10)) << "no handle over the selection while drawing";
        e.state.gesture = gestures::Idle{};
        e.paint();
        EXPECT_EQ(e.surface->rgb(300, 250), 0xFFFFFFu) << "the selection's corner handle";
        EXPECT_EQ(e.surface->rgb(135, 110), 0u) << "a finished drag leaves no preview";
    }
    {
        PaintedEditor e(false);
        setup(e);
        e.state.tool = Tool::Pen;
        e.state.width = 10;
        // A single point at width 10 gives a dot reaching about 5 pixels from client (130,130), so
        // the pixel 10 to the right must still be black.
        e.state.gesture = gestures::DrawPen{{{30, 30}}, 0};
        e.paint();
        EXPECT_TRUE(near_rgb(e.surface->rgb(130, 130), 0xFF0000, 10)) << "a stroke of one point is a dot";
        EXPECT_EQ(e.surface->rgb(140, 130), 0u);
    }
    {
        PaintedEditor e(false);
        setup(e);
        e.state.annotations = {ann::Rectangle{{20, 20}, {80, 60}, GREEN, 2}};
        e.state.hover = 0;
        e.paint();
        int outline = 0;
        for (std::int32_t y = 118; y < 162; ++y) outline += e.surface->rgb(118, y) != 0 || e.surface->rgb(119, y) != 0;
        EXPECT_GT(outline, 10) << "the dashed hover box 2 px outside the rectangle";
        EXPECT_LT(outline, 44) << "dashed, not solid";
    }
    {
        PaintedEditor e(false);
        setup(e);
        TextEdit edit;
        edit.text = "Hi";
        edit.position = {20, 20};
        edit.color = WHITE;
        edit.size = 40;
        edit.caret = 2;
        e.state.text_edit = edit;
        e.state.caret_visible = true;
        e.paint();
        int white = 0;
        for (std::int32_t y = 120; y < 160; ++y)
            for (std::int32_t x = 120; x < 170; ++x) white += near_rgb(e.surface->rgb(x, y), WHITE, 40);
        EXPECT_GT(white, 40) << "the typed text";
        int box = 0;
        for (std::int32_t y = 110; y < 170; ++y)
            for (std::int32_t x = 110; x < 118; ++x) box += near_rgb(e.surface->rgb(x, y), 0x0A84FF, 40);
        EXPECT_GT(box, 8) << "the dashed box around the typed text";

        // The caret is a position in the text, so it goes back to 0 together with the clearing; 2
        // would lie beyond the end of an empty text.
        e.state.text_edit->text.clear();
        e.state.text_edit->caret = 0;
        e.paint();
        white = 0;
        // Starts two columns further right than the count above, because the caret stands at x 120
        // and 121 and would otherwise be counted as letters.
        for (std::int32_t y = 120; y < 160; ++y)
            for (std::int32_t x = 122; x < 170; ++x) white += near_rgb(e.surface->rgb(x, y), WHITE, 40);
        EXPECT_EQ(white, 0) << "an empty text draws no letters";
        int caret = 0;
        for (std::int32_t y = 120; y < 160; ++y) caret += near_rgb(e.surface->rgb(120, y), WHITE, 60) ||
                                                           near_rgb(e.surface->rgb(121, y), WHITE, 60);
        EXPECT_GT(caret, 20) << "the caret at the start of the line";
    }
}

// Blends a 0xAARRGGBB colour over an opaque 0xRRGGBB one, rounding to the nearest value. For
// 0x26FFFFFF over 0x1D1D1F, alpha is 38 and red is (255 * 38 + 29 * 217 + 127) / 255 = 63, giving
// 0x3F3F40. Annotation colours such as RED have their channels the other way round and do not fit
// here.
std::uint32_t over(std::uint32_t background_rgb, std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const std::uint32_t b = background_rgb >> shift & 0xFF, f = argb >> shift & 0xFF;
        out |= ((f * a + b * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

TEST_F(EditorPaint, ChromeIsPaintedInBothLayouts) {
    for (const bool dock : {false, true}) {
        SCOPED_TRACE(dock ? "bottom_dock" : "top_unified");
        PaintedEditor editor(dock, std::make_shared<const Bitmap>(gradient_bitmap(640, 360)));
        editor.state.pan_x = 120;
        editor.state.pan_y = 110;
        editor.state.annotations = every_kind();
        editor.state.selection = 0;
        editor.state.hovered_button = ChromeButton::Close;
        editor.state.tool = Tool::Select;
        editor.paint();
        const ChromeLayout& l = editor.layout;
        Surface& s = *editor.surface;

        const IRect copy = *button_rect(l, ChromeButton::Copy);
        // Probes the bare bar just left of the Copy button, near the top, where no icon or label
        // should be.
        EXPECT_EQ(s.rgb(copy.left - 4, 2), 0x1D1D1Fu) << "title bar";
        const IRect close = *button_rect(l, ChromeButton::Close);
        EXPECT_EQ(s.rgb(close.left + 2, close.top + 2), 0xC42B1Cu) << "hovered close button";
        EXPECT_EQ(s.rgb(2, l.status_bar.top + 4), 0x1D1D1Fu) << "status strip";
        EXPECT_EQ(s.rgb(2, l.status_bar.top), 0x2C2C2Eu) << "status strip's top line";

        // The tool buttons lie on a strip of a different colour in each layout, and the
        // translucent fill of the active tool is computed over it below.
        const std::uint32_t strip = dock ? 0x2A2A2D : 0x1D1D1F;
        if (dock) {
            EXPECT_EQ(s.rgb(2, l.title_bar.bottom - 1), 0x2C2C2Eu) << "title bar's own bottom line";
            EXPECT_FALSE(l.toolbar);
        } else {
            EXPECT_EQ(s.rgb(2, l.toolbar->bottom - 1), 0x2C2C2Eu) << "toolbar's bottom line";
        }
        const IRect select = *button_rect(l, ChromeButton::Select);
        // Three pixels in from the left at half height: inside the active fill but still left of
        // the icon.
        const std::uint32_t active = s.rgb(select.left + 3, (select.top + select.bottom) / 2);
        EXPECT_TRUE(near_rgb(active, over(strip, 0x26FFFFFF), 3)) << "active tool fill " << std::hex << active;

        // Every strip icon leaves bright pixels inside its button.
        for (const auto& [id, rect] : l.buttons) {
            // The limit goes by the numeric values of ChromeButton, so inserting or reordering
            // enumerators changes which buttons are checked here.
            if (id == ChromeButton::Fit || static_cast<int>(id) > 13) continue;
            // The background is taken from the button's own corner, so the count works in both
            // layouts without knowing the strip's colour.
            const std::uint32_t background = s.rgb(rect.left + 1, rect.top + 1);
            int lit = 0;
            for (std::int32_t y = rect.top; y < rect.bottom; ++y)
                for (std::int32_t x = rect.left; x < rect.right; ++x) lit += !near_rgb(s.rgb(x, y), background, 24);
            EXPECT_GT(lit, 12) << "button " << static_cast<int>(id);
        }
        write_png(s.bitmap(), artifacts_dir() / (dock ? L"editor-bottom-dock.png" : L"editor-top-unified.png"));
    }
}

TEST_F(EditorPaint, OverlaysAndPopoverPaintOverTheCanvas) {
    PaintedEditor editor(false, std::make_shared<const Bitmap>(gradient_bitmap(640, 360)));
    editor.state.pan_x = 120;
    editor.state.pan_y = 110;
    editor.state.tool = Tool::Crop;
    editor.state.crop_rect = FRect{100, 80, 300, 200};
    editor.state.popover_open = true;
    editor.state.status = StatusMessage{"Saved", EditorClock::now()};
    editor.state.eyedropper_armed = true;
    editor.state.eyedropper_point = {700, 400};
    editor.state.eyedropper_color = GREEN;
    editor.paint();
    Surface& s = *editor.surface;
    // The veil darkens the image outside the crop and leaves the inside alone.
    const std::uint32_t veiled = s.rgb(120 + 50, 110 + 40);
    // Image point (50,40) is outside the crop, which starts at (100,80). The veil is black with
    // alpha 0x8C, 140 of 255, so a channel of 200 drops to 200 * 115 / 255, about 90.
    EXPECT_TRUE(near_rgb(veiled, over(pixel_rgb(*editor.state.image, 50, 40), 0x8C000000), 3)) << std::hex << veiled;
    // Inside the crop the comparison is exact, so even a faint veil there would fail.
    EXPECT_EQ(s.rgb(120 + 200, 110 + 150), pixel_rgb(*editor.state.image, 200, 150));
    // The probe is 26 pixels right of and below the eyedropper's point, because the loupe is drawn
    // beside that point.
    EXPECT_TRUE(near_rgb(s.rgb(700 + 26, 400 + 26), 0x00C000, 6)) << "the loupe shows the sampled colour";
    write_png(s.bitmap(), artifacts_dir() / L"editor-overlays.png");
}

TEST_F(EditorPaint, TooltipIsADarkPillWithItsText) {
    Surface s(160, 28);
    const RECT client{0, 0, 160, 28};
    paint_editor_tooltip(s.dc(), client, "Undo  \u00b7  Ctrl+Z", 1.0f);
    EXPECT_EQ(s.rgb(1, 1), 0x2C2C2Eu);
    // Counts pixels near the light text colour, since the glyph edges are blended with the dark
    // background and their exact shape depends on the font.
    int lit = 0;
    for (std::int32_t y = 0; y < 28; ++y)
        for (std::int32_t x = 0; x < 160; ++x) lit += near_rgb(s.rgb(x, y), 0xF5F5F7, 60);
    EXPECT_GT(lit, 15) << "the text is drawn";
    const std::int32_t short_width = editor_tooltip_text_width("Pen  \u00b7  P", 1.0f);
    EXPECT_GT(short_width, 10);
    // Measures the same text at twice the scale, so only a font that follows the scale can make it
    // wider.
    EXPECT_GT(editor_tooltip_text_width("Pen  \u00b7  P", 2.0f), short_width) << "the font grows with the scale";
}

}  // namespace
}  // namespace zorvek
