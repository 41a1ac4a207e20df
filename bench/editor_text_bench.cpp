// Prints how long the editor's text work takes: building the text layer of a
// screenful of recognised characters with a select-all and its highlight runs
// (against one 60 Hz frame and a bare copy-and-sort of the same characters),
// and blurring a 1920x1080 selection (against a plain copy of its pixels).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "editor/editor_state.hpp"
#include "editor/model/blur.hpp"
#include "editor/render/annotation_render.hpp"
#include "editor/render/paint_plan.hpp"
#include "editor/textsel/text_selection.hpp"
#include "text_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty; for an
// even count this is the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times `f` as a whole on each run and returns the middle time, so `f` should leave behind a
// result that is used later. `runs` must be at least 1, which main ensures.
template <class F>
double median_ms(int runs, F&& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(ms);
}

// The screenful, reported in a shuffled order as the OCR may give them.
std::vector<zorvek::OcrChar> shuffled_screenful_of_text() {
    // The fixed seed gives the same shuffle each time, so runs of the bench sort the same input.
    std::vector<zorvek::OcrChar> chars = zorvek::bench::screenful_of_text();
    std::shuffle(chars.begin(), chars.end(), std::mt19937(7));
    return chars;
}

std::shared_ptr<const zorvek::Bitmap> screenshot(std::uint32_t w, std::uint32_t h) {
    zorvek::Bitmap b;
    b.width = w;
    b.height = h;
    b.pixels.resize(std::size_t{w} * h * 4);
    std::mt19937 rng(3);
    // The pointer difference is the byte's index. At most 63 + 190 = 253, so the sum fits a byte
    // without wrapping.
    for (auto& v : b.pixels) v = static_cast<std::uint8_t>(rng() % 64 + (&v - b.pixels.data()) % 191);
    return std::make_shared<const zorvek::Bitmap>(std::move(b));
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0 from atoi, which becomes 1, so the median has a value to
    // read.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    using namespace zorvek;
    const std::vector<OcrChar> chars = shuffled_screenful_of_text();

    EditorState state;
    state.image = screenshot(1920, 1080);
    // Adds up over all the runs and is divided by `runs` when printed. Using the count in the
    // output also keeps the timed work from being optimised away.
    std::size_t runs_found = 0;
    // One pass covers the whole path from raw characters to highlight boxes, and each run starts a
    // new request, so the layer is built again each time.
    const double layer_ms = median_ms(runs, [&] {
        start_ocr_request(state);
        accept_ocr_chars(state, chars);
        select_all_text(state);
        const ViewTransform t = view_transform(state);
        for (const FRect& r : selection_rects(state.text_layer, state.text_layer.selected))
            runs_found += ocr_highlight_plan(r, t).box.right > 0;
    });
    std::size_t sorted_first = 0;
    // The copy is made inside the timed span, so each run sorts the shuffled order and not an
    // already sorted list.
    const double sort_ms = median_ms(runs, [&] {
        std::vector<OcrChar> copy = chars;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const OcrChar& a, const OcrChar& b) { return a.line != b.line ? a.line < b.line : a.index < b.index; });
        sorted_first += copy.front().ch;
    });
    std::printf("text layer of %zu characters, select all and its %zu highlight runs: median %.3f ms over %d runs\n",
                chars.size(), runs_found / static_cast<std::size_t>(runs), layer_ms, runs);
    std::printf("bare copy and sort of the same characters: median %.3f ms (%zu)\n", sort_ms, sorted_first % 2);
    // A frame lasts 1000 / 60 = 16.67 ms, so a layer time of 5 ms prints a share of 0.300.
    std::printf("ratio to the copy and sort: %.1f; share of one 60 Hz frame: %.3f (goal < 1)\n", layer_ms / sort_ms,
                layer_ms / (1000.0 / 60));

    // Covers the image exactly, so the blur and the crop work on the same 1920x1080 pixels.
    const IRect whole{0, 0, 1920, 1080};
    std::size_t checksum = 0;
    // Reading one byte of the result into the checksum, printed below, gives the blur and the copy
    // a visible effect, so neither can be dropped.
    const double blur_ms = median_ms(runs, [&] { checksum += blur_patch(*state.image, whole)->pixels[12345]; });
    const double copy_ms = median_ms(runs, [&] { checksum += crop_bitmap(*state.image, whole).pixels[12345]; });
    std::printf("blur_patch of a 1920x1080 selection: median %.2f ms (%zu)\n", blur_ms, checksum % 2);
    std::printf("plain copy of the same pixels: median %.2f ms\n", copy_ms);
    std::printf("ratio blur / copy: %.1f (goal <= 10)\n", blur_ms / copy_ms);
    return 0;
}
