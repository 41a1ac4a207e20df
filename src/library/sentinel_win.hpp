// The edge tab: a small layered window at the middle of the work area's
// right edge that lights up after snips and near the cursor, and opens the
// gallery when clicked. Main thread only.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "library/sentinel.hpp"

namespace zorvek {

// True from start-up whatever the settings say; only the tray's gallery
// toggle changes it. The tab's timer and click read it.
extern std::atomic<bool> gallery_feature_enabled;

inline constexpr UINT_PTR SENTINEL_TIMER_ID = 6741;
inline constexpr const wchar_t* SENTINEL_CLASS = L"ZorvekSentinel";
// A property of the tab window holding 1 << 24 | target alpha << 16 | alpha
// << 8 | mode, so that what the tab shows can be read from outside the
// process (Wine draws no partial alpha on screen).
inline constexpr const wchar_t* SENTINEL_STATE_PROPERTY = L"ZorvekSentinelState";

// Creates the tab once; later calls do nothing. Without a window or picture
// the tab stays absent. Its click reaches the main loop through
// post_main_message, whichever thread id the callers name.
void create_sentinel(DWORD main_thread_id);
// Lights the tab for three seconds after a snip, creating it if needed.
void highlight_sentinel(DWORD main_thread_id);
// Shows the tab's picture at that constant opacity.
void update_sentinel_alpha(std::uint8_t alpha);
// Sets the mode from outside (gallery opened or closed, gallery turned off),
// and the target alpha when one is given.
void set_sentinel_mode(SentinelMode mode, std::optional<std::uint8_t> target_alpha = std::nullopt);

// The tab's window and state; null while the tab does not exist.
HWND sentinel_window();
const SentinelState* sentinel_state();

// Decodes SENTINEL_STATE_PROPERTY of a tab window of any process; none when it is missing.
struct PublishedSentinelState {
    SentinelMode mode;
    std::uint8_t alpha;
    std::uint8_t target_alpha;
};
inline std::uintptr_t pack_sentinel_property(const SentinelState& state) {
    return (std::uintptr_t{1} << 24) | (std::uintptr_t{state.target_alpha} << 16) | (std::uintptr_t{state.alpha} << 8) |
           static_cast<std::uintptr_t>(state.mode);
}
inline std::optional<PublishedSentinelState> read_sentinel_property(HWND tab) {
    const auto packed = reinterpret_cast<std::uintptr_t>(GetPropW(tab, SENTINEL_STATE_PROPERTY));
    if (!(packed >> 24)) return std::nullopt;
    return PublishedSentinelState{static_cast<SentinelMode>(packed & 0xFF), static_cast<std::uint8_t>(packed >> 8),
                                  static_cast<std::uint8_t>(packed >> 16)};
}

}  // namespace zorvek
