// The edge tab's portable core: its place on the work area, its picture, and
// the state machine of its modes and fades with time and cursor handed in.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry.hpp"

namespace zorvek {

enum class SentinelMode : std::uint8_t { Hidden = 0, Highlight = 1, Hover = 2, GalleryOpen = 3 };

inline constexpr std::int32_t SENTINEL_WIDTH = 18;
inline constexpr std::int32_t SENTINEL_HEIGHT = 64;
inline constexpr std::uint32_t SENTINEL_FAST_MS = 50;
// While nothing is to be seen or expected the timer slows down.
inline constexpr std::uint32_t SENTINEL_SLOW_MS = 250;
inline constexpr std::uint64_t SENTINEL_HIGHLIGHT_MS = 3000;
inline constexpr std::int32_t SENTINEL_NEAR_MARGIN = 160;
inline constexpr std::uint8_t SENTINEL_FADE_STEP = 32;

// The opacity each mode fades toward.
std::uint8_t sentinel_target_alpha(SentinelMode mode);

struct SentinelGeometry {
    IRect window;     // 18 x 64, overhanging the work area's right edge by 4 pixels
    IRect zone;       // the hot zone
    IRect near_zone;  // the hot zone grown by 160 on every side
};
SentinelGeometry sentinel_geometry(const IRect& work);
IRect sentinel_near_zone(const IRect& zone);

struct SentinelState {
    bool bitmap_ready = false;
    std::uint64_t highlight_start_ms = 0;
    IRect zone;
    std::uint32_t timer_interval_ms = SENTINEL_FAST_MS;
    SentinelMode mode = SentinelMode::Hidden;
    std::uint8_t alpha = 0;
    std::uint8_t target_alpha = 0;
};

// The tab's picture: 18 x 64 premultiplied BGRA, rows top-down; a white
// rounded body with a dark chevron pointing away from the screen edge.
std::vector<std::uint8_t> draw_sentinel_picture();

// Lights the tab after a snip; true when the timer must be restarted at 50 ms.
bool sentinel_highlight(SentinelState& state, std::uint64_t now_ms);

struct SentinelTick {
    std::optional<std::uint32_t> new_interval;  // restart the timer with it
    std::optional<std::uint8_t> new_alpha;      // show the picture at it
};

// One timer tick; `cursor` is none when the cursor position could not be read.
SentinelTick sentinel_tick(SentinelState& state, std::uint64_t now_ms, bool feature_enabled,
                           const std::optional<IPoint>& cursor);

}  // namespace zorvek
