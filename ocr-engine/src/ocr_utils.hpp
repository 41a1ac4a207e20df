#pragma once
// Image plumbing of the OCR engine: the RGB image form, padding, the detection
// size rule, tensor normalisation, resizing, border following, polygon fill and
// the straightened crop of one detected box.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry.hpp"
#include "ocr_types.hpp"

namespace zorvek {

// Packed 8-bit red, green, blue, rows top-down with no gap.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Detection reads the padded image at its own scale: the model input is the image in its
// top-left corner, extended with its padding colour to the next multiple of 32 on each
// side (and to DET_MIN_MODEL_SIDE). Shrinking
// it instead squashed a tightly snipped line (13 to 43 pixels high) by up to half, too
// small for the detector along most of its length. The ratios (model pixels per image
// pixel) are therefore 1.
struct DetectionScale {
    uint32_t src_width = 0;
    uint32_t src_height = 0;
    uint32_t dst_width = 0;
    uint32_t dst_height = 0;
    float ratio_width = 1.0f;
    float ratio_height = 1.0f;
};

// The detector misses much of a line snipped with a pixel or two to spare unless there is
// background below it: a tight crop of a 13 px line (32 rows once padded) loses the middle of
// the line at 32 model rows and reads whole at 64. So the model input is never smaller.
constexpr uint32_t DET_MIN_MODEL_SIDE = 64;

// Model side for one padded side: the next multiple of 32, at least DET_MIN_MODEL_SIDE.
uint32_t detection_side(uint32_t side);
DetectionScale make_detection_scale(uint32_t padded_width, uint32_t padded_height);

using Rgb = std::array<uint8_t, 3>;

// The per-channel medians of the pixels added to it: the background of a crop or a border.
class ColourMedian {
public:
    void add(const uint8_t* rgb) {
        for (size_t c = 0; c < 3; ++c) ++hist_[c][rgb[c]];
        ++count_;
    }
    // White when nothing was added.
    Rgb median() const;

private:
    std::array<std::array<uint64_t, 256>, 3> hist_{};
    uint64_t count_ = 0;
};

// The colour of the image's outermost rows and columns, channel by channel the median (white
// for an empty image): the background a snip of text is cut from.
Rgb border_colour(const RgbImage& image);

// The colour of all the image's pixels, channel by channel the median (white for an empty
// image): the background of a line crop, which shows it in most of its pixels.
Rgb background_colour(const RgbImage& image);

// How far two colours stand apart: their channels' differences summed (0 to 765).
int colour_distance(const uint8_t* a, const uint8_t* b);

// The image with OCR_PAD_PX pixels of its border colour added on every side. A white frame
// around a dark snip would stand beside its text where the snip is tight: the detector
// takes the frame's edge for text, joins rows and loses others.
RgbImage pad_image(const RgbImage& image);

// The colour pad_image gave a padded image (its corner pixel).
Rgb padding_colour(const RgbImage& padded);

// Whether the image holds text drawn without smoothing: nearly every pixel that differs
// from the background (its per-channel median) is the ink colour itself (the one farthest
// from it), not a shade between the two. Edges smoothed in grey or colour make a third to
// nine tenths of such pixels shades; text drawn without smoothing none. An image with too
// little contrast to tell is taken as smoothed.
bool drawn_without_smoothing(const RgbImage& image);

// Text drawn without smoothing, softened as if its edges were smoothed: a Gaussian blur of
// `sigma` pixels. Measured on GDI-drawn lines without smoothing, 0.5 to 0.7
// reads the most backslashes and letters; more blurs letters together.
constexpr float ALIASED_SOFTEN_SIGMA = 0.6f;
// For a second reading of a line that reads as a path: softer still.
constexpr float ALIASED_PATH_SOFTEN_SIGMA = 0.85f;
RgbImage soften_aliased_text(const RgbImage& image, float sigma = ALIASED_SOFTEN_SIGMA);

// Triangle-filter resize (copies when the size already matches).
RgbImage resize_rgb_triangle(const RgbImage& image, uint32_t width, uint32_t height);

// [1, 3, height, width] planes red, green, blue: value = p * scale - mean * scale.
std::vector<float> normalize_to_tensor(const RgbImage& image, const std::array<float, 3>& mean,
                                       const std::array<float, 3>& scale);

// One image row (packed red, green, blue) normalised into three planes' rows:
// value = p * scale - offset, offset being mean * scale formed once per channel.
void normalize_rgb_row(const uint8_t* row, uint32_t width, const float scale[3], const float offset[3], float* r,
                       float* g, float* b);

// normalize_rgb_row of the first image_width pixels of `row` (none when it is null), the
// rest of the `width` values set to `fill` (a colour already normalised).
void normalize_extended_row(const uint8_t* row, uint32_t image_width, uint32_t width, const float scale[3],
                            const float offset[3], const float fill[3], float* r, float* g, float* b);

// normalize_to_tensor of the image extended with `colour` to width x height (its top-left
// corner stays in place; a larger image is cut to the size).
void extend_to_tensor(const RgbImage& image, uint32_t width, uint32_t height, Rgb colour,
                      const std::array<float, 3>& mean, const std::array<float, 3>& scale, FloatBuffer& tensor);

// resize_rgb_triangle followed by normalize_to_tensor, written straight into `tensor`
// (resized to 3 x width x height values) without the resized image in between.
void resize_to_tensor(const RgbImage& image, uint32_t width, uint32_t height, const std::array<float, 3>& mean,
                      const std::array<float, 3>& scale, FloatBuffer& tensor, bool sharp = false);

using Contour = std::vector<IPoint>;

// Every border (outer and hole) of a two-level map, in the order found by the raster scan.
std::vector<Contour> trace_borders(const uint8_t* map, uint32_t width, uint32_t height);

// Marks (sets to 1) the pixels inside and on the closed polygon; points may lie outside the mask.
void fill_polygon(uint8_t* mask, uint32_t width, uint32_t height, const std::vector<IPoint>& polygon);

inline constexpr const char* NO_PROJECTION_MESSAGE = "Failed to create projection transformation";

// Width and height of crop_quad's result for these corners (turned when tall), without
// cropping; none for fewer than four corners.
struct CropSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
CropSize crop_quad_size(const std::vector<Point>& corners);

// The box's quadrilateral straightened to an upright image (turned a quarter when tall);
// none when no projective transform exists for its corners.
std::optional<RgbImage> crop_quad(const RgbImage& image, const std::vector<Point>& corners);

// Row-parallel loop on a few worker threads; small jobs run inline.
void parallel_rows(uint32_t rows, size_t work_per_row, void (*fn)(void* ctx, uint32_t begin, uint32_t end), void* ctx);

}  // namespace zorvek
