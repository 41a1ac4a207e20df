// The open editor's one record, `EditorState`, with the small records it holds:
// the tool, the pointer gesture in progress, the text being typed, the status
// message. Everything here is portable; the window, its fonts and its GDI
// caches live beside it in the Win32 half.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bitmap.hpp"
#include "editor/chrome/chrome_layout.hpp"
#include "editor/model/annotation.hpp"
#include "editor/textsel/text_layer.hpp"
#include "geometry.hpp"

namespace zorvek {

// The editor's monotonic clock (status fades, nudges, click counting).
using EditorClock = std::chrono::steady_clock;

enum class Tool : std::uint8_t { Select = 0, Pen = 1, Rectangle = 2, Ellipse = 3, Line = 4, Arrow = 5, Text = 6, Crop = 7 };

// Grips of the crop rectangle; Inside moves the whole rectangle.
enum class CropHandle : std::uint8_t {
    TopLeft = 0,
    Top = 1,
    TopRight = 2,
    Right = 3,
    BottomRight = 4,
    Bottom = 5,
    BottomLeft = 6,
    Left = 7,
    Inside = 10,
    None = 11,
};

// Parts of the colour and thickness popover.
enum class PopoverItem : std::uint8_t {
    Palette = 0,
    Recent = 1,
    SvSquare = 2,
    HueSlider = 3,
    HexField = 4,
    Eyedropper = 5,
    Thickness = 6,
    Font = 7,
    Bold = 8,
    TextSize = 9,
    None = 10,
};

// Buttons of the action bar over recognised text or a crop.
enum class ActionButton : std::uint8_t { CopyText = 1, Blur = 2, Cancel = 10, Crop = 11 };

// The pointer gestures; every one but Idle holds the mouse capture.
namespace gestures {

struct Idle {};
// A Rectangle, Ellipse, Line or Arrow being dragged out (image points).
struct DrawShape {
    FPoint start, current;
};
// A pen stroke being gathered; `last_time` is the message time of the last accepted move.
struct DrawPen {
    std::vector<FPoint> points;
    std::int32_t last_time = 0;
};
// Moving annotation `index`; rebuilt from `saved` on every move.
struct MoveAnnotation {
    Annotation saved;
    std::size_t index = 0;
    FPoint start;  // image point of the press
    bool moved = false;
};
// Resizing annotation `index` by one of its handles.
struct ResizeAnnotation {
    Annotation saved;
    std::size_t index = 0;
    bool moved = false;
    Handle handle = Handle::None;
};
// A new crop rectangle between the press and the current image point.
struct CropNew {
    FPoint start, current;
};
// Moving or resizing the crop rectangle from how it was at the press.
struct CropAdjust {
    FRect start_rect;  // x0, y0, x1, y1
    FPoint press;
    CropHandle handle = CropHandle::None;
};
// Dragging a selection of recognised text from a character boundary.
struct SelectText {
    std::size_t boundary = 0;
    IPoint press;  // client point
};
// Panning the view: client point of the press and the offset then.
struct Pan {
    IPoint start;
    FPoint start_pan;
};
// A drag on a popover slider or its colour square.
struct PopoverDrag {
    PopoverItem item = PopoverItem::None;
    std::uint8_t sub_index = 0;
};
// A chrome button held down; it acts when released over itself.
struct ChromePress {
    ChromeButton button = ChromeButton::None;
};
// An action-bar button held down.
struct ActionPress {
    ActionButton button = ActionButton::CopyText;
};

}  // namespace gestures

using Gesture = std::variant<gestures::Idle, gestures::DrawShape, gestures::DrawPen, gestures::MoveAnnotation,
                             gestures::ResizeAnnotation, gestures::CropNew, gestures::CropAdjust,
                             gestures::SelectText, gestures::Pan, gestures::PopoverDrag, gestures::ChromePress,
                             gestures::ActionPress>;

inline bool gesture_is_idle(const Gesture& g) { return std::holds_alternative<gestures::Idle>(g); }

// A Text annotation taken out of the list while it is edited, and where it stood.
struct EditedText {
    std::size_t index = 0;
    ann::Text original;
};

// The text being typed; it becomes an annotation only when committed.
struct TextEdit {
    std::string text;  // UTF-8, "\n" between lines
    std::optional<EditedText> edited;
    FPoint position;         // image point of the first line's top-left
    std::size_t caret = 0;   // character index (code points, "\n" counts one)
    std::uint32_t color = 0;
    float size = 24;
    std::uint8_t bold = 0;
    std::uint8_t font_index = 0;
};

// The fading status message over the canvas.
struct StatusMessage {
    std::string text;
    EditorClock::time_point shown_at;
};

// The last counted click, for double and triple clicks.
struct ClickRecord {
    EditorClock::time_point at;
    IPoint point;  // client point
};

// The system's double-click rule: the longest pause between the clicks and
// how far apart (client pixels on each axis) they may lie.
struct DoubleClickRule {
    std::uint32_t time_ms = 500;
    std::int32_t cx = 4;
    std::int32_t cy = 4;
};

// The popover item under the cursor; `sub_index` picks a swatch or font.
struct PopoverHover {
    PopoverItem item = PopoverItem::None;
    std::uint8_t sub_index = 0;
};

struct EditorState {
    // The document.
    std::shared_ptr<const Bitmap> image;  // replaced (never modified) by crop, undo and redo
    std::vector<Annotation> annotations;  // bottom first
    std::optional<std::size_t> selection;
    std::optional<std::size_t> hover;
    std::vector<UndoSnapshot> undo_stack;  // oldest first, at most UNDO_LIMIT
    std::vector<UndoSnapshot> redo_stack;
    std::uint64_t change_counter = 0;  // +1 on every change of the annotation model
    std::vector<std::uint32_t> recent_colors;  // newest first, at most 8
    std::string screenshots_dir;               // target of Save, copied at open

    // Text: recognised, typed, the hex colour field.
    TextLayer text_layer;
    std::optional<TextEdit> text_edit;
    std::optional<std::string> hex_input;
    std::optional<char16_t> pending_high_surrogate;  // first half of a pair from WM_CHAR

    std::optional<StatusMessage> status;
    Gesture gesture;

    // Eyedropper: the colour under the cursor and where the cursor is, while armed.
    bool eyedropper_armed = false;
    std::uint32_t eyedropper_color = 0;
    IPoint eyedropper_point;

    std::optional<EditorClock::time_point> last_nudge;
    PopoverHover popover_hover;
    ChromeMetrics metrics = chrome_metrics_for_dpi(96);
    std::optional<FRect> crop_rect;  // x0, y0, x1, y1 in image pixels

    // Current drawing settings.
    std::uint32_t color = 255;  // 0x00BBGGRR
    std::int32_t width = 3;     // 1..30
    float font_size = 24;       // 12..120
    float hue = 0, saturation = 1, value = 1;  // HSV of `color`, hue kept for greys
    bool bold = false;
    std::uint8_t font_index = 0;  // row of EDITOR_FONTS

    // View.
    float zoom = 1;  // 0.05..16
    float pan_x = 0, pan_y = 0;  // client position of the image's top-left corner
    bool user_zoomed = false;

    std::optional<ActionButton> action_hover;
    bool popover_snapshot_taken = false;
    bool space_pan = false;
    bool caret_visible = false;
    bool bottom_dock = false;
    bool popover_open = false;
    bool tooltip_shown = false;
    bool mouse_tracking = false;
    bool nc_max_hover = false;
    bool active = true;
    Tool tool = Tool::Select;
    Handle hover_handle = Handle::None;
    std::optional<ClickRecord> last_click;
    std::uint8_t click_count = 0;
    DoubleClickRule double_click;  // the window reads the system's at open
    ChromeButton hovered_button = ChromeButton::None;
    ChromeButton pressed_button = ChromeButton::None;
};

}  // namespace zorvek
