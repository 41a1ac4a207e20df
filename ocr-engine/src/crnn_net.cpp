#include "crnn_net.hpp"

#include "line_gaps.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <optional>

#include "base/text.hpp"
#include "line_strokes.hpp"
#include "reading_rules.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvek {

uint32_t recognition_width(uint32_t w, uint32_t h, float stretch) {
    float q = static_cast<float>(REC_HEIGHT) / static_cast<float>(h);
    float v = static_cast<float>(w) * q * stretch;
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

float line_stretch(const LineGaps& gaps, uint32_t height) {
    const size_t n = std::min<size_t>(gaps.width, gaps.blank.size());
    size_t first = 0;
    while (first < n && gaps.blank[first]) ++first;
    size_t last = n;
    while (last > first && gaps.blank[last - 1]) --last;
    if (last <= first || height == 0) return REC_WIDTH_STRETCH;
    const float pitch = static_cast<float>(last - first) / static_cast<float>(gaps.gaps.size() + 1);
    const float columns = pitch * static_cast<float>(REC_HEIGHT) / static_cast<float>(height);
    if (!(columns > 0.0f)) return REC_WIDTH_STRETCH;
    return std::clamp(REC_LETTER_COLUMNS / columns, REC_WIDTH_STRETCH, REC_MAX_WIDTH_STRETCH);
}

namespace {

constexpr float LOWEST_SCORE = -3.4028235e38f;

// Index of the first score greater than every earlier one (0 when none beats the
// lowest float; not-a-number never wins), found as the row's maximum and then
// its first occurrence, which is the same index.
size_t first_max_index(const float* row, size_t n, float* best) {
    float m = LOWEST_SCORE;
    size_t c = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // maxps keeps its second operand when the first is not a number.
        __m128 m0 = _mm_set1_ps(LOWEST_SCORE), m1 = m0, m2 = m0, m3 = m0;
        for (; c + 16 <= n; c += 16) {
            m0 = _mm_max_ps(_mm_loadu_ps(row + c), m0);
            m1 = _mm_max_ps(_mm_loadu_ps(row + c + 4), m1);
            m2 = _mm_max_ps(_mm_loadu_ps(row + c + 8), m2);
            m3 = _mm_max_ps(_mm_loadu_ps(row + c + 12), m3);
        }
        __m128 v = _mm_max_ps(_mm_max_ps(m0, m1), _mm_max_ps(m2, m3));
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        m = _mm_cvtss_f32(v);
    }
#endif
    for (; c < n; ++c)
        if (row[c] > m) m = row[c];
    *best = LOWEST_SCORE;
    if (!(m > LOWEST_SCORE)) return 0;
    for (c = 0; c < n; ++c)
        if (row[c] == m) break;
    *best = row[c];
    return c;
}

size_t utf8_scalar_count(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// First or last code point of a non-empty UTF-8 text (malformed bytes give their own value).
uint32_t utf8_at(const std::string& s, bool last) {
    size_t i = 0;
    if (last) {
        i = s.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// Whether the space class scores above every class but the winner of this row (the blank
// or a letter) and the blank.
bool space_is_runner_up(const float* row, size_t classes, size_t space, size_t winner) {
    const float s = row[space];
    for (size_t c = 1; c < classes; ++c)
        if (c != space && c != winner && row[c] > s) return false;
    return true;
}

// Letters of Chinese, Japanese or Korean: a line holding one is set in that script.
bool cjk_letter(uint32_t cp) { return written_without_spaces(cp) || (cp >= 0xAC00 && cp <= 0xD7AF); }

// The ASCII mark that the recogniser reads as this letter of a script written without spaces
// when it stands in Latin text, or null: a table's bar, most of all in monospaced and
// unsmoothed text, reads as U+4E28.
const std::string* ascii_mark_of(uint32_t cp) {
    static const std::string bar = "|";
    return cp == 0x4E28 && reading_rule_on(ReadingRule::cjk_bar) ? &bar : nullptr;
}

}  // namespace

RecognizedLine ctc_decode(const float* scores, size_t steps, size_t classes,
                          const std::vector<std::string>& dictionary, float space_score, const LineGaps* gaps) {
    RecognizedLine line;
    std::vector<uint8_t> recovered;  // per character: a space the recogniser did not read
    float sum = 0.0f;
    uint32_t emitted = 0;
    size_t last = 0;
    // The best class of every step, and whether the line is Latin: its characters hold no
    // letter of a script written without spaces but the images of ASCII marks, which then
    // stand for those marks (and a space may stand beside them).
    std::vector<std::pair<size_t, float>> best(steps);
    bool latin = true;
    for (size_t t = 0; t < steps; ++t) {
        best[t].first = first_max_index(scores + t * classes, classes, &best[t].second);
        const size_t j = best[t].first;
        if (j == 0 || j >= dictionary.size() || (t > 0 && j == best[t - 1].first) || dictionary[j].empty()) continue;
        const std::string& entry = dictionary[j];
        const uint32_t cp = utf8_at(entry, false);
        if (cjk_letter(cp) && !ascii_mark_of(cp)) latin = false;
    }
    auto entry_of = [&](size_t j) -> const std::string& {
        const std::string& entry = dictionary[j];
        const std::string* mark = latin && utf8_scalar_count(entry) == 1 ? ascii_mark_of(utf8_at(entry, false)) : nullptr;
        return mark ? *mark : entry;
    };
    // The space class, when the dictionary ends in one that the model scores.
    const size_t space = !dictionary.empty() && dictionary.back() == " " && dictionary.size() - 1 < classes &&
                                 dictionary.size() >= 2
                             ? dictionary.size() - 1
                             : 0;
    // A gap since the last character at which the space class was close behind the blank
    // or behind the letter before it: the step where it scored best.
    bool gap = false, gap_behind_letter = false;
    float gap_score = 0.0f;
    size_t gap_step = 0;
    uint32_t last_cp = 0;
    // A step of a gap: its best step is the one where the space scored best, and a gap the
    // blank held outranks one the letter before it held.
    auto note_gap = [&](float score, size_t t, bool behind_letter) {
        if (!gap || (gap_behind_letter && !behind_letter) || score > gap_score) {
            gap_score = score;
            gap_step = t;
        }
        gap = true;
        gap_behind_letter = behind_letter;
    };
    const float T = static_cast<float>(steps);
    size_t run_chars = 0;  // the characters of the run being read, for their score
    for (size_t t = 0; t < steps; ++t) {
        const float* row = scores + t * classes;
        const float m = best[t].second;
        const size_t j = best[t].first;
        if (j != 0 && j < dictionary.size() && (t == 0 || j != last)) {
            const std::string& entry = entry_of(j);
            if (gap && !entry.empty() && entry != " " && !written_without_spaces(last_cp) &&
                !written_without_spaces(utf8_at(entry, false))) {
                line.text += ' ';
                line.char_positions.push_back((static_cast<float>(gap_step) + 0.5f) / T);
                line.char_scores.push_back(0.0f);
                recovered.push_back(gap_behind_letter                         ? SPACE_BEHIND_LETTER
                                    : gap_score >= CTC_NEARLY_READ_SPACE_SCORE ? SPACE_NEARLY_READ
                                    : gap_score >= CTC_LIKELY_SPACE_SCORE     ? SPACE_LIKELY
                                                                              : SPACE_RECOVERED);
            }
            gap = false;
            line.text += entry;
            const float pos = (static_cast<float>(t) + 0.5f) / T;
            run_chars = utf8_scalar_count(entry);
            for (size_t k = run_chars; k > 0; --k) {
                line.char_positions.push_back(pos);
                line.char_scores.push_back(m);
                recovered.push_back(SPACE_READ);
            }
            if (!entry.empty()) last_cp = utf8_at(entry, true);
            sum += m;
            ++emitted;
            last = j;
            continue;
        }
        if (j != 0 && j == last && j < dictionary.size())
            for (size_t k = 0; k < run_chars; ++k) {
                float& score = line.char_scores[line.char_scores.size() - 1 - k];
                score = std::max(score, m);
            }
        if (j == 0 && space != 0 && last_cp != 0 && last_cp != ' ' && row[space] >= space_score &&
            reading_rule_on(ReadingRule::space_recovery) && space_is_runner_up(row, classes, space, 0)) {
            note_gap(row[space], t, false);
        } else if (j != 0 && j == last && space != 0 && last_cp != 0 && last_cp != ' ' &&
                   row[space] >= CTC_BEHIND_LETTER_SPACE_SCORE && reading_rule_on(ReadingRule::space_behind_letter) &&
                   space_is_runner_up(row, classes, space, j) &&
                   (!gap || gap_behind_letter)) {
            // A later step of a letter's run where the space comes close behind it: the
            // letter took the gap after it.
            note_gap(row[space], t, true);
        }
        last = j;
    }
    line.score = sum / static_cast<float>(emitted);  // 0/0 is NaN when nothing was read
    if (gaps) keep_word_gap_spaces(line, recovered, *gaps, steps > 0 ? static_cast<float>(gaps->width) / T : 0.0f);
    tidy_latin_text(line.text);
    return line;
}

void tidy_latin_text(std::string& text) {
    // A line holding Chinese or Japanese letters is set with full-width marks and curly
    // quotes of its own, beside digits and Latin words too ("增长了5%，达到"): it is kept
    // as read.
    for (uint32_t cp : utf8_code_points(text))
        if (cjk_letter(cp)) return;
    // Full-width forms beside Latin letters, digits or ASCII marks (a full-width comma after
    // a closing quote or bracket): the ASCII marks they stand for. The neighbours are those
    // read, so one mark made ASCII never makes the next one so.
    auto ascii_graphic = [](unsigned char c) { return c > 0x20 && c < 0x7F; };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+FF01..U+FF5E is EF BC 81..EF BC BF, EF BD 80..EF BD 9E.
        if (c == 0xEF && i + 2 < text.size()) {
            const unsigned char b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
            const uint32_t cp = 0xF000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (cp >= 0xFF01 && cp <= 0xFF5E && reading_rule_on(ReadingRule::fullwidth_ascii)) {
                const bool before = i > 0 && ascii_graphic(static_cast<unsigned char>(text[i - 1]));
                const bool after = i + 3 < text.size() && ascii_graphic(static_cast<unsigned char>(text[i + 3]));
                if (before || after) {
                    out += static_cast<char>(cp - 0xFF01 + 0x21);
                    i += 3;
                    continue;
                }
            }
        }
        out += static_cast<char>(c);
        ++i;
    }
    // Letters read for digits inside a number. A run of digits, o, O, l, I and the marks
    // . , : % is a number when it starts with a digit ("1o0%": o is a zero), or when a mark
    // stands between two of its other characters and the run holds a digit or two such marks
    // ("vl.o.o": o is a zero and l a one). Words never form such runs ("cool.", "I.O.").
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto alike = [&](char c) { return digit(c) || c == 'o' || c == 'O' || c == 'l' || c == 'I'; };
    auto mark = [](char c) { return c == '.' || c == ',' || c == ':' || c == '%'; };
    for (size_t i = 0; i < out.size() && reading_rule_on(ReadingRule::number_digits);) {
        if (!alike(out[i]) && !mark(out[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < out.size() && (alike(out[end]) || mark(out[end]))) ++end;
        bool has_digit = false;
        int inner_marks = 0;
        for (size_t k = i; k < end; ++k) {
            has_digit = has_digit || digit(out[k]);
            if (mark(out[k]) && k > i && k + 1 < end && alike(out[k - 1]) && alike(out[k + 1])) ++inner_marks;
        }
        const bool leading_digit = digit(out[i]);
        const bool dotted = inner_marks > 0 && (has_digit || inner_marks >= 2);
        // A run that a letter goes on from is the start of a word ("45%Idle").
        const bool in_word = end < out.size() && ((out[end] >= 'a' && out[end] <= 'z') || (out[end] >= 'A' && out[end] <= 'Z'));
        for (size_t k = i; k < end && (leading_digit || dotted) && !in_word; ++k) {
            if (out[k] == 'o' || out[k] == 'O') out[k] = '0';
            else if (dotted && (out[k] == 'l' || out[k] == 'I')) out[k] = '1';
        }
        i = end;
    }
    // Curly quotes in a line that also holds straight ones of the same kind: the recogniser
    // read some straight quotes as curly ("saved", “items to"); text set with curly
    // quotes holds no straight ones.
    auto straighten = [&](const char* open, const char* close, char straight) {
        if (out.find(straight) == std::string::npos || !reading_rule_on(ReadingRule::straight_quotes)) return;
        std::string straightened;
        straightened.reserve(out.size());
        for (size_t i = 0; i < out.size();) {
            if (out.compare(i, 3, open) == 0 || out.compare(i, 3, close) == 0) {
                straightened += straight;
                i += 3;
            } else {
                straightened += out[i++];
            }
        }
        out = std::move(straightened);
    };
    straighten("\xe2\x80\x9c", "\xe2\x80\x9d", '"');
    straighten("\xe2\x80\x98", "\xe2\x80\x99", '\'');
    text = std::move(out);
}

std::vector<std::string> dictionary_from_metadata(std::string value) {
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    std::vector<std::string> dict;
    dict.emplace_back("#");
    size_t start = 0;
    for (;;) {
        size_t nl = value.find('\n', start);
        std::string piece = value.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        while (!piece.empty() && piece.back() == '\r') piece.pop_back();
        dict.push_back(std::move(piece));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    dict.emplace_back(" ");
    return dict;
}

EngineResult<RecognizedLine> recognize_text_line(const CrnnNet& net, const RgbImage& crop) {
    FloatBuffer scratch;
    return recognize_text_line(net, crop, scratch);
}

namespace {

std::atomic<RecognitionRuns*> g_recognition_runs{nullptr};

// Whether the recogniser reads a crop enlarged to its height: the strokes of its thin
// characters are then measured in the crop's own pixels.
bool enlarged_for_reading(const RgbImage& crop) { return crop.height < REC_HEIGHT; }

// One run of the recogniser over a crop (a whole line or a piece of one) at the given
// stretch, decoded with the crop's gaps; `again` enlarges it softer, for a path's second
// reading. How the crop is enlarged to the model's height: text drawn without smoothing is
// softened first, since the sharp filter would bring back its staircases; a smoothed line is
// enlarged with the sharper filter, which keeps thin strokes (l, i, the gap in "ll") apart.
EngineResult<RecognizedLine> decode_run(const CrnnNet& net, const RgbImage& crop, const LineGaps& gaps, float stretch,
                                        FloatBuffer& input, bool last, bool again) {
    if (!net.session) return OcrEngineError::no_session();
    if (net.input_names.empty()) return OcrEngineError::onnx("recognition model has no input");
    if (crop.width == 0 || crop.height == 0) return RecognizedLine{"", std::nanf(""), {}, {}};
    const uint32_t width = recognition_width(crop.width, crop.height, stretch);
    if (width == 0) return RecognizedLine{"", std::nanf(""), {}, {}};
    // A sliver far longer than any screen line would only waste memory in the runtime.
    if (width > 65536) return OcrEngineError::onnx("text line too long");
    const bool enlarged = enlarged_for_reading(crop);
    if (enlarged && !gaps.smoothed)  // the gaps are the crop's own
        resize_to_tensor(soften_aliased_text(crop, again ? ALIASED_PATH_SOFTEN_SIGMA : ALIASED_SOFTEN_SIGMA), width,
                         REC_HEIGHT, REC_MEAN, REC_SCALE, input, false);
    else
        resize_to_tensor(crop, width, REC_HEIGHT, REC_MEAN, REC_SCALE, input, enlarged && !again);
    RecognitionRuns* const runs = g_recognition_runs.load(std::memory_order_relaxed);
    std::vector<float> kept;
    size_t steps = 0, classes = 0;
    if (runs && runs->find(input, kept, steps, classes))
        return ctc_decode(kept.data(), steps, classes, net.dictionary, CTC_RECOVERED_SPACE_SCORE, &gaps);
    auto out = run_first_output(net.session.get(), net.input_names[0], input,
                                {1, 3, int64_t(REC_HEIGHT), int64_t(width)}, last);
    if (!out) return out.error();
    const FloatTensor& t = out.value();
    if (t.shape.size() < 3 || t.shape[1] < 0 || t.shape[2] <= 0)
        return OcrEngineError::onnx("recognition output has an unexpected shape");
    steps = size_t(t.shape[1]), classes = size_t(t.shape[2]);
    if (t.count < steps * classes) return OcrEngineError::onnx("recognition output is too small");
    if (runs) runs->keep(input, t.data, steps, classes);
    return ctc_decode(t.data, steps, classes, net.dictionary, CTC_RECOVERED_SPACE_SCORE, &gaps);
}

// Reads a whole line crop: `decode` runs the recogniser over it (in one run or in pieces,
// softer when asked), and the strokes of the thin characters read are measured in the crop's
// own pixels. A line whose reading shows a Windows path is read a second time enlarged
// softer: a path's backslashes are read more often so, and the reading with more of them is
// kept. So is a line where the recogniser read one backslash, which shows no path by itself:
// the softer reading may show more. Other lines are read once.
template <class Decode>
EngineResult<RecognizedLine> read_line(const RgbImage& crop, const LineGaps& gaps, Decode decode) {
    auto first = decode(false);
    if (!first || !enlarged_for_reading(crop)) return first;
    const InkCover ink = ink_cover(crop);
    const bool plain = !gaps.smoothed;
    auto backslashes = [](const RecognizedLine& l) { return std::count(l.text.begin(), l.text.end(), '\\'); };
    RecognizedLine a = std::move(first.value());
    const bool read_path = reads_as_windows_path(a.text);
    const bool look_again = !read_path && (backslashes(a) == 1 || backslash_strokes(a, ink, gaps, plain) >= 2);
    const RecognizedLine as_read = look_again ? a : RecognizedLine{};
    size_t a_turned = 0;
    const bool path = read_slanted_strokes(a, ink, gaps, plain, read_path, &a_turned);
    if ((!path && !look_again) || !reading_rule_on(ReadingRule::second_reading)) return a;
    auto second = decode(true);
    if (!second) return second.error();
    RecognizedLine b = std::move(second.value());
    if (!path) {
        if (!reads_as_windows_path(b.text)) return a;
        a = as_read;
        read_slanted_strokes(a, ink, gaps, plain, true, &a_turned);
    }
    size_t b_turned = 0;
    read_slanted_strokes(b, ink, gaps, plain, true, &b_turned);
    // The backslashes a reading shows, but for slashes it read that the strokes turn into ones:
    // where the other reading read a backslash there itself, it read that part better.
    const auto nb = backslashes(b) - std::ptrdiff_t(b_turned), na = backslashes(a) - std::ptrdiff_t(a_turned);
    return nb > na ? std::move(b) : std::move(a);
}

}  // namespace

void set_recognition_runs(RecognitionRuns* runs) { g_recognition_runs.store(runs, std::memory_order_relaxed); }

EngineResult<RecognizedLine> recognize_text_line(const CrnnNet& net, const RgbImage& crop, FloatBuffer& input,
                                                 bool last) {
    if (!net.session) return OcrEngineError::no_session();
    const LineGaps gaps = find_line_gaps(crop);
    const float stretch = line_stretch(gaps, crop.height);
    return read_line(crop, gaps, [&](bool again) { return decode_run(net, crop, gaps, stretch, input, last, again); });
}

namespace {

// Whether a crop of w x h fits one recognition run of max_width model columns.
bool fits_one_run(uint32_t w, uint32_t h, uint32_t max_width, float stretch) {
    return max_width == 0 || w == 0 || h == 0 || recognition_width(w, h, stretch) <= max_width;
}

}  // namespace

std::vector<uint32_t> line_cuts(const LineGaps& gaps, uint32_t height, uint32_t max_width, float stretch) {
    std::vector<uint32_t> cuts;
    const uint32_t w = gaps.width;
    if (fits_one_run(w, height, max_width, stretch)) return cuts;
    const uint32_t model_width = recognition_width(w, height, stretch);
    // The widest piece in crop columns.
    const uint32_t piece = std::max<uint32_t>(2, uint32_t(uint64_t(w) * max_width / model_width));
    for (uint32_t start = 0; w - start > piece;) {
        const InkGap* best = nullptr;
        for (const InkGap& g : gaps.gaps) {
            const uint32_t mid = g.start + g.width() / 2;
            if (mid <= start + piece / 2 || mid > start + piece) continue;
            if (!best || g.width() >= best->width()) best = &g;  // the later of equals
        }
        start = best ? best->start + best->width() / 2 : start + piece;
        cuts.push_back(start);
    }
    return cuts;
}

std::vector<uint32_t> line_cuts(const RgbImage& crop, uint32_t max_width) {
    const LineGaps gaps = find_line_gaps(crop);
    return line_cuts(gaps, crop.height, max_width, line_stretch(gaps, crop.height));
}

void join_at_cut(std::vector<PlacedChar>& joined, const std::vector<PlacedChar>& next, uint32_t cut, uint32_t context,
                 bool word_gap) {
    const float c = static_cast<float>(cut), reach = static_cast<float>(context) / 2.0f;
    auto near_cut = [&](const std::vector<PlacedChar>& chars) {
        std::vector<size_t> idx;
        for (size_t i = 0; i < chars.size(); ++i)
            if (chars[i].cp != ' ' && std::fabs(chars[i].x - c) <= reach) idx.push_back(i);
        return idx;
    };
    const std::vector<size_t> a = near_cut(joined), b = near_cut(next);
    // Two readings of one character match within a quarter of the line's height, but never
    // within half the readings' own character pitch near the cut: in a run of equal narrow
    // characters (dots, ones, l, |) a neighbour would match instead and a letter be lost or
    // doubled at the join.
    std::vector<float> steps;
    for (const auto* side : {&a, &b}) {
        const std::vector<PlacedChar>& chars = side == &a ? joined : next;
        for (size_t k = 1; k < side->size(); ++k) steps.push_back(chars[(*side)[k]].x - chars[(*side)[k - 1]].x);
    }
    float tolerance = std::max(2.0f, static_cast<float>(context) / 4.0f);
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
        const float pitch = steps[steps.size() / 2];
        if (pitch > 0.0f) tolerance = std::min(tolerance, JOIN_PITCH_SHARE * pitch);
    }
    // Longest common sequence of matching characters; of equals, the closer in columns.
    struct Cell {
        uint32_t matches = 0;
        float distance = 0.0f;
    };
    auto better = [](const Cell& p, const Cell& q) {
        return p.matches != q.matches ? p.matches > q.matches : p.distance < q.distance;
    };
    const size_t na = a.size(), nb = b.size();
    std::vector<Cell> dp((na + 1) * (nb + 1));
    auto at = [&](size_t i, size_t j) -> Cell& { return dp[i * (nb + 1) + j]; };
    auto match = [&](size_t i, size_t j) {
        const PlacedChar &p = joined[a[i]], &q = next[b[j]];
        return p.cp == q.cp && std::fabs(p.x - q.x) <= tolerance;
    };
    auto taken = [&](size_t i, size_t j) {
        Cell take = at(i + 1, j + 1);
        take.matches += 1;
        take.distance += std::fabs(joined[a[i]].x - next[b[j]].x);
        return take;
    };
    auto same = [](const Cell& p, const Cell& q) { return p.matches == q.matches && p.distance == q.distance; };
    for (size_t i = na; i-- > 0;)
        for (size_t j = nb; j-- > 0;) {
            Cell best = better(at(i + 1, j), at(i, j + 1)) ? at(i + 1, j) : at(i, j + 1);
            if (match(i, j) && better(taken(i, j), best)) best = taken(i, j);
            at(i, j) = best;
        }
    std::optional<std::pair<size_t, size_t>> anchor;
    float anchor_distance = 0.0f;
    for (size_t i = 0, j = 0; i < na && j < nb;) {
        if (match(i, j) && same(taken(i, j), at(i, j))) {
            const float d = std::fabs((joined[a[i]].x + next[b[j]].x) / 2.0f - c);
            if (!anchor || d < anchor_distance) {
                anchor = std::pair(a[i], b[j]);
                anchor_distance = d;
            }
            ++i;
            ++j;
        } else if (same(at(i + 1, j), at(i, j))) {
            ++i;
        } else {
            ++j;
        }
    }
    if (anchor) {
        joined.resize(anchor->first + 1);
        joined.insert(joined.end(), next.begin() + std::ptrdiff_t(anchor->second + 1), next.end());
        return;
    }
    while (!joined.empty() && (joined.back().x >= c || joined.back().cp == ' ')) joined.pop_back();
    size_t from = 0;
    while (from < next.size() && (next[from].x < c || next[from].cp == ' ')) ++from;
    if (word_gap && !joined.empty() && from < next.size()) joined.push_back({' ', c, next[from].piece});
    joined.insert(joined.end(), next.begin() + std::ptrdiff_t(from), next.end());
}

namespace {

// The recogniser's reading of a crop too wide for one run, piece by piece: each piece with one
// crop height of its neighbours on either side for context, joined where their readings meet
// at the cut (join_at_cut).
EngineResult<RecognizedLine> decode_in_pieces(const CrnnNet& net, const RgbImage& crop, const LineGaps& gaps,
                                              float stretch, const std::vector<uint32_t>& cuts, FloatBuffer& scratch,
                                              bool last, bool again) {
    std::vector<PlacedChar> joined;
    std::vector<float> scores;
    const uint32_t context = crop.height;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const uint32_t a = k == 0 ? 0 : cuts[k - 1], b = k == cuts.size() ? crop.width : cuts[k];
        const uint32_t from = a > context ? a - context : 0, to = std::min(crop.width, b + context);
        RgbImage piece;
        piece.width = to - from;
        piece.height = crop.height;
        piece.pixels.resize(size_t(piece.width) * piece.height * 3);
        for (uint32_t y = 0; y < crop.height; ++y)
            std::copy_n(crop.pixels.data() + (size_t(y) * crop.width + from) * 3, size_t(piece.width) * 3,
                        piece.pixels.data() + size_t(y) * piece.width * 3);
        auto read = decode_run(net, piece, find_line_gaps(piece), stretch, scratch, last && k == cuts.size(), again);
        if (!read) return read.error();
        const RecognizedLine& p = read.value();
        scores.push_back(p.score);
        const std::vector<uint32_t> cps = utf8_code_points(p.text);
        std::vector<PlacedChar> placed;
        placed.reserve(cps.size());
        for (size_t i = 0; i < cps.size() && i < p.char_positions.size(); ++i)
            placed.push_back({cps[i], static_cast<float>(from) + p.char_positions[i] * static_cast<float>(piece.width), k,
                              i < p.char_scores.size() ? p.char_scores[i] : 0.0f});
        if (k == 0) {
            joined = std::move(placed);
        } else {
            join_at_cut(joined, placed, a, context, is_word_gap_at(gaps, a));
        }
    }
    while (!joined.empty() && joined.back().cp == ' ') joined.pop_back();
    size_t lead = 0;
    while (lead < joined.size() && joined[lead].cp == ' ') ++lead;

    // The score: the pieces' scores weighted by the characters each gave.
    RecognizedLine line{"", std::nanf(""), {}, {}};
    std::vector<size_t> given(scores.size(), 0);
    const float w = static_cast<float>(crop.width);
    for (size_t i = lead; i < joined.size(); ++i) {
        append_utf8(line.text, joined[i].cp);
        line.char_positions.push_back(std::min(std::max(joined[i].x / w, 0.0f), 1.0f));
        line.char_scores.push_back(joined[i].score);
        ++given[joined[i].piece];
    }
    float score_sum = 0.0f;
    size_t scored = 0;
    for (size_t k = 0; k < scores.size(); ++k)
        if (!std::isnan(scores[k]) && given[k] > 0) {
            score_sum += scores[k] * static_cast<float>(given[k]);
            scored += given[k];
        }
    if (scored > 0) line.score = score_sum / static_cast<float>(scored);
    return line;
}

}  // namespace

EngineResult<RecognizedLine> recognize_text_line_in_pieces(const CrnnNet& net, const RgbImage& crop,
                                                           FloatBuffer& scratch, bool last, uint32_t max_width) {
    if (!net.session) return OcrEngineError::no_session();
    const LineGaps gaps = find_line_gaps(crop);
    // The whole line's stretch holds for its pieces, so that their readings of a cut agree.
    const float stretch = line_stretch(gaps, crop.height);
    const std::vector<uint32_t> cuts = line_cuts(gaps, crop.height, max_width, stretch);
    if (cuts.empty())
        return read_line(crop, gaps, [&](bool again) { return decode_run(net, crop, gaps, stretch, scratch, last, again); });
    return read_line(crop, gaps, [&](bool again) { return decode_in_pieces(net, crop, gaps, stretch, cuts, scratch, last, again); });
}

}  // namespace zorvek
