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

struct DbNet {
    std::vector<std::string> input_names;
    SessionPtr session;
};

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

EngineResult<std::vector<DetectedBox>> detect_text_boxes(const DbNet& net, const RgbImage& padded,
                                                         const DetectionScale& scale);

}  // namespace zorvek
