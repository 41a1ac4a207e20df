// Blurring selected text: the rectangles and block sizes, the patch against a
// plain reference of pixelation and Gaussian, the action with its undo step
// and hidden characters, and that the blurred pixels really changed, also at
// the image's edges and after a crop.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "editor/model/blur.hpp"
#include "editor/model/history.hpp"
#include "editor/textsel/text_selection.hpp"
#include "editor_fixtures.hpp"
#include "ocr_script.hpp"

namespace zorvek {
namespace {

using test::ocr_line;

// The standard fixes the output of mt19937 for a given seed, so a failing case comes back with the
// same pixels on each run. Alpha is noise as well, which makes the comparison cover all four
// channels.
Bitmap noise_image(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bitmap b;
    b.width = w;
    b.height = h;
    b.pixels.resize(std::size_t{w} * h * 4);
    for (auto& v : b.pixels) v = static_cast<std::uint8_t>(rng());
    return b;
}

// Dark one-pixel strokes every third column on white, like small print.
Bitmap print_image(std::uint32_t w, std::uint32_t h) {
    Bitmap b;
    b.width = w;
    b.height = h;
    // Starts as opaque white; the loop then darkens three bytes of a pixel and leaves its alpha at
    // 255. A block of six columns holds two strokes and averages to (2 x 20 + 4 x 255) / 6 = 176,
    // unlike both the stroke and the paper.
    b.pixels.resize(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; x += 3) std::fill_n(&b.pixels[(std::size_t{y} * w + x) * 4], 3, 20);
    return b;
}

// The plain reading of the blur: cut, pixelate the whole patch, then blur
// across and then down with the kernel, edges clamped, each pass rounded.
std::vector<std::uint8_t> reference_blur(const Bitmap& image, const IRect& r) {
    // The rectangle must lie inside the image, since nothing is clamped here. The block size
    // follows from the patch's height alone, not from its width.
    const std::size_t w = r.width(), h = r.height(), k = blur_block_size(static_cast<std::uint32_t>(h));
    std::vector<std::uint8_t> px(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t i = 0; i < w * 4; ++i) px[y * w * 4 + i] = image.pixels[((r.top + y) * image.width + r.left) * 4 + i];
    // Blocks are counted from the patch's own corner, not the image's. Those at the right and
    // bottom may be cut short, and then divide by the pixels they really have.
    for (std::size_t by = 0; by < h; by += k)
        for (std::size_t bx = 0; bx < w; bx += k)
            for (std::size_t c = 0; c < 4; ++c) {
                // The sum is complete before the second pair of loops overwrites the block, and
                // blocks do not overlap, so working in place is fine. The division drops the
                // fraction, which the patch must match exactly.
                std::uint32_t sum = 0, count = 0;
                for (std::size_t y = by; y < std::min(by + k, h); ++y)
                    for (std::size_t x = bx; x < std::min(bx + k, w); ++x, ++count) sum += px[(y * w + x) * 4 + c];
                for (std::size_t y = by; y < std::min(by + k, h); ++y)
                    for (std::size_t x = bx; x < std::min(bx + k, w); ++x) px[(y * w + x) * 4 + c] = std::uint8_t(sum / count);
            }
    const auto& kernel = blur_kernel();
    // Signed on purpose: at x = 0 and t = 0 the position is -3, which clamps to 0, while an
    // unsigned value would wrap to a huge index.
    const auto clamped = [](std::int64_t v, std::size_t n) { return std::size_t(std::clamp<std::int64_t>(v, 0, std::int64_t(n) - 1)); };
    // The pass writes to a buffer of its own; writing into px would feed blurred neighbours to the
    // pixels further right.
    std::vector<std::uint8_t> across(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < 4; ++c) {
                std::uint32_t sum = 0;
                for (int t = 0; t < 7; ++t) sum += kernel[t] * px[(y * w + clamped(std::int64_t(x) + t - 3, w)) * 4 + c];
                // The weights add up to 256, so the shift divides by their sum and the 128 rounds
                // to nearest: a sum of 384 is 1.5 and gives 2.
                across[(y * w + x) * 4 + c] = std::uint8_t((sum + 128) >> 8);
            }
    std::vector<std::uint8_t> out(w * h * 4);
    // Going down, neighbours are whole rows apart, so each of the w * 4 bytes in a row is handled
    // alike and no channel loop is needed.
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t i = 0; i < w * 4; ++i) {
            std::uint32_t sum = 0;
            for (int t = 0; t < 7; ++t) sum += kernel[t] * across[clamped(std::int64_t(y) + t - 3, h) * w * 4 + i];
            out[y * w * 4 + i] = std::uint8_t((sum + 128) >> 8);
        }
    return out;
}

// The image as a flattened copy shows it: every Blur's patch over its rectangle.
Bitmap with_blurs(const Bitmap& image, const std::vector<Annotation>& annotations) {
    Bitmap out = image;
    for (const Annotation& a : annotations) {
        const auto* blur = std::get_if<ann::Blur>(&a);
        if (!blur) continue;
        // The copy below takes its row count from the rectangle and its row length from the patch,
        // so the two sizes have to agree. The rectangle must also lie inside the image.
        EXPECT_EQ(blur->rect.width(), std::int32_t(blur->patch->width));
        EXPECT_EQ(blur->rect.height(), std::int32_t(blur->patch->height));
        // Copied row by row because the patch and the image have different row lengths. Patches go
        // in list order, so a later one covers an earlier one where they overlap.
        for (std::int32_t y = 0; y < blur->rect.height(); ++y)
            std::copy_n(&blur->patch->pixels[std::size_t(y) * blur->patch->width * 4], blur->patch->width * 4,
                        &out.pixels[(std::size_t(blur->rect.top + y) * out.width + blur->rect.left) * 4]);
    }
    return out;
}

// Pixels under the boxes that are the same before and after, as "x,y" texts.
std::vector<std::string> unchanged_under(const Bitmap& before, const Bitmap& after, const std::vector<FRect>& boxes) {
    std::vector<std::string> same;
    for (const FRect& b : boxes)
        for (auto y = std::int32_t(b.top); y < std::int32_t(b.bottom); ++y)
            for (auto x = std::int32_t(b.left); x < std::int32_t(b.right); ++x) {
                // One offset serves both bitmaps, so they must have the same size.
                const std::size_t at = (std::size_t(y) * before.width + x) * 4;
                // Compares the three colour bytes and leaves alpha out: it stays 255 in an opaque
                // image, so it says nothing about the blur. A pixel counts as unchanged only if
                // all three are equal.
                if (std::equal(&before.pixels[at], &before.pixels[at + 3], &after.pixels[at]))
                    same.push_back(std::to_string(x) + "," + std::to_string(y));
            }
    return same;
}

TEST(Blur, RectanglesGrowByTwoPixelsToWholePixels) {
    // Edges are rounded outwards after growing: 10.4 - 2 = 8.4 goes down to 8 and 50.2 + 2 = 52.2
    // goes up to 53. NaN becomes 0 and huge values stop at the limits of int32, because converting
    // them directly would be undefined.
    EXPECT_EQ(blur_rects({{10, 20, 50, 33}, {10.4f, 20.6f, 50.2f, 32.9f}, {NAN, 0, 1e20f, -1e20f}}),
              (std::vector<IRect>{{8, 18, 52, 35}, {8, 18, 53, 35}, {0, -2, 2147483647, -2147483647 - 1}}));
    struct Case {
        std::uint32_t height, block;
    };
    // The values fit a third of the height, rounded down and held to 6..14: 20 gives 6, 21 gives
    // 7, and 60 stops at 14 instead of 20.
    for (const Case c : {Case{17, 6}, {30, 10}, {60, 14}, {1, 6}, {44, 14}, {20, 6}, {21, 7}})
        EXPECT_EQ(blur_block_size(c.height), c.block) << c.height;
}

TEST(Blur, KernelIsTheNormalisedGaussianOfSigmaOnePointFive) {
    const auto& kernel = blur_kernel();
    double total = 0;
    // 4.5 is 2 x 1.5 squared. Dividing by the total of just these seven samples makes up for the
    // tails that are cut off.
    for (int i = 0; i < 7; ++i) total += std::exp(-(i - 3.0) * (i - 3.0) / 4.5);
    std::int32_t sum = 0;
    for (int i = 0; i < 7; ++i) {
        // A whole unit of slack, since integer weights that must add up to 256 cannot all be the
        // nearest rounding.
        EXPECT_NEAR(kernel[i], std::exp(-(i - 3.0) * (i - 3.0) / 4.5) / total * 256, 1.0) << i;
        EXPECT_EQ(kernel[i], kernel[6 - i]);
        sum += kernel[i];
    }
    // Has to be exact, or the shift by 8 would brighten or darken the image: with 256 a flat 200
    // gives (200 * 256 + 128) >> 8 = 200.
    EXPECT_EQ(sum, 256);
}

TEST(Blur, PatchMatchesPlainPixelationAndGaussian) {
    struct Case {
        std::uint32_t w, h;
        IRect rect;
    };
    // From a single pixel and a patch smaller than one block, through offsets and cut blocks, to a
    // height of 60 that reaches the largest block size.
    const Case cases[] = {
        {1, 1, {0, 0, 1, 1}},       {5, 3, {0, 0, 5, 3}},         {40, 40, {3, 5, 16, 12}},
        {40, 40, {0, 0, 40, 17}},   {64, 64, {7, 2, 61, 32}},    {120, 90, {1, 1, 119, 89}},
        {200, 80, {13, 20, 187, 80}},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        const Bitmap image = noise_image(c.w, c.h, seed++);
        const std::optional<Bitmap> patch = blur_patch(image, c.rect);
        // Asserted, because the lines below dereference the patch. The asserted sizes then let the
        // buffers be compared byte by byte.
        ASSERT_TRUE(patch);
        EXPECT_EQ(patch->x, c.rect.left);
        EXPECT_EQ(patch->y, c.rect.top);
        ASSERT_EQ(patch->width, std::uint32_t(c.rect.width()));
        ASSERT_EQ(patch->height, std::uint32_t(c.rect.height()));
        const std::vector<std::uint8_t> expected = reference_blur(image, c.rect);
        const auto diff = std::mismatch(expected.begin(), expected.end(), patch->pixels.begin());
        // Reports just the first difference, turned back into a position: with a patch 13 wide,
        // byte 57 is pixel 14, so (1, 1), channel 1.
        if (diff.first != expected.end()) {
            const auto at = std::size_t(diff.first - expected.begin());
            ADD_FAILURE() << c.w << "x" << c.h << " image: pixel (" << at / 4 % patch->width << ", "
                          << at / 4 / patch->width << ") channel " << at % 4 << " is " << int(*diff.second)
                          << ", expected " << int(*diff.first);
        }
    }

    // A flat area stays exactly as it was.
    Bitmap flat = noise_image(30, 30, 9);
    // Each channel gets a constant of its own, 40 to 43. Averages and weighted sums then return
    // the same values, and a mix-up of channels would show.
    for (std::size_t i = 0; i < flat.pixels.size(); ++i) flat.pixels[i] = std::uint8_t(40 + i % 4);
    EXPECT_EQ(blur_patch(flat, {2, 2, 29, 25})->pixels, crop_bitmap(flat, {2, 2, 29, 25}).pixels);
}

TEST(Blur, PatchIsClampedToTheImage) {
    const Bitmap image = noise_image(20, 10, 3);
    const std::optional<Bitmap> edge = blur_patch(image, {-5, -5, 8, 30});
    ASSERT_TRUE(edge);
    EXPECT_EQ((IRect{edge->x, edge->y, edge->x + std::int32_t(edge->width), edge->y + std::int32_t(edge->height)}),
              (IRect{0, 0, 8, 10}));
    // Right edges are exclusive, so a rectangle starting at x = 20 shares no pixel with an image
    // 20 wide.
    EXPECT_FALSE(blur_patch(image, {20, 0, 30, 5}));  // wholly right of the image
    EXPECT_FALSE(blur_patch(image, {5, 5, 5, 9}));    // empty
    EXPECT_FALSE(blur_patch(Bitmap{}, {0, 0, 5, 5}));

    // The bitmap still claims 10 rows while its buffer holds 4, so the blur must check the
    // buffer's length and not trust the height alone.
    Bitmap short_buffer = image;
    short_buffer.pixels.resize(20 * 4 * 4);  // rows from 4 on are missing: they read as transparent black
    const std::optional<Bitmap> patch = blur_patch(short_buffer, {0, 0, 20, 10});
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->pixels.size(), 20u * 10 * 4);
}

// An editor on `image` that has read "Hello world" on line 0 (y 10..30) and
// "second line" on line 1 (y 40..60), both from x = 10.
EditorState editor_reading(const Bitmap& image, std::int32_t x = 10, std::int32_t y = 10) {
    EditorState s;
    s.image = std::make_shared<const Bitmap>(image);
    // Characters come out 10 px wide: the 11 of "Hello world" span x..x + 110, the width the
    // expected rectangles build on.
    test::read_text(s, test::joined({ocr_line(0, y, {{"Hello world", x, 0}}), ocr_line(1, y + 30, {{"second line", x, 1}})}));
    return s;
}

TEST(Blur, TwoSelectedLinesBecomeTwoBlursUnderEverythingInOneUndoStep) {
    EditorState s = editor_reading(print_image(200, 100));
    add_annotation(s, test::rect_ann(0, 0, 50, 50));
    // Counted after the rectangle was added, so the later check sees just what the blur itself
    // pushes.
    const std::size_t snapshots = s.undo_stack.size();
    select_all_text(s);
    ASSERT_TRUE(blur_selected_text(s));
    ASSERT_EQ(s.annotations.size(), 3u);
    const auto& first = std::get<ann::Blur>(s.annotations[0]);
    const auto& second = std::get<ann::Blur>(s.annotations[1]);
    // From 10..120 x 10..30. Both blurs stand before the rectangle that was added earlier, so they
    // are drawn beneath existing annotations.
    EXPECT_EQ(first.rect, (IRect{8, 8, 122, 32}));   // the line's box grown by 2
    EXPECT_EQ(second.rect, (IRect{8, 38, 122, 62}));
    EXPECT_TRUE(std::holds_alternative<ann::Rectangle>(s.annotations[2]));
    EXPECT_EQ(s.undo_stack.size(), snapshots + 1);
    EXPECT_FALSE(s.selection);
    EXPECT_TRUE(s.text_layer.selected.empty());
    EXPECT_FALSE(s.text_layer.has_selection);

    // The blurred text can be neither selected nor copied.
    select_all_text(s);
    // Selecting everything finds nothing, as both lines are now hidden. The three checks after it
    // show the same for hit testing, caret placement and copying.
    EXPECT_TRUE(s.text_layer.selected.empty());
    EXPECT_FALSE(near_text_line(s.text_layer, 50, 20, 1));
    EXPECT_FALSE(nearest_boundary(s.text_layer, 50, 20));
    EXPECT_FALSE(selected_text_for_copy(s.text_layer));

    // false means undo. One step has to take away both blurs and bring the hidden characters back,
    // or the text could not be selected again.
    undo_redo(s, false);
    ASSERT_EQ(s.annotations.size(), 1u);
    select_all_text(s);
    EXPECT_EQ(selected_text_for_copy(s.text_layer), "Hello world\nsecond line");
}

TEST(Blur, NothingHappensWithoutABoxOnTheImage) {
    EditorState s = editor_reading(print_image(200, 100));
    EXPECT_FALSE(blur_selected_text(s));  // nothing selected
    EditorState unread = test::editor_on(50, 50);
    // Selects an index by hand where no text has been read, so there is a selection but no box to
    // blur.
    unread.text_layer.selected = {0};
    EXPECT_FALSE(blur_selected_text(unread));
    // A refused blur must not leave a snapshot, or the user's next undo would appear to do
    // nothing.
    EXPECT_TRUE(s.undo_stack.empty());
    EXPECT_TRUE(unread.undo_stack.empty());
}

TEST(Blur, EveryPixelUnderTheSelectionChangesAlsoAtTheTopLeftEdge) {
    const Bitmap image = print_image(160, 80);
    EditorState s = editor_reading(image, 0, 0);  // the text touches the top and left edges
    select_all_text(s);
    // Taken before the blur, which clears the selection and hides the characters.
    const std::vector<FRect> boxes = selection_rects(s.text_layer, s.text_layer.selected);
    ASSERT_EQ(boxes.front(), (FRect{0, 0, 110, 20}));
    ASSERT_TRUE(blur_selected_text(s));
    EXPECT_EQ(std::get<ann::Blur>(s.annotations[0]).rect, (IRect{0, 0, 112, 22}));  // clamped to the image
    // Compared with an empty list instead of by count, so a failure prints the coordinates of the
    // pixels left as they were.
    EXPECT_EQ(unchanged_under(image, with_blurs(image, s.annotations), boxes), std::vector<std::string>{});
}

TEST(Blur, BlurAfterACropCoversExactlyTheSelectedText) {
    // The cropped image as the crop leaves it, at the image's origin, and as a
    // bitmap still carrying the crop's position: the patch is the same.
    const Bitmap full = print_image(400, 300);
    for (const IPoint origin : {IPoint{0, 0}, IPoint{100, 50}}) {
        Bitmap cropped = crop_bitmap(full, {100, 50, 300, 200});
        cropped.x = origin.x;
        cropped.y = origin.y;
        EditorState s = editor_reading(cropped, 0, 0);
        select_all_text(s);
        const std::vector<FRect> boxes = selection_rects(s.text_layer, s.text_layer.selected);
        ASSERT_TRUE(blur_selected_text(s));
        const auto& blur = std::get<ann::Blur>(s.annotations[0]);
        // Rectangles are in the image's own pixels whatever origin the bitmap carries; adding
        // (100, 50) would blur the wrong place.
        EXPECT_EQ(blur.rect, (IRect{0, 0, 112, 22})) << origin.x;
        Bitmap at_origin = cropped;
        at_origin.x = at_origin.y = 0;
        EXPECT_EQ(blur.patch->pixels, blur_patch(at_origin, {0, 0, 112, 22})->pixels) << origin.x;
        EXPECT_EQ(unchanged_under(cropped, with_blurs(cropped, s.annotations), boxes), std::vector<std::string>{})
            << origin.x;
    }
}

TEST(Blur, MovedBlursAreRebuiltFromThePixelsUnderThem) {
    const Bitmap image = noise_image(100, 60, 5);
    EditorState s;
    s.image = std::make_shared<const Bitmap>(image);
    s.annotations = {ann::Blur{std::make_shared<const Bitmap>(*blur_patch(image, {0, 0, 20, 20})), {0, 0, 20, 20}},
                     test::rect_ann(0, 0, 5, 5)};
    // Looks the annotation up afresh on each call, because a rebuild may replace its patch and
    // rectangle. The copy shares the patch, so comparing pointers still works.
    const auto blur = [&] { return std::get<ann::Blur>(s.annotations[0]); };

    translate_annotation(s.annotations[0], 50, 30);
    EXPECT_TRUE(rebuild_blur_patch(s, 0));
    EXPECT_EQ(blur().rect, (IRect{50, 30, 70, 50}));
    // Equal to a fresh patch from the source image, so the moved blur neither carries its old
    // pixels along nor blurs them twice.
    EXPECT_EQ(blur().patch->pixels, blur_patch(image, {50, 30, 70, 50})->pixels);

    translate_annotation(s.annotations[0], 40, 0);  // half off the right edge: shrinks to the part inside
    EXPECT_TRUE(rebuild_blur_patch(s, 0));
    // The move gives 90..110, which is cut to the image's width of 100. The rectangle shrinks with
    // the patch so that their sizes stay equal.
    EXPECT_EQ(blur().rect, (IRect{90, 30, 100, 50}));

    // Holding a reference keeps the old patch alive, so a new one cannot turn up at the same
    // address and pass the comparison below.
    const auto old_patch = blur().patch;
    translate_annotation(s.annotations[0], 100, 0);  // wholly off: the old pixels stay
    EXPECT_FALSE(rebuild_blur_patch(s, 0));
    // The rectangle keeps its moved place outside the image; a failed rebuild changes neither it
    // nor the patch.
    EXPECT_EQ(blur().rect, (IRect{190, 30, 200, 50}));
    EXPECT_EQ(blur().patch, old_patch);

    EXPECT_FALSE(rebuild_blur_patch(s, 1));  // not a Blur
    // An index past the end is answered with false, like a wrong kind.
    EXPECT_FALSE(rebuild_blur_patch(s, 7));
}

}  // namespace
}  // namespace zorvek
