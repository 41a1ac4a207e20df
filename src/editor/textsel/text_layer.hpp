// The recognised text of the editor image: the OCR request it waits for, the
// characters that stay (clamped, oversized ones dropped, sorted in reading
// order), its lines and blocks, and which characters a Blur hides.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "geometry.hpp"
#include "ocr/ocr_result.hpp"

namespace zorvek {

struct EditorState;

enum class TextState : std::uint8_t { None = 0, Reading = 1, Ready = 2, Unavailable = 3 };

// One OCR line with at least one visible character: the union box of its
// non-blank characters and the index range [start, end) of its whole run.
struct LayerLine {
    FRect box;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const LayerLine&, const LayerLine&) = default;
};

struct TextLayer {
    // Sorted by (line, index); absent until a reply arrived, and with it lines,
    // block_boxes and hidden.
    std::optional<std::vector<OcrChar>> chars;
    std::vector<LayerLine> lines;
    // By block number: union of that block's non-blank boxes; left > right marks an empty entry.
    std::vector<FRect> block_boxes;
    std::vector<std::uint8_t> hidden;  // 1: in no line, or under a Blur
    std::optional<std::size_t> anchor;  // where the current selection began
    std::vector<std::size_t> selected;  // ascending character indices
    bool has_selection = false;         // a finished selection exists
    std::uint64_t request_id = 0;       // the OCR request whose reply is awaited
    bool select_all_pending = false;    // Ctrl+A came while the text was being read
    TextState text_state = TextState::None;
};

// Ids of the editor's OCR requests: process-wide, from 1, never repeated.
std::uint64_t next_ocr_request_id();

// Resets the layer for a new request of the current image (Reading, no
// characters, click counting forgotten) and returns the request's id; the
// caller starts the worker with the image and that id.
std::uint64_t start_ocr_request(EditorState& state);

// The OCR worker of request `request_id` could not be started: when that is
// the awaited request, the text becomes unavailable as after an error reply
// (it would otherwise read "Reading text..." for good).
void ocr_worker_failed(EditorState& state, std::uint64_t request_id);

// Builds the layer from a reply's characters against an image of width x height.
void build_text_layer(TextLayer& layer, std::vector<OcrChar> chars, std::uint32_t width, std::uint32_t height);

// The accepted reply of the awaited request (its id already checked): the
// layer becomes Ready, or Unavailable after an error. Serves a pending Ctrl+A.
void accept_ocr_chars(EditorState& state, std::vector<OcrChar> chars);
void accept_ocr_error(EditorState& state);

// Forgets the selection of recognised text (anchor, selected characters).
void clear_text_selection(TextLayer& layer);

// Recomputes `hidden` after any change of the annotation list.
void refresh_text_layer(EditorState& state);

// Whether an image point lies near a line that has a visible character: within
// max(0.35 x its height, tolerance) of its box.
bool near_text_line(const TextLayer& layer, float x, float y, float tolerance);

// Selects every visible character (or remembers the wish while reading).
void select_all_text(EditorState& state);

// Selected characters that are not white space (the status strip's count).
std::size_t selected_visible_char_count(const TextLayer& layer);

// Replies that OCR workers have posted and not yet been taken. A reply
// message's pointer is trusted only when it is found here: a forged post
// cannot make the editor read or free memory it does not own. A recorded
// reply belongs to the registry until it is claimed or taken back; replies to
// a window that closes are freed here, since their messages die with it.
class OcrReplyRegistry {
public:
    using Release = void (*)(const void* reply);
    // A window opens for replies / closes: its outstanding replies are freed
    // and later ones refused.
    void open_target(std::uintptr_t target);
    void close_target(std::uintptr_t target);
    // The worker records its reply just before posting it to `target`; false
    // (nothing recorded) when that window is not open for replies.
    bool record(const void* reply, std::uint64_t request_id, std::uintptr_t target, Release release);
    // The worker takes it back when the post failed: true when it was still
    // recorded (the worker frees it), false when the registry freed it already.
    bool forget(const void* reply);
    // The receiver claims a posted pointer: its request id when it was recorded
    // (and now removed; the receiver frees it), none for any other pointer.
    std::optional<std::uint64_t> claim(const void* reply);
    std::size_t outstanding() const;

private:
    struct Entry {
        std::uint64_t request_id;
        std::uintptr_t target;
        Release release;
    };
    mutable std::mutex lock_;
    std::map<const void*, Entry> replies_;
    std::set<std::uintptr_t> open_;
};

// The registry of the process: replies may outlive the editor that asked.
OcrReplyRegistry& ocr_reply_registry();

}  // namespace zorvek
