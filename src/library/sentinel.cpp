/*
 * Works out where the tab sits, what its pixels are and how it fades, without calling the system.
 * The owner of the state runs one tick per timer message, handing in time and cursor, and gets
 * back only what changed: a new timer interval, a new opacity, or neither. Highlighting alters the
 * same state between ticks, and a later tick ends it. The hot zone is only read from the state
 * here, so the owner must store it there and renew it when the work area changes.
 */
#include "library/sentinel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/units.hpp"

namespace zorvek {

std::uint8_t sentinel_target_alpha(SentinelMode mode) {
    switch (mode) {
        case SentinelMode::Highlight:
        case SentinelMode::GalleryOpen:
            return 245;
        case SentinelMode::Hover:
            return 210;
        case SentinelMode::Hidden:
            break;
    }
    return 0;
}

SentinelGeometry sentinel_geometry(const IRect& work) {
    // Added in 64 bits so that the sum cannot overflow. For a work area with top 0, right 1920 and
    // bottom 1040, mid is 520, the window spans (1906, 488) to (1924, 552) and the zone (1906,
    // 470) to (1920, 570).
    const std::int32_t mid = static_cast<std::int32_t>((std::int64_t{work.top} + work.bottom) / 2);
    SentinelGeometry g;
    g.window = {work.right - 14, mid - 32, work.right - 14 + SENTINEL_WIDTH, mid - 32 + SENTINEL_HEIGHT};
    g.zone = {work.right - 14, mid - 50, work.right, mid + 50};
    g.near_zone = sentinel_near_zone(g.zone);
    return g;
}

IRect sentinel_near_zone(const IRect& zone) {
    return {zone.left - SENTINEL_NEAR_MARGIN, zone.top - SENTINEL_NEAR_MARGIN, zone.right + SENTINEL_NEAR_MARGIN,
            zone.bottom + SENTINEL_NEAR_MARGIN};
}

namespace {

// Premultiplied "over": each channel becomes source + old x (255 - a) / 255, capped at 255.
void composite_over(std::uint8_t* px, unsigned blue, unsigned green, unsigned red, unsigned alpha) {
    // The colours must already be multiplied by alpha. Blue 17 at alpha 127 over an old 235 gives
    // 17 + 235 x 128 / 255 = 134.
    const unsigned src[4] = {blue, green, red, alpha};
    for (int c = 0; c < 4; ++c) px[c] = static_cast<std::uint8_t>(std::min(255u, src[c] + px[c] * (255 - alpha) / 255));
}

// Draws a line from (sx, sy) along (vx, vy) by measuring each pixel centre's distance to it. The
// vector must not be zero, as its squared length is a divisor, and the rows must lie within the
// bitmap, as the index is not checked.
void draw_chevron_stroke(std::vector<std::uint8_t>& pixels, int first_row, int last_row, float sx, float sy,
                         float vx, float vy) {
    const float length2 = vx * vx + vy * vy;
    for (int py = first_row; py <= last_row; ++py) {
        for (int px = 2; px <= 14; ++px) {
            const float x = static_cast<float>(px) + 0.5f;
            const float y = static_cast<float>(py) + 0.5f;
            // The nearest point as a fraction of the line; the clamp holds it between the two
            // ends, which makes them round.
            const float o = std::clamp(((x - sx) * vx + (y - sy) * vy) / length2, 0.0f, 1.0f);
            const float dx = x - (sx + o * vx);
            const float dy = y - (sy + o * vy);
            // Full up to a distance of 0.55, gone at 1.55: a centre 1.05 away gets 0.5, hence
            // alpha 127.
            const float coverage = std::clamp(1.55f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            if (coverage <= 0.0f) continue;
            const unsigned a = static_cast<unsigned>(coverage * 255.0f);
            if (a == 0) continue;
            composite_over(&pixels[(std::size_t(py) * SENTINEL_WIDTH + px) * 4], 36 * a / 255, 32 * a / 255,
                           32 * a / 255, a);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> draw_sentinel_picture() {
    std::vector<std::uint8_t> pixels(std::size_t{SENTINEL_WIDTH} * SENTINEL_HEIGHT * 4, 0);
    // A rounded rectangle 22 x 64 with corner radius 7 centred on (8, 32), cut by the bitmap's edges.
    for (int py = 0; py < SENTINEL_HEIGHT; ++py) {
        for (int px = 0; px < SENTINEL_WIDTH; ++px) {
            const float coverage = std::clamp(7.5f - box_distance(px, py, 8.0f, 32.0f, 4.0f, 25.0f), 0.0f, 1.0f);
            if (coverage <= 0.0f) continue;
            const unsigned a = static_cast<unsigned>(coverage * 235.0f);
            if (a > 0) composite_over(&pixels[(std::size_t(py) * SENTINEL_WIDTH + px) * 4], a, a, a, a);
        }
    }
    // The strokes meet at the tip (5, 32). They come after the body because they are blended onto
    // it.
    draw_chevron_stroke(pixels, 26, 35, 11.5f, 28.5f, -6.5f, 3.5f);
    draw_chevron_stroke(pixels, 29, 38, 5.0f, 32.0f, 6.5f, 3.5f);
    return pixels;
}

// Leaves the current opacity alone, so the following ticks fade it up from where it is. A call
// during a highlight starts its 3000 ms again.
bool sentinel_highlight(SentinelState& state, std::uint64_t now_ms) {
    state.mode = SentinelMode::Highlight;
    state.target_alpha = sentinel_target_alpha(SentinelMode::Highlight);
    state.highlight_start_ms = now_ms;
    if (state.timer_interval_ms == SENTINEL_FAST_MS) return false;
    state.timer_interval_ms = SENTINEL_FAST_MS;
    return true;
}

SentinelTick sentinel_tick(SentinelState& state, std::uint64_t now_ms, bool feature_enabled,
                           const std::optional<IPoint>& cursor) {
    SentinelTick tick;
    if (state.mode == SentinelMode::Highlight) {
        // If the clock was set back, the elapsed time counts as 0; the unsigned difference would
        // wrap and end the highlight at once.
        const std::uint64_t elapsed = now_ms >= state.highlight_start_ms ? now_ms - state.highlight_start_ms : 0;
        if (elapsed >= SENTINEL_HIGHLIGHT_MS) state.mode = SentinelMode::Hidden;
    }
    bool near = false;
    const bool in_zone = feature_enabled && cursor && rect_contains(state.zone, cursor->x, cursor->y);
    // Runs after the expiry above, so a highlight that ends with the cursor in the zone turns into
    // Hover in the same tick. GalleryOpen is left as it is.
    if (state.mode == SentinelMode::Hidden || state.mode == SentinelMode::Hover)
        state.mode = in_zone ? SentinelMode::Hover : SentinelMode::Hidden;
    // Derived from the mode on each tick, replacing any target stored before.
    state.target_alpha = sentinel_target_alpha(state.mode);
    if (feature_enabled && cursor) near = rect_contains(sentinel_near_zone(state.zone), cursor->x, cursor->y);

    // Tests the opacity before this tick's fade, so the tick that reaches 0 still runs fast and
    // the next may slow down. A cursor near the zone keeps the timer fast, so its entry is noticed
    // sooner.
    const bool idle = state.mode == SentinelMode::Hidden && state.alpha == 0 && state.target_alpha == 0 && !near;
    const std::uint32_t interval = idle ? SENTINEL_SLOW_MS : SENTINEL_FAST_MS;
    if (interval != state.timer_interval_ms) {
        state.timer_interval_ms = interval;
        tick.new_interval = interval;
    }
    if (state.alpha != state.target_alpha) {
        const int diff = int(state.target_alpha) - int(state.alpha);
        // The last step is cut to what remains: from 0 to 245 takes seven steps of 32 and one of
        // 21.
        const int step = std::min(std::abs(diff), int(SENTINEL_FADE_STEP));
        state.alpha = static_cast<std::uint8_t>(std::clamp(int(state.alpha) + (diff > 0 ? step : -step), 0, 255));
        tick.new_alpha = state.alpha;
    }
    return tick;
}

}  // namespace zorvek
