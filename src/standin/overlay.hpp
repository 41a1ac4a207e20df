// Stand-in for the capture overlay's portable types, used only while the
// overlay module is not part of the tree.
#pragma once
#include <cstdint>

namespace zorvek {

struct IRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

enum class OverlayPaintState : std::uint8_t { NotPainted = 0, Painted = 1, Closed = 2 };

}  // namespace zorvek
