#include "crnn_net.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvek {

uint32_t recognition_width(uint32_t w, uint32_t h) {
    float q = static_cast<float>(REC_HEIGHT) / static_cast<float>(h);
    float v = static_cast<float>(w) * q * REC_WIDTH_STRETCH;
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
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

// Letters of scripts written without spaces between words: no space is recovered next to
// them. Full-width punctuation is not among them: the recogniser also reads it for the
// ASCII marks of Latin text, where the space after it is wanted.
bool written_without_spaces(uint32_t c) {
    return (c >= 0x0E00 && c <= 0x0EFF) ||  // Thai, Lao
           (c >= 0x2E80 && c <= 0x2FDF) ||  // radicals
           (c >= 0x3040 && c <= 0x31FF) ||  // kana, bopomofo
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF66 && c <= 0xFF9F) ||  // half-width kana
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Whether the space class scores above every class but the blank in this row.
bool space_is_runner_up(const float* row, size_t classes, size_t space) {
    const float s = row[space];
    for (size_t c = 1; c < classes; ++c)
        if (c != space && row[c] > s) return false;
    return true;
}
}  // namespace

RecognizedLine ctc_decode(const float* scores, size_t steps, size_t classes,
                          const std::vector<std::string>& dictionary, float space_score) {
    RecognizedLine line;
    float sum = 0.0f;
    uint32_t emitted = 0;
    size_t last = 0;
    // The space class, when the dictionary ends in one that the model scores.
    const size_t space = !dictionary.empty() && dictionary.back() == " " && dictionary.size() - 1 < classes &&
                                 dictionary.size() >= 2
                             ? dictionary.size() - 1
                             : 0;
    // A gap since the last character at which the space class was close behind the blank:
    // the step where it scored best.
    bool gap = false;
    float gap_score = 0.0f;
    size_t gap_step = 0;
    uint32_t last_cp = 0;
    const float T = static_cast<float>(steps);
    for (size_t t = 0; t < steps; ++t) {
        const float* row = scores + t * classes;
        float m;
        const size_t j = first_max_index(row, classes, &m);
        if (j != 0 && j < dictionary.size() && (t == 0 || j != last)) {
            const std::string& entry = dictionary[j];
            if (gap && !entry.empty() && entry != " " && !written_without_spaces(last_cp) &&
                !written_without_spaces(utf8_at(entry, false))) {
                line.text += ' ';
                line.char_positions.push_back((static_cast<float>(gap_step) + 0.5f) / T);
            }
            gap = false;
            line.text += entry;
            const float pos = (static_cast<float>(t) + 0.5f) / T;
            for (size_t k = utf8_scalar_count(entry); k > 0; --k) line.char_positions.push_back(pos);
            if (!entry.empty()) last_cp = utf8_at(entry, true);
            sum += m;
            ++emitted;
        } else if (j == 0 && space != 0 && last_cp != 0 && last_cp != ' ' && row[space] >= space_score &&
                   space_is_runner_up(row, classes, space)) {
            if (!gap || row[space] > gap_score) {
                gap_score = row[space];
                gap_step = t;
            }
            gap = true;
        }
        last = j;
    }
    line.score = sum / static_cast<float>(emitted);  // 0/0 is NaN when nothing was read
    tidy_latin_text(line.text);
    return line;
}

void tidy_latin_text(std::string& text) {
    // Full-width forms beside Latin letters or digits: the ASCII marks they stand for.
    auto ascii_alnum = [](unsigned char c) { return c < 0x80 && std::isalnum(c); };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+FF01..U+FF5E is EF BC 81..EF BC BF, EF BD 80..EF BD 9E.
        if (c == 0xEF && i + 2 < text.size()) {
            const unsigned char b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
            const uint32_t cp = 0xF000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                const bool before = !out.empty() && ascii_alnum(static_cast<unsigned char>(out.back()));
                const bool after = i + 3 < text.size() && ascii_alnum(static_cast<unsigned char>(text[i + 3]));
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
    for (size_t i = 0; i < out.size();) {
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
        for (size_t k = i; k < end && (leading_digit || dotted); ++k) {
            if (out[k] == 'o' || out[k] == 'O') out[k] = '0';
            else if (dotted && (out[k] == 'l' || out[k] == 'I')) out[k] = '1';
        }
        i = end;
    }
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

EngineResult<RecognizedLine> recognize_text_line(const CrnnNet& net, const RgbImage& crop, FloatBuffer& input,
                                                 bool last) {
    if (!net.session) return OcrEngineError::no_session();
    if (net.input_names.empty()) return OcrEngineError::onnx("recognition model has no input");
    if (crop.width == 0 || crop.height == 0) return RecognizedLine{"", std::nanf(""), {}};
    const uint32_t width = recognition_width(crop.width, crop.height);
    if (width == 0) return RecognizedLine{"", std::nanf(""), {}};
    // A sliver far longer than any screen line would only waste memory in the runtime.
    if (width > 65536) return OcrEngineError::onnx("text line too long");
    // Enlarging a small line, the sharper filter keeps thin strokes (l, i, the gap in "ll") apart.
    resize_to_tensor(crop, width, REC_HEIGHT, REC_MEAN, REC_SCALE, input, crop.height < REC_HEIGHT);
    auto out = run_first_output(net.session.get(), net.input_names[0], input,
                                {1, 3, int64_t(REC_HEIGHT), int64_t(width)}, last);
    if (!out) return out.error();
    const FloatTensor& t = out.value();
    if (t.shape.size() < 3 || t.shape[1] < 0 || t.shape[2] <= 0)
        return OcrEngineError::onnx("recognition output has an unexpected shape");
    const size_t steps = size_t(t.shape[1]), classes = size_t(t.shape[2]);
    if (t.count < steps * classes) return OcrEngineError::onnx("recognition output is too small");
    return ctc_decode(t.data, steps, classes, net.dictionary);
}

std::vector<uint32_t> line_cuts(const RgbImage& crop, uint32_t max_width) {
    std::vector<uint32_t> cuts;
    const uint32_t w = crop.width, h = crop.height;
    const uint32_t model_width = w && h ? recognition_width(w, h) : 0;
    if (model_width <= max_width || max_width == 0 || crop.pixels.size() < size_t(w) * h * 3) return cuts;
    // The widest piece in crop columns.
    const uint32_t piece = std::max<uint32_t>(2, uint32_t(uint64_t(w) * max_width / model_width));
    // Ink: a pixel that differs from the mean of the top and bottom rows by more than 60 in
    // its three channels together.
    const uint8_t* px = crop.pixels.data();
    uint64_t sum[3] = {0, 0, 0};
    for (uint32_t y : {0u, h - 1})
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += px[(size_t(y) * w + x) * 3 + c];
    int bg[3];
    for (int c = 0; c < 3; ++c) bg[c] = int(sum[c] / (2 * uint64_t(w)));
    std::vector<uint8_t> blank(w, 1);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = px + size_t(y) * w * 3;
        for (uint32_t x = 0; x < w; ++x)
            if (std::abs(row[3 * x] - bg[0]) + std::abs(row[3 * x + 1] - bg[1]) + std::abs(row[3 * x + 2] - bg[2]) > 60)
                blank[x] = 0;
    }
    // Gaps between inked columns (not the margins at either end).
    const uint32_t min_gap = std::max<uint32_t>(2, h * 12 / 100);
    struct Gap {
        uint32_t start, end;
    };
    std::vector<Gap> gaps;
    for (uint32_t x = 0; x < w;) {
        if (!blank[x]) {
            ++x;
            continue;
        }
        uint32_t e = x;
        while (e < w && blank[e]) ++e;
        if (x > 0 && e < w && e - x >= min_gap) gaps.push_back({x, e});
        x = e;
    }
    for (uint32_t start = 0; w - start > piece;) {
        const Gap* best = nullptr;
        for (const Gap& g : gaps) {
            const uint32_t mid = g.start + (g.end - g.start) / 2;
            if (mid <= start + piece / 2 || mid > start + piece) continue;
            if (!best || g.end - g.start >= best->end - best->start) best = &g;  // the later of equals
        }
        if (!best) break;
        start = best->start + (best->end - best->start) / 2;
        cuts.push_back(start);
    }
    return cuts;
}

EngineResult<RecognizedLine> recognize_text_line_in_pieces(const CrnnNet& net, const RgbImage& crop,
                                                           FloatBuffer& scratch, bool last, uint32_t max_width) {
    const std::vector<uint32_t> cuts = line_cuts(crop, max_width);
    if (cuts.empty()) return recognize_text_line(net, crop, scratch, last);
    RecognizedLine line{"", std::nanf(""), {}};
    float score_sum = 0.0f;
    size_t scored = 0;
    const float w = static_cast<float>(crop.width);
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
        auto read = recognize_text_line(net, piece, scratch, last && k == cuts.size());
        if (!read) return read.error();
        const RecognizedLine& p = read.value();
        // The characters between this piece's cuts, at their places on the whole crop.
        std::string text;
        std::vector<float> positions;
        size_t ci = 0;
        for (size_t i = 0; i < p.text.size() && ci < p.char_positions.size(); ++ci) {
            const unsigned char c = static_cast<unsigned char>(p.text[i]);
            const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            const float at = static_cast<float>(from) + p.char_positions[ci] * static_cast<float>(piece.width);
            if (at >= static_cast<float>(a) && at < static_cast<float>(b)) {
                text.append(p.text, i, len);
                positions.push_back(at / w);
            }
            i += len;
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
            positions.pop_back();
        }
        size_t lead = 0;
        while (lead < text.size() && text[lead] == ' ') ++lead;
        text.erase(0, lead);
        positions.erase(positions.begin(), positions.begin() + std::ptrdiff_t(lead));
        if (text.empty()) continue;
        if (!line.text.empty()) {
            line.text += ' ';
            line.char_positions.push_back(static_cast<float>(a) / w);
        }
        line.text += text;
        line.char_positions.insert(line.char_positions.end(), positions.begin(), positions.end());
        if (!std::isnan(p.score)) {
            score_sum += p.score * static_cast<float>(positions.size());
            scored += positions.size();
        }
    }
    if (scored > 0) line.score = score_sum / static_cast<float>(scored);
    return line;
}

}  // namespace zorvek
