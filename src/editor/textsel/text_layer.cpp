/*
 * Keeps the recognized characters of the image ready for selection and tracks the replies that
 * carry them. start_ocr_request empties the layer and gives it a new id; the result then arrives
 * through accept_ocr_chars, which builds lines, block boxes and hidden flags, or through
 * accept_ocr_error. The flags run parallel to the characters, and refresh_text_layer brings them
 * in line with the blur annotations. The registry separately records which reply belongs to which
 * open target, under a lock, so that each recorded reply is claimed, forgotten or released with
 * its target.
 */
#include "editor/textsel/text_layer.hpp"

#include <algorithm>
#include <limits>

#include "editor/editor_state.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

// Counts up atomically from 1, so concurrent callers get different ids.
std::atomic<std::uint64_t> g_next_request_id{1};

FRect box_of(const OcrChar& c) {
    return {static_cast<float>(c.left), static_cast<float>(c.top), static_cast<float>(c.right),
            static_cast<float>(c.bottom)};
}

FRect unite(const FRect& a, const FRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// An inside-out box, the neutral start for unite: joining it with a real box gives exactly that
// box. Block numbers without a usable character keep it in block_boxes.
constexpr FRect EMPTY_BLOCK{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};

}  // namespace

void clear_text_selection(TextLayer& layer) {
    layer.anchor.reset();
    layer.selected.clear();
    layer.has_selection = false;
}

std::uint64_t next_ocr_request_id() { return g_next_request_id.fetch_add(1); }

std::uint64_t start_ocr_request(EditorState& state) {
    TextLayer& layer = state.text_layer;
    const std::uint64_t id = next_ocr_request_id();
    layer.chars.reset();
    layer.lines.clear();
    layer.block_boxes.clear();
    layer.hidden.clear();
    clear_text_selection(layer);
    // Forgetting the last click makes the next press count as the first of a new run.
    state.last_click.reset();
    state.click_count = 0;
    layer.text_state = TextState::Reading;
    layer.request_id = id;
    return id;
}

// Filters the reply, sorts it into reading order and derives lines, block boxes and flags from the
// result. Lines refer to characters by index, so the order must not change once they are built.
void build_text_layer(TextLayer& layer, std::vector<OcrChar> input, std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<std::int32_t>(std::min<std::uint32_t>(width, std::numeric_limits<std::int32_t>::max()));
    const auto h = static_cast<std::int32_t>(std::min<std::uint32_t>(height, std::numeric_limits<std::int32_t>::max()));
    const std::size_t reply_size = input.size();
    std::vector<OcrChar> kept;
    kept.reserve(input.size());
    for (OcrChar c : input) {
        if (c.ch < 32 || (c.ch >= 127 && c.ch <= 159)) continue;
        c.left = std::clamp(c.left, 0, w);
        c.right = std::clamp(c.right, 0, w);
        c.top = std::clamp(c.top, 0, h);
        c.bottom = std::clamp(c.bottom, 0, h);
        // Boxes that are empty, inverted or wholly outside the image have no area left after
        // clamping and are dropped.
        if (c.right <= c.left || c.bottom <= c.top) continue;
        kept.push_back(c);
    }

    std::vector<std::int32_t> heights;
    for (const OcrChar& c : kept)
        if (!is_unicode_white_space(c.ch)) heights.push_back(c.bottom - c.top);
    std::sort(heights.begin(), heights.end());
    // With an even count this is the upper of the two middle heights.
    const std::int32_t median = heights.empty() ? 0 : heights[heights.size() / 2];
    if (!kept.empty()) {
        // Sizes are clamped to the image, so these products stay small.
        const std::int64_t m = std::max(median, 1);
        const std::int64_t max_height = std::max<std::int64_t>({h / 3, 3 * m, 18});
        const std::int64_t max_width = std::max<std::int64_t>({w / 3, 6 * m, 12});
        // Drops boxes far too large for the text around them. In a 300 x 90 image with a median
        // height of 10, the limits are max(30, 30, 18) = 30 high and max(100, 60, 12) = 100 wide,
        // so a character 35 high goes. White space is exempt.
        std::erase_if(kept, [&](const OcrChar& c) {
            return !is_unicode_white_space(c.ch) && (c.bottom - c.top > max_height || c.right - c.left > max_width);
        });
    }
    // The loop below finds a line as a run of equal line numbers, so characters of one line must
    // stand together.
    std::stable_sort(kept.begin(), kept.end(), [](const OcrChar& a, const OcrChar& b) {
        return a.line != b.line ? a.line < b.line : a.index < b.index;
    });

    layer.lines.clear();
    for (std::size_t start = 0; start < kept.size();) {
        std::size_t end = start;
        std::optional<FRect> box;
        while (end < kept.size() && kept[end].line == kept[start].line) {
            if (!is_unicode_white_space(kept[end].ch)) box = box ? unite(*box, box_of(kept[end])) : box_of(kept[end]);
            ++end;
        }
        // The range start to end includes the line's white space, but the box does not. A line of
        // white space alone gets no entry.
        if (box) layer.lines.push_back({*box, start, end});
        start = end;
    }

    layer.block_boxes.clear();
    for (const OcrChar& c : kept) {
        if (is_unicode_white_space(c.ch) || c.block == GAP_SPACE_BLOCK) continue;
        // Every block holds at least one character of the reply; a larger number
        // would only make the list huge, so such a character gets no block box.
        if (c.block >= reply_size) continue;
        if (layer.block_boxes.size() <= c.block) layer.block_boxes.resize(c.block + 1, EMPTY_BLOCK);
        layer.block_boxes[c.block] = unite(layer.block_boxes[c.block], box_of(c));
    }

    // Everything starts hidden and only characters in a line are shown, so those of lines without
    // an entry stay hidden for good.
    layer.hidden.assign(kept.size(), 1);
    for (const LayerLine& line : layer.lines) std::fill(layer.hidden.begin() + line.start, layer.hidden.begin() + line.end, 0);
    layer.chars = std::move(kept);
}

void accept_ocr_chars(EditorState& state, std::vector<OcrChar> chars) {
    // Without an image the size is 0 x 0, and clamping then drops every character.
    const std::uint32_t width = state.image ? state.image->width : 0;
    const std::uint32_t height = state.image ? state.image->height : 0;
    build_text_layer(state.text_layer, std::move(chars), width, height);
    state.text_layer.text_state = TextState::Ready;
    refresh_text_layer(state);
    // A select-all made during reading is carried out only now, after the refresh, so that it
    // leaves out characters under a blur.
    if (std::exchange(state.text_layer.select_all_pending, false)) select_all_text(state);
}

void accept_ocr_error(EditorState& state) {
    TextLayer& layer = state.text_layer;
    layer.chars.reset();
    layer.lines.clear();
    layer.block_boxes.clear();
    layer.hidden.clear();
    // Set before the pending select-all is handled: as the state is no longer Reading,
    // select_all_text returns without marking itself pending again.
    layer.text_state = TextState::Unavailable;
    if (std::exchange(layer.select_all_pending, false)) select_all_text(state);
}

void ocr_worker_failed(EditorState& state, std::uint64_t request_id) {
    // A late failure of an older request, or one whose result has already arrived, must not wipe
    // the current layer.
    if (state.text_layer.request_id != request_id || state.text_layer.text_state != TextState::Reading) return;
    accept_ocr_error(state);
}

void refresh_text_layer(EditorState& state) {
    TextLayer& layer = state.text_layer;
    if (!layer.chars || layer.lines.empty()) return;
    std::vector<IRect> blurs;
    for (const Annotation& a : state.annotations)
        if (const auto* blur = std::get_if<ann::Blur>(&a)) blurs.push_back(blur->rect);
    const std::vector<OcrChar>& chars = *layer.chars;
    for (const LayerLine& line : layer.lines) {
        for (std::size_t i = line.start; i < line.end && i < chars.size(); ++i) {
            const OcrChar& c = chars[i];
            const bool covered = std::any_of(blurs.begin(), blurs.end(), [&](const IRect& b) {
                // Any overlap hides the whole character, but touching edges do not: a character
                // ending at x = 20 stays visible beside a blur starting at 20.
                return c.right > b.left && c.left < b.right && c.bottom > b.top && c.top < b.bottom;
            });
            layer.hidden[i] = covered ? 1 : 0;
        }
    }
}

bool near_text_line(const TextLayer& layer, float x, float y, float tolerance) {
    if (!layer.chars) return false;
    for (const LayerLine& line : layer.lines) {
        bool visible = false;
        for (std::size_t i = line.start; i < line.end && i < layer.hidden.size() && !visible; ++i) visible = !layer.hidden[i];
        if (!visible) continue;
        // The margin grows with the line: a height of 20 and a tolerance of 4 give max(7, 4) = 7.
        const float m = std::max(0.35f * line.box.height(), tolerance);
        if (x >= line.box.left - m && x <= line.box.right + m && y >= line.box.top - m && y <= line.box.bottom + m)
            return true;
    }
    return false;
}

void select_all_text(EditorState& state) {
    TextLayer& layer = state.text_layer;
    if (!layer.chars || layer.lines.empty()) {
        // While the text is still being read the wish is only noted; accept_ocr_chars or
        // accept_ocr_error picks it up.
        if (layer.text_state == TextState::Reading) layer.select_all_pending = true;
        return;
    }
    layer.selected.clear();
    for (std::size_t i = 0; i < layer.chars->size(); ++i)
        if (!layer.hidden[i]) layer.selected.push_back(i);
    layer.anchor = 0;
    layer.has_selection = !layer.selected.empty();
    state.selection.reset();
}

std::size_t selected_visible_char_count(const TextLayer& layer) {
    if (!layer.chars) return 0;
    std::size_t count = 0;
    // Visible here means not white space; the hidden flags are not consulted.
    for (const std::size_t i : layer.selected)
        if (i < layer.chars->size() && !is_unicode_white_space((*layer.chars)[i].ch)) ++count;
    return count;
}

void OcrReplyRegistry::open_target(std::uintptr_t target) {
    std::lock_guard guard(lock_);
    open_.insert(target);
}

void OcrReplyRegistry::close_target(std::uintptr_t target) {
    // Replies are collected under the lock and released after it is given up, so no release
    // function runs while the registry is locked.
    std::vector<std::pair<const void*, Release>> dropped;
    {
        std::lock_guard guard(lock_);
        open_.erase(target);
        for (auto it = replies_.begin(); it != replies_.end();) {
            if (it->second.target != target) {
                ++it;
                continue;
            }
            dropped.emplace_back(it->first, it->second.release);
            it = replies_.erase(it);
        }
    }
    for (const auto& [reply, release] : dropped)
        if (release) release(reply);
}

bool OcrReplyRegistry::record(const void* reply, std::uint64_t request_id, std::uintptr_t target, Release release) {
    std::lock_guard guard(lock_);
    // False means nothing was recorded, so the registry will not release this reply and it stays
    // with the caller.
    if (!open_.contains(target)) return false;
    replies_[reply] = Entry{request_id, target, release};
    return true;
}

// Drops the entry without calling its release function. False tells the caller that the reply was
// already claimed, dropped or never recorded.
bool OcrReplyRegistry::forget(const void* reply) {
    std::lock_guard guard(lock_);
    return replies_.erase(reply) > 0;
}

// Looking up and erasing under one lock lets a reply be claimed only once; a second claim, or one
// after its target was closed, gets nothing.
std::optional<std::uint64_t> OcrReplyRegistry::claim(const void* reply) {
    std::lock_guard guard(lock_);
    const auto it = replies_.find(reply);
    if (it == replies_.end()) return std::nullopt;
    const std::uint64_t id = it->second.request_id;
    replies_.erase(it);
    return id;
}

std::size_t OcrReplyRegistry::outstanding() const {
    std::lock_guard guard(lock_);
    return replies_.size();
}

OcrReplyRegistry& ocr_reply_registry() {
    // Created on the first call, which the language makes safe across threads, and shared by all
    // callers.
    static OcrReplyRegistry registry;
    return registry;
}

}  // namespace zorvek
