#pragma once
// Text detection: the detection network and the post-processing that turns its
// probability map into scored four-cornered boxes.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "geometry.hpp"
#include "ocr_utils.hpp"
#include "ort_api.hpp"

namespace zorvek {

// One part of a detection model cut into parts that run in turn (see
// ocr-engine/tools/split_detector.py). A whole part runs once on whole maps; a banded
// part runs on horizontal bands of its maps, each band with `context_rows` image rows of
// context on either side that are cut off its outputs again, so that every output row
// is the one the whole model computes.
struct DetectorPart {
    SessionPtr session;
    std::vector<std::string> input_names;
    std::vector<std::string> output_names;
    bool banded = false;
    uint32_t context_rows = 0;
    // Image rows one row stands for, of each input and then each output; 0 for a
    // one-row map (a pooled scale), which a band takes whole.
    std::vector<uint32_t> strides;
    std::vector<int64_t> output_channels;
};

struct DbNet {
    std::vector<std::string> input_names;
    SessionPtr session;
    // Without a session, detection runs these parts: the first takes the model input,
    // the last one's first output is the probability map.
    std::vector<DetectorPart> parts;
};

// Reads a part's names and its plan (metadata "band": "whole" or the context rows, a
// multiple of 32; "strides": one number per input and output) from its session.
std::optional<OcrEngineError> describe_detector_part(DetectorPart& part);

// Band height of the banded parts: about DET_BAND_PIXELS pixels (besides the context
// rows), rounded down to a multiple of 32 rows, but at least DET_MIN_BAND_ROWS so that
// a wide image does not spend most of its work on context.
constexpr size_t DET_BAND_PIXELS = 256 * 1024;
constexpr uint32_t DET_MIN_BAND_ROWS = 128;
uint32_t detection_band_rows(uint32_t width);

constexpr std::array<float, 3> DET_MEAN = {123.675f, 116.28f, 103.53f};
constexpr std::array<float, 3> DET_SCALE = {1.0f / 58.395f, 1.0f / 57.12f, 1.0f / 57.375f};
constexpr uint8_t DET_BINARY_THRESHOLD = 64;
constexpr float DET_MIN_SIDE = 3.0f;
constexpr float DET_BOX_THRESHOLD = 0.4f;
constexpr float DET_UNCLIP_RATIO = 1.4f;
constexpr float DET_MIN_UNCLIPPED_SIDE = 5.0f;

struct MinAreaBox {
    std::array<FPoint, 4> corners;  // top-left, top-right, bottom-right, bottom-left
    float short_side = 0.0f;
};

// Smallest rotated rectangle around the points, snapped outwards to whole pixels.
// An empty list gives four zero corners.
MinAreaBox min_area_box(const std::vector<IPoint>& points);

// A box whose corners stand off the level by at most this share of its height is made level.
constexpr float DET_LEVEL_SKEW = 0.25f;

// The smallest rectangle around the region of a level line tilts by a pixel or two toward
// its tallest letters at one end. Its crop then reads level text resampled along a slant
// ("budqet", "mccting") and its bounding rectangle reaches into the lines above and below.
// A box that stands off the level by no more than DET_LEVEL_SKEW of its height becomes the
// level rectangle around the grown outline, which holds all of the region; a box of text
// that is really turned is left as it is.
void level_box(MinAreaBox& box, const std::vector<IPoint>& outline);

// Probability byte of one map value (NaN gives 0).
uint8_t probability_byte(float p);

// Mean probability inside the contour's polygon.
float contour_score(const Contour& contour, const float* prob, uint32_t width, uint32_t height);

// The rectangle grown by the unclip distance; its outline with the first vertex repeated, or none.
std::optional<std::vector<IPoint>> unclip_box(const std::array<FPoint, 4>& corners);

// Map one final corner coordinate back to the padded image.
uint32_t map_back(float v, float ratio, uint32_t bound);

// Post-processing of a probability map of scale.dst_width x scale.dst_height values.
std::vector<DetectedBox> boxes_from_probability_map(const float* prob, const DetectionScale& scale);

// The model's probability map for the padded image (dst_width x dst_height floats, the
// first values of the model's first output); band_rows (a multiple of 32, 0 for the
// default) sets the band height of a model run in parts.
EngineResult<FloatBuffer> detection_probability_map(const DbNet& net, const RgbImage& padded,
                                                    const DetectionScale& scale, uint32_t band_rows = 0);

EngineResult<std::vector<DetectedBox>> detect_text_boxes(const DbNet& net, const RgbImage& padded,
                                                         const DetectionScale& scale);

}  // namespace zorvek
