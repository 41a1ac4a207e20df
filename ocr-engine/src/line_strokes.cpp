#include "line_strokes.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/text.hpp"
#include "line_gaps.hpp"
#include "reading_rules.hpp"

namespace zorvek {

InkCover ink_cover(const RgbImage& crop) {
    InkCover out;
    const uint32_t w = crop.width, h = crop.height;
    if (w == 0 || h == 0 || crop.pixels.size() < size_t(w) * h * 3) return out;
    out.width = w;
    out.height = h;
    const size_t n = size_t(w) * h;
    const uint8_t* px = crop.pixels.data();
    const Rgb bg = background_colour(crop);
    out.cover.resize(n);
    int contrast = 1;
    for (size_t i = 0; i < n; ++i) {
        const int d = colour_distance(px + 3 * i, bg.data());
        out.cover[i] = static_cast<float>(d);
        contrast = std::max(contrast, d);
    }
    const float scale = 1.0f / static_cast<float>(contrast);
    for (float& c : out.cover) c *= scale;
    return out;
}

namespace {

// Ink counted as a stroke's: a row holds the stroke where some pixel reaches this.
constexpr float STROKE_INK = 0.3f;
// Below this a pixel and its neighbours are background to the line fit.
constexpr float FIT_INK = 0.2f;
// Lines tried: slopes of STEP pixels a row up to MAX_STEPS steps either way, and offsets of a
// quarter pixel.
constexpr float SLOPE_STEP = 0.04f;
constexpr int MAX_STEPS = 20;
constexpr float OFFSET_STEP = 0.25f;
// Upright: at most 1 step; leaning: at least 4 (0.14 pixels a row and more).
constexpr int UPRIGHT_STEPS = 1;
constexpr int LEANING_STEPS = 4;
// The stroke's centre in a row: the ink within this of the fitted line.
constexpr float CENTRE_REACH = 1.5f;
constexpr float EDGE = 0.5f;
// What makes a leaning stroke (measured on 11-16 px lines in nine faces, smoothed, not and
// subpixel): its line beats the upright one by this and the other lean by the next...
constexpr float MIN_LEAN_FIT = 0.7f;
constexpr float LEAN_OVER_UPRIGHT = 0.05f;
constexpr float LEAN_OVER_OTHER_LEAN = 0.1f;
// ...and its centres move by this much a row (a bowed bracket, an i or t beside a
// neighbour's stroke measure less or more) and scatter around their line by no more than
// the next (pixels, root mean square).
constexpr float MIN_MEASURED_LEAN = 0.14f;
constexpr float MAX_MEASURED_LEAN = 0.5f;
constexpr float MAX_SCATTER = 0.3f;
constexpr float MAX_SCATTER_PLAIN = 0.45f;

struct LineFit {
    float score = -1.0f;
    float slope = 0.0f;
    float offset = 0.0f;  // the line's column at the middle row
};

struct Fits {
    LineFit upright, backslash, slash;
};

// The ink a line passes through in row y at column x, against the strongest ink around it.
float ink_on_line(const InkCover& ink, float x, uint32_t y) {
    const int w = int(ink.width);
    if (x < 0.0f || x > float(w - 1)) return 0.0f;
    const int k = int(std::floor(x));
    const float t = x - float(k);
    const float a = ink.at(uint32_t(k), y), b = k + 1 < w ? ink.at(uint32_t(k + 1), y) : 0.0f;
    float peak = 0.0f;
    for (int j = std::max(0, k - 1); j <= std::min(w - 1, k + 2); ++j) peak = std::max(peak, ink.at(uint32_t(j), y));
    return peak < FIT_INK ? 0.0f : (a + (b - a) * t) / peak;
}

Fits fit_lines(const InkCover& ink, float left, float right, uint32_t top, uint32_t bottom) {
    Fits f;
    const float mid = 0.5f * float(top + bottom - 1);
    const int offsets = int(std::floor((right - left) / OFFSET_STEP + 1e-3f)) + 1;
    for (int s = -MAX_STEPS; s <= MAX_STEPS; ++s) {
        const int steps = std::abs(s);
        if (steps > UPRIGHT_STEPS && steps < LEANING_STEPS) continue;
        LineFit& best = steps <= UPRIGHT_STEPS ? f.upright : s > 0 ? f.backslash : f.slash;
        const float slope = float(s) * SLOPE_STEP;
        for (int o = 0; o < offsets; ++o) {
            const float a = left + float(o) * OFFSET_STEP;
            // An upright stroke at the very edge of a window wider than a letter gap is the
            // neighbour's stem.
            if (steps <= UPRIGHT_STEPS && right - left > 2.0f * EDGE && (a < left + EDGE || a > right - EDGE)) continue;
            float sum = 0.0f;
            for (uint32_t y = top; y < bottom; ++y) sum += ink_on_line(ink, a + slope * (float(y) - mid), y);
            const float score = sum / float(bottom - top);
            if (score > best.score) best = {score, slope, a};
        }
    }
    return f;
}

// The stroke's measured lean along a fitted line: its ink centre row by row and the least
// squares line through them. False where a row in the rows holds none of it.
bool measure_along(const InkCover& ink, const LineFit& line, uint32_t top, uint32_t bottom, float* slope,
                   float* scatter, uint32_t missing = 1) {
    const int w = int(ink.width);
    const double mid = 0.5 * double(top + bottom - 1);
    std::vector<double> ys, xs;
    for (uint32_t y = top; y < bottom; ++y) {
        const double c = double(line.offset) + double(line.slope) * (double(y) - mid);
        const int lo = std::max(0, int(std::floor(c - CENTRE_REACH))), hi = std::min(w - 1, int(std::ceil(c + CENTRE_REACH)));
        double sum = 0.0, moment = 0.0;
        for (int x = lo; x <= hi; ++x) {
            if (std::fabs(double(x) - c) > CENTRE_REACH) continue;
            const double v = ink.at(uint32_t(x), y);
            sum += v;
            moment += v * double(x);
        }
        if (sum < STROKE_INK) continue;
        ys.push_back(double(y));
        xs.push_back(moment / sum);
    }
    const size_t n = ys.size();
    if (n < 3 || n + missing < size_t(bottom - top)) return false;
    double sy = 0, sx = 0, syy = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) sy += ys[i], sx += xs[i], syy += ys[i] * ys[i], sxy += ys[i] * xs[i];
    const double det = double(n) * syy - sy * sy;
    if (det <= 0) return false;
    const double b = (double(n) * sxy - sy * sx) / det, a = (sx - b * sy) / double(n);
    double sq = 0;
    for (size_t i = 0; i < n; ++i) sq += (xs[i] - a - b * ys[i]) * (xs[i] - a - b * ys[i]);
    *slope = float(b);
    *scatter = float(std::sqrt(sq / double(n)));
    return true;
}

// Whether the stroke leans as `lean` does (the line fitted that way) against the other two.
bool leans(const InkCover& ink, const LineFit& lean, const LineFit& other_lean, const LineFit& upright, uint32_t top,
           uint32_t bottom, bool plain, float sign) {
    if (lean.score < MIN_LEAN_FIT || lean.score < upright.score + LEAN_OVER_UPRIGHT ||
        lean.score < other_lean.score + LEAN_OVER_OTHER_LEAN)
        return false;
    float slope = 0.0f, scatter = 0.0f;
    if (!measure_along(ink, upright.score >= lean.score ? upright : lean, top, bottom, &slope, &scatter)) return false;
    slope *= sign;
    return slope >= MIN_MEASURED_LEAN && slope <= MAX_MEASURED_LEAN &&
           scatter <= (plain ? MAX_SCATTER_PLAIN : MAX_SCATTER);
}

bool thin_upright(uint32_t cp) {
    switch (cp) {
    case 'l': case 'I': case '1': case '|': case 'i': case 't': case '(': case ')': case '[': case ']':
        return true;
    default:
        return false;
    }
}

// Capitals a backslash beside a letter is read as in a path, each with a stroke like it.
bool letter_with_backslash(uint32_t cp) { return cp == 'N' || cp == 'V' || cp == 'K' || cp == 'A'; }
constexpr float ALONE_FOR_LETTER = 0.7f;
// A capital the recogniser read with this score or more keeps its letter (the V of a path's
// "Videos" is no backslash).
constexpr float CLEAR_LETTER_SCORE = 0.9f;

// Characters with a stroke of their own that leans, or none to tell a space from.
bool has_leaning_stroke(uint32_t cp) {
    if (cp >= 0x80) return true;
    static constexpr std::string_view leaning = " AKMNQRVWXYZkvwxyz/\\<>%&";
    return leaning.find(char(cp)) != std::string_view::npos;
}

// Characters whose side toward a gap holds a stroke leaning as a backslash does, or none to tell
// one from (a space; letters of other scripts): a left-out backslash is not searched for
// beside them. An A's or k's right leg, a V's or w's left arm and an N's diagonal lean so; an
// A's left and a V's right side lean the other way.
bool right_side_leans(uint32_t cp) {
    return cp >= 0x80 || std::string_view(" AKMNQRXkx*<>&").find(char(cp)) != std::string_view::npos;
}
bool left_side_leans(uint32_t cp) {
    return cp >= 0x80 || std::string_view(" MVWXYvwxy*<>&").find(char(cp)) != std::string_view::npos;
}

// A second backslash beside a read one crosses the middle row this far from its stroke at least.
constexpr float SECOND_STROKE_APART = 2.0f;
// Two strokes nearer than this at their middle rows are one, and so are two characters read
// nearer than the next (no two backslashes stand so close at the sizes measured).
constexpr float SAME_STROKE = 1.5f;
constexpr float SAME_STROKE_READ = 2.5f;
// Two letters read this many times the line's middle character pitch apart may have a
// backslash between them that was left out; it is searched for between them, this share of
// their distance in from each (their read positions are their middles).
constexpr float LEFT_OUT_PITCHES = 1.3f;
constexpr float GAP_MARGIN = 0.35f;
constexpr float DOTS_GAP_MARGIN = 0.1f;
// A backslash's stroke crosses its middle row within this of where the recogniser read it.
constexpr float MAX_OFF_READ = 2.5f;
// A table's bar reaches from within this share of the line's letter height of its top.
constexpr float TOP_SLACK = 0.3f;
// The baseline: the last row holding this share of the inkiest row's ink.
constexpr float BASELINE_INK = 0.4f;
// Outside a path, measured on the corpus's faces tuned on (and borne out on the others): a
// backslash read as a thin character crosses its middle row this near where it was read, and the
// recogniser scored the character below the next (true thin letters beside a stroke: 0.9 to 1).
constexpr float FREE_OFF_READ = 1.5f;
constexpr float FREE_MAX_SCORE = 0.95f;
constexpr float FREE_MIN_SLOPE = 0.22f;
// A bar's own stroke: ink within this of its fitted line, row after row from its top.
constexpr float OWN_STROKE_REACH = 0.75f;
// A bar's stroke is this share of the ink between its neighbours at least.
constexpr float BAR_ALONE = 0.8f;
// A bracket's end rows hold this many times its middle rows' ink within this many columns of
// its stroke.
constexpr float ARM_INK = 1.5f;
constexpr float ARM_REACH = 3.0f;
// A blank run beside a bar this many tenths as wide as the one on its spaced side is a space.
constexpr uint32_t BAR_PADDING_SHARE = 6;

}  // namespace

namespace {

// The window of a stroke: columns left to right within the map and, of rows [top, bottom),
// those from the first to the last with ink in reach; none where fewer than three have.
struct StrokeWindow {
    float left = 0.0f, right = 0.0f;
    uint32_t x0 = 0, x1 = 0, first = 0, last = 0;
};
std::optional<StrokeWindow> stroke_window(const InkCover& ink, float left, float right, uint32_t top, uint32_t bottom) {
    bottom = std::min(bottom, ink.height);
    if (ink.width < 2 || !(left <= right) || top >= bottom) return std::nullopt;
    StrokeWindow s;
    s.left = std::clamp(left, 0.0f, float(ink.width - 1));
    s.right = std::clamp(right, s.left, float(ink.width - 1));
    s.x0 = uint32_t(std::floor(s.left)), s.x1 = uint32_t(std::ceil(s.right));
    s.first = bottom, s.last = top;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = s.x0; x <= s.x1; ++x)
            if (ink.at(x, y) >= STROKE_INK) {
                s.first = std::min(s.first, y);
                s.last = y + 1;
                break;
            }
    if (s.first >= s.last || s.last - s.first < 3) return std::nullopt;
    return s;
}

}  // namespace

Stroke measure_stroke(const InkCover& ink, float left, float right, uint32_t top, uint32_t bottom, bool plain) {
    const std::optional<StrokeWindow> window = stroke_window(ink, left, right, top, bottom);
    if (!window) return {};
    left = window->left, right = window->right;
    const uint32_t x0 = window->x0, x1 = window->x1, first = window->first, last = window->last;
    const Fits f = fit_lines(ink, left, right, first, last);
    const float mid = 0.5f * float(first + last - 1);
    auto alone = [&](const LineFit& line) {
        float all = 0.0f, on = 0.0f;
        for (uint32_t y = first; y < last; ++y) {
            const float c = line.offset + line.slope * (float(y) - mid);
            for (uint32_t x = x0; x <= x1; ++x) {
                const float v = ink.at(x, y);
                all += v;
                if (std::fabs(float(x) - c) <= CENTRE_REACH) on += v;
            }
        }
        return all > 0.0f ? on / all : 0.0f;
    };
    auto stroke = [&](StrokeLean lean, const LineFit& line) {
        return Stroke{lean, line.offset, alone(line), line.slope, first, last};
    };
    if (leans(ink, f.backslash, f.slash, f.upright, first, last, plain, 1.0f))
        return stroke(StrokeLean::backslash, f.backslash);
    if (leans(ink, f.slash, f.backslash, f.upright, first, last, plain, -1.0f))
        return stroke(StrokeLean::slash, f.slash);
    if (f.upright.score >= std::max(f.backslash.score, f.slash.score)) return stroke(StrokeLean::upright, f.upright);
    return {};
}

namespace {

// How the ink between columns left and right leans, in pixels a row (right as it goes down),
// along whichever line fits it best; NaN where no stroke shows. With `faint`, a serif face's
// hairline too faint for measure_stroke shows its slant here too.
float measured_slope(const InkCover& ink, float left, float right, uint32_t top, uint32_t bottom, bool faint = false) {
    const std::optional<StrokeWindow> window = stroke_window(ink, left, right, top, bottom);
    if (!window) return std::nanf("");
    const uint32_t first = window->first, last = window->last;
    left = window->left, right = window->right;
    const Fits f = fit_lines(ink, left, right, first, last);
    const LineFit& best = f.upright.score >= std::max(f.backslash.score, f.slash.score) ? f.upright
                          : f.backslash.score >= f.slash.score                          ? f.backslash
                                                                                        : f.slash;
    float slope = 0.0f, scatter = 0.0f;
    // A faint hairline's centres are followed across a third of its rows without ink enough.
    const uint32_t missing = faint ? (last - first) / 3 : 1;
    return measure_along(ink, best, first, last, &slope, &scatter, missing) ? slope : std::nanf("");
}

bool ascii_letter(uint32_t c) { return c < 0x80 && std::isalpha(int(c)); }
bool ascii_alnum(uint32_t c) { return c < 0x80 && std::isalnum(int(c)); }
bool lowercase(uint32_t c) { return c >= 'a' && c <= 'z'; }

// Whether the reading before index i ends in what opens a path's next name: a drive's letter
// and colon at the start of a word, a parent folder's dots, or an environment variable of three
// characters or more between % marks (not a "%d%s" format).
bool opening_before(const std::vector<uint32_t>& cps, size_t i) {
    if (i >= 2 && cps[i - 1] == ':' && ascii_letter(cps[i - 2]) && (i == 2 || !ascii_alnum(cps[i - 3]))) return true;
    if (i >= 2 && cps[i - 1] == '.' && cps[i - 2] == '.') return true;
    if (i >= 3 && cps[i - 1] == '%') {
        size_t k = i - 2;
        while (k > 0 && (ascii_alnum(cps[k]) || cps[k] == '_' || cps[k] == '(' || cps[k] == ')')) --k;
        return cps[k] == '%' && k + 4 < i && ascii_letter(cps[k + 1]);
    }
    return false;
}

// Evidence of a path in the recogniser's reading (see reads_as_windows_path).
bool path_evidence(const std::vector<uint32_t>& cps) {
    const size_t n = cps.size();
    size_t read = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i + 5 <= n && cps[i] == 'H' && cps[i + 1] == 'K' && cps[i + 2] == 'E' && cps[i + 3] == 'Y' && cps[i + 4] == '_')
            return true;
        // A drive or variable before a name whose backslash was read as nothing: "C:Program
        // Files", "%APPDATA%Zorvek".
        if (i >= 1 && (cps[i - 1] == ':' ? ascii_alnum(cps[i]) : cps[i - 1] == '%' && ascii_letter(cps[i])) &&
            opening_before(cps, i))
            return true;
        if (cps[i] != '\\') continue;
        if (++read >= 2 || opening_before(cps, i)) return true;
    }
    return false;
}

// What a line's ink says of its letters' height: the first row of the line with ink and the
// row below its baseline (the last row that holds as much as two fifths of the inkiest row's
// ink; descenders hold little).
struct LineBody {
    uint32_t top = 0, baseline = 0;
};
LineBody line_body(const InkCover& ink, uint32_t top, uint32_t bottom) {
    bottom = std::min(bottom, ink.height);
    LineBody body{top, top};
    std::vector<float> rows;
    for (uint32_t y = top; y < bottom; ++y) {
        float sum = 0.0f;
        for (uint32_t x = 0; x < ink.width; ++x) sum += ink.at(x, y) >= STROKE_INK ? ink.at(x, y) : 0.0f;
        rows.push_back(sum);
    }
    if (rows.empty()) return body;
    const float peak = *std::max_element(rows.begin(), rows.end());
    if (!(peak > 0.0f)) return body;
    size_t first = 0;
    while (rows[first] <= 0.0f) ++first;
    size_t last = rows.size();
    while (last > first && rows[last - 1] < BASELINE_INK * peak) --last;
    body.top = top + uint32_t(first);
    body.baseline = top + uint32_t(last);
    return body;
}

// The rows [first, last) of the longest run down a fitted stroke's line that hold its ink
// (within OWN_STROKE_REACH of the line): the stroke's own extent, without the ink of a
// neighbour's tail or leg that its window takes in beside it.
struct Rows {
    uint32_t first = 0, last = 0;
};
Rows own_stroke_rows(const InkCover& ink, const Stroke& st) {
    const float mid = 0.5f * float(st.first + st.last - 1);
    auto on_stroke = [&](uint32_t y) {
        const float c = st.column + st.slope * (float(y) - mid);
        for (int x = int(std::ceil(c - OWN_STROKE_REACH)); x <= int(std::floor(c + OWN_STROKE_REACH)); ++x)
            if (x >= 0 && x < int(ink.width) && ink.at(uint32_t(x), y) >= STROKE_INK) return true;
        return false;
    };
    Rows best, run;
    for (uint32_t y = st.first; y < st.last && y < ink.height; ++y) {
        if (!on_stroke(y)) {
            run = {};
            continue;
        }
        if (run.last != y) run.first = y;
        run.last = y + 1;
        if (run.last - run.first > best.last - best.first) best = run;
    }
    return best;
}

// Outside a path a backslash stands where a thin character, quote or bracket was read only where
// the stroke runs by itself from the top of the line's letters to their baseline, crosses the
// middle row within FREE_OFF_READ of where the character was read, and the recogniser was not
// sure of the character: an apostrophe takes up the top of the line alone, and the stroke a
// neighbour's diagonal (A, V, W, k) or a letter beside an l shows lies off its place.
bool free_backslash(const InkCover& ink, const Stroke& st, LineBody body, float read_column, float score) {
    if (std::fabs(st.column - read_column) > FREE_OFF_READ || score >= FREE_MAX_SCORE || st.slope < FREE_MIN_SLOPE)
        return false;
    const Rows own = own_stroke_rows(ink, st);
    const float height = float(body.baseline - body.top);
    return float(own.first) <= float(body.top) + TOP_SLACK * height && own.last + 1 >= body.baseline;
}

// A read character's columns: between the midpoints to its neighbours (their places are their
// middles).
struct CharWindow {
    float left, right;
};
CharWindow char_window(const std::vector<float>& positions, size_t i, float w) {
    const float x = positions[i] * w;
    return {i > 0 ? 0.5f * (x + positions[i - 1] * w) : 0.0f,
            i + 1 < positions.size() ? 0.5f * (x + positions[i + 1] * w) : w - 1.0f};
}

// A read character's stroke, and its measured slope, in its window and the line's own rows.
Stroke measure_char(const InkCover& ink, const LineGaps& gaps, const std::vector<float>& positions, size_t i, bool plain) {
    const CharWindow c = char_window(positions, i, float(ink.width));
    return measure_stroke(ink, c.left, c.right, gaps.line_top, gaps.line_bottom, plain);
}
float char_slope(const InkCover& ink, const LineGaps& gaps, const std::vector<float>& positions, size_t i,
                 bool faint = false) {
    const CharWindow c = char_window(positions, i, float(ink.width));
    return measured_slope(ink, c.left, c.right, gaps.line_top, gaps.line_bottom, faint);
}

}  // namespace

bool reads_as_windows_path(const std::string& text) {
    const std::vector<uint32_t> cps = utf8_code_points(text);
    return path_evidence(cps);
}

namespace {

// The stroke rules over a reading (see read_slanted_strokes).
struct StrokeReading {
    std::vector<uint32_t> cps;
    std::vector<float> positions;
    std::vector<float> scores;  // the recogniser's, 0 where it read no such character
    size_t slashes_turned = 0;  // slashes the recogniser read that became backslashes
    bool changed = false;

    // A character the recogniser did not read, at index `at`, placed at `position` (a share of
    // the line's width).
    void insert(size_t at, uint32_t cp, float position) {
        cps.insert(cps.begin() + std::ptrdiff_t(at), cp);
        positions.insert(positions.begin() + std::ptrdiff_t(at), position);
        scores.insert(scores.begin() + std::ptrdiff_t(at), 0.0f);
        changed = true;
    }
    void erase(size_t at) {
        cps.erase(cps.begin() + std::ptrdiff_t(at));
        positions.erase(positions.begin() + std::ptrdiff_t(at));
        scores.erase(scores.begin() + std::ptrdiff_t(at));
        changed = true;
    }
};

StrokeReading read_strokes(const RecognizedLine& line, const std::vector<uint32_t>& cps, const InkCover& ink,
                           const LineGaps& gaps, LineBody body, bool plain, bool path) {
    const size_t n = cps.size();
    const std::vector<float>& positions = line.char_positions;
    std::vector<float> scores = line.char_scores;
    scores.resize(n, 0.0f);
    StrokeReading r{cps, positions, scores, 0, false};
    const float w = float(ink.width);
    // No backslash is found between two lowercase letters: a serif face's letters show strokes
    // that lean ("fin\al", "in\clude") where a path's names seldom part so.
    auto between_lowercase = [&](size_t i) { return i > 0 && i + 1 < n && lowercase(cps[i - 1]) && lowercase(cps[i + 1]); };
    // Outside a path, only where a backslash would complete a drive, variable or parent folder
    // the recogniser read: "C:", "%APPDATA%" or ".." before it.
    auto opens_path = [&](size_t i) { return opening_before(cps, i); };
    // Elsewhere a thin character is a backslash only where its own ink is one: see free_backslash.
    auto free = [&](size_t i) { return !path && !opens_path(i); };
    auto may_be_backslash = [&](size_t i) {
        const uint32_t cp = cps[i];
        if (thin_upright(cp) || cp == '\'' || cp == '`')  // a quote: a hairline's top
            return reading_rule_on(free(i) ? ReadingRule::free_backslash : ReadingRule::thin_backslash);
        if (!path) return false;
        if (cp == '/') return reading_rule_on(ReadingRule::path_slash);
        if (letter_with_backslash(cp)) return i > 0 && i + 1 < n && reading_rule_on(ReadingRule::path_letter);
        // A space between two letters, neither with a leaning stroke of its own to find.
        auto letter = [](uint32_t c) { return ascii_alnum(c) && !has_leaning_stroke(c); };
        return cp == ' ' && i > 0 && i + 1 < n && letter(cps[i - 1]) && letter(cps[i + 1]) && !between_lowercase(i) &&
               reading_rule_on(ReadingRule::path_space);
    };
    auto measured = [&](size_t i) { return may_be_backslash(i) || cps[i] == '\\'; };
    std::vector<Stroke> strokes(n);
    for (size_t i = 0; i < n; ++i) {
        if (!measured(i)) continue;
        const float x = positions[i] * w;
        Stroke& s = strokes[i];
        s = measure_char(ink, gaps, positions, i, plain);
        // A slash the recogniser read in a path, whose hairline is too faint for the fit but
        // plainly leans as a backslash does, is one.
        if (cps[i] == '/' && s.lean != StrokeLean::backslash && reading_rule_on(ReadingRule::path_slash)) {
            const float slope = char_slope(ink, gaps, positions, i, true);
            if (slope >= MIN_MEASURED_LEAN && slope <= MAX_MEASURED_LEAN) s = {StrokeLean::backslash, x, 1.0f, slope, 0, 0};
        }
        if (s.lean != StrokeLean::backslash) continue;
        if (cps[i] != '\\' && free(i) && !free_backslash(ink, s, body, x, scores[i])) s = {};
        // A stroke away from where the character was read is a neighbour's.
        if (cps[i] != '\\' && std::fabs(s.column - x) > MAX_OFF_READ) s = {};
        // A letter with a backslash's stroke among others is a backslash only where that
        // stroke is all the ink there and the recogniser was unsure of it.
        if (s.lean == StrokeLean::backslash && letter_with_backslash(cps[i]) &&
            (s.alone < ALONE_FOR_LETTER || scores[i] >= CLEAR_LETTER_SCORE))
            s = {};
    }
    // A backslash's stroke reaches into its neighbours' measures. Where two characters side by
    // side take one stroke for a backslash, it is the right-hand one's (the recogniser reads
    // the letter before a backslash it misses on its left part), or the one read as one.
    auto claims = [&](size_t j) { return strokes[j].lean == StrokeLean::backslash || cps[j] == '\\'; };
    auto column = [&](size_t j) {
        return strokes[j].lean == StrokeLean::backslash ? strokes[j].column : positions[j] * w;
    };
    // A backslash read a little off its stroke may measure none of its own: a stroke found
    // beside it, where it was read, is its stroke.
    auto read_off_its_stroke = [&](size_t a, size_t other) {
        return cps[a] == '\\' && strokes[a].lean != StrokeLean::backslash &&
               strokes[other].lean == StrokeLean::backslash &&
               std::fabs(strokes[other].column - positions[a] * w) <= MAX_OFF_READ;
    };
    auto one_stroke = [&](size_t a, size_t b) {
        return claims(a) && claims(b) &&
               (std::fabs(column(a) - column(b)) < SAME_STROKE || (positions[b] - positions[a]) * w < SAME_STROKE_READ ||
                read_off_its_stroke(a, b) || read_off_its_stroke(b, a));
    };
    for (size_t i = 0; i < n; ++i) {
        if (cps[i] == '\\' || strokes[i].lean != StrokeLean::backslash) continue;
        if (!(i + 1 < n && one_stroke(i, i + 1)) && !(i > 0 && cps[i - 1] == '\\' && one_stroke(i - 1, i))) {
            r.cps[i] = '\\';
            r.slashes_turned += cps[i] == '/';
            r.changed = true;
        }
    }
    // A backslash the recogniser left out altogether stands between two letters read further
    // apart than two letters stand: its stroke is searched for in the middle between them.
    // Outside a path only after a drive or parent folder the recogniser read ("C:Users",
    // "...tools").
    std::vector<uint32_t>& out = r.cps;
    std::vector<float> pitches;
    for (size_t i = 0; i + 1 < n; ++i)
        if (out[i] != ' ' && out[i + 1] != ' ') pitches.push_back((positions[i + 1] - positions[i]) * w);
    if (pitches.size() >= 4 && reading_rule_on(ReadingRule::left_out_backslash)) {
        std::nth_element(pitches.begin(), pitches.begin() + std::ptrdiff_t(pitches.size() / 2), pitches.end());
        const float pitch = pitches[pitches.size() / 2];
        for (size_t i = n - 1; i-- > 0;) {
            // After a drive's colon, a parent folder's dots or a variable's closing % (narrow,
            // or standing in a cell of its own) a left-out backslash stands a pitch away.
            const bool opening = (out[i] == ':' || out[i] == '.' || out[i] == '%') && opens_path(i + 1);
            if (!path && !opening) continue;
            if ((right_side_leans(out[i]) && !opening) || left_side_leans(out[i + 1]) || out[i] == '\\' ||
                out[i + 1] == '\\' || out[i] == 'm' || out[i + 1] == 'm' ||  // wider than the pitch by itself
                (is_narrow_mark(out[i + 1]) && !opening))  // a dot is placed loosely: "run\\.bat"
                continue;
            // Between two lowercase letters, and after a colon that may be no drive's ("d:MMM"),
            // the stroke must be a backslash by itself: a serif face's letters show strokes that
            // lean ("fin\\al", "in\\clude").
            const bool strict = (lowercase(out[i]) && lowercase(out[i + 1])) || (opening && out[i] == ':');
            const float a = r.positions[i] * w, b = r.positions[i + 1] * w;
            if (b - a < (opening ? 1.0f : LEFT_OUT_PITCHES) * pitch) continue;
            // A parent folder's dots are placed loosely among themselves: the search there takes
            // in more.
            const float margin = (out[i] == '.' ? DOTS_GAP_MARGIN : GAP_MARGIN) * (b - a);
            const Stroke s = measure_stroke(ink, a + margin, b - margin, gaps.line_top, gaps.line_bottom, plain);
            if (s.lean != StrokeLean::backslash || std::fabs(s.column - 0.5f * (a + b)) > MAX_OFF_READ ||
                (strict && !free_backslash(ink, s, body, s.column, 0.0f)))
                continue;
            r.insert(i + 1, '\\', 0.5f * (r.positions[i] + r.positions[i + 1]));
        }
        // Outside a path the recogniser leaves out the backslash that opens a word ("\\alpha",
        // "\\n", "\\x1b") most of all: it is searched for in the gap before a word's first
        // character, where nothing but the gap should be, and must be a backslash by itself.
        for (size_t i = out.size(); i-- > 0 && !path && reading_rule_on(ReadingRule::word_start_backslash);) {
            if (out[i] == ' ' || out[i] == '\\' || left_side_leans(out[i]) ||
                (i > 0 && (ascii_alnum(out[i - 1]) || out[i - 1] == '\\')))
                continue;
            const float a = i > 0 ? r.positions[i - 1] * w : 0.0f, b = r.positions[i] * w;
            if (b - a < pitch) continue;
            const Stroke s = measure_stroke(ink, a, b - GAP_MARGIN * (b - a), gaps.line_top, gaps.line_bottom, plain);
            if (s.lean != StrokeLean::backslash || !free_backslash(ink, s, body, s.column, 0.0f))
                continue;
            r.insert(i, '\\', std::clamp(s.column / w, 0.0f, 1.0f));
        }
    }
    // Two backslashes side by side (a network path's opening "\\\\server", an escaped one)
    // are read as one now and then: beside the stroke of a lone backslash read, its window may
    // show a second one, a backslash by itself.
    for (size_t i = out.size(); i-- > 0 && reading_rule_on(ReadingRule::double_backslash);) {
        // Not beside a neighbour whose near side leans so itself (a W's or V's arm), whose
        // stroke the window takes in.
        if (out[i] != '\\' || (i > 0 && (out[i - 1] == '\\' || right_side_leans(out[i - 1]))) ||
            (i + 1 < out.size() && (out[i + 1] == '\\' || left_side_leans(out[i + 1]))))
            continue;
        const CharWindow c = char_window(r.positions, i, w);
        const Stroke own = measure_stroke(ink, c.left, c.right, gaps.line_top, gaps.line_bottom, plain);
        if (own.lean != StrokeLean::backslash) continue;
        for (const bool left : {true, false}) {
            const float a = left ? c.left : own.column + SECOND_STROKE_APART;
            const float b = left ? own.column - SECOND_STROKE_APART : c.right;
            if (b - a < 2.0f) continue;
            const Stroke s = measure_stroke(ink, a, b, gaps.line_top, gaps.line_bottom, plain);
            if (s.lean != StrokeLean::backslash || !free_backslash(ink, s, body, s.column, 0.0f)) continue;
            r.insert(left ? i : i + 1, '\\', std::clamp(s.column / w, 0.0f, 1.0f));
            break;
        }
    }
    if (!path) return r;
    // The two backslashes that open a network path read as one M: its ink is a backslash's
    // stroke and nothing else (an M's stems stand beside its diagonals). With the second
    // read after it, the M stands for the first alone.
    if (out.size() >= 2 && out[0] == 'M' && reading_rule_on(ReadingRule::network_m)) {
        const float x = r.positions[0] * w, right = 0.5f * (x + r.positions[1] * w);
        const Stroke s = measure_stroke(ink, std::max(0.0f, x - (right - x)), right, gaps.line_top, gaps.line_bottom, plain);
        if (s.lean == StrokeLean::backslash && s.alone >= ALONE_FOR_LETTER) {
            out[0] = '\\';
            if (out[1] != '\\') r.insert(1, '\\', 0.5f * (r.positions[0] + r.positions[1]));
            r.changed = true;
        }
    }
    return r;
}

// A table's bar read as a bracket, I, l, 1, !, a slash or an arrow: a lone upright stroke from the top of
// the line's letters to below their baseline (no letter reaches below it but by a descender of
// its own), standing apart from letters. The spaces that pad it in a table's row stand where
// the blank beside it is a word gap by the line's own letter gaps.
void read_bars(StrokeReading& r, const InkCover& ink, const LineGaps& gaps, LineBody body, bool plain) {
    const float w = float(ink.width);
    auto bar_like = [](uint32_t c) {
        return c == '|' || c == '[' || c == ']' || c == 'I' || c == 'l' || c == '1' || c == '!' || c == '/' || c == 0x2191 ||
               c == 0x2193 || c == 0x2223 || c == 0x01C0;
    };
    const size_t n = r.cps.size();
    auto apart = [&](size_t k) { return k >= n || !ascii_alnum(r.cps[k]) || bar_like(r.cps[k]); };
    const float body_height = float(body.baseline - body.top);
    std::vector<uint8_t> bar(n, 0);
    for (size_t i = 0; i < n && reading_rule_on(ReadingRule::bar_stroke); ++i) {
        // A slash is no letter: one read between letters is a bar where its ink stands upright.
        if (r.cps[i] == '|' || !bar_like(r.cps[i]) || (r.cps[i] != '/' && (!(i == 0 || apart(i - 1)) || !apart(i + 1))))
            continue;
        const Stroke st = measure_char(ink, gaps, r.positions, i, plain);
        if (st.lean != StrokeLean::upright || st.alone < BAR_ALONE ||
            float(st.first) > float(body.top) + TOP_SLACK * body_height || st.last < body.baseline + 1)
            continue;
        // The stroke itself reaches below the baseline: the tail of a comma or bracket beside a
        // letter, which its window takes in, is no descent of the letter's.
        const Rows own = own_stroke_rows(ink, st);
        if (own.first != st.first || own.last < body.baseline + 1) continue;
        // A bracket's arms (or a serif I's) reach out from its stroke's ends: its end rows hold
        // more ink near the stroke than its middle rows; a bar's are alike.
        auto row_ink = [&](uint32_t y) {
            float sum = 0.0f;
            const int lo = std::max(0, int(std::floor(st.column - ARM_REACH)));
            const int hi = std::min(int(ink.width) - 1, int(std::ceil(st.column + ARM_REACH)));
            for (int c = lo; c <= hi; ++c) sum += ink.at(uint32_t(c), y);
            return sum;
        };
        std::vector<float> middle;
        for (uint32_t y = st.first + 2; y + 2 < st.last; ++y) middle.push_back(row_ink(y));
        if (middle.empty()) continue;
        std::nth_element(middle.begin(), middle.begin() + std::ptrdiff_t(middle.size() / 2), middle.end());
        const float usual = middle[middle.size() / 2];
        if (std::max(row_ink(st.first), row_ink(st.first + 1)) > ARM_INK * usual ||
            std::max(row_ink(st.last - 1), row_ink(st.last - 2)) > ARM_INK * usual)
            continue;
        bar[i] = 1;
    }
    if (std::find(bar.begin(), bar.end(), 1) == bar.end() && std::find(r.cps.begin(), r.cps.end(), '|') == r.cps.end())
        return;
    auto column = [&](size_t i) { return uint32_t(std::clamp(r.positions[i] * w, 0.0f, w)); };
    std::vector<uint32_t> widths;
    for (size_t i = 0; i + 1 < n; ++i)
        if (r.cps[i] != ' ' && r.cps[i + 1] != ' ') widths.push_back(gaps.widest_between(column(i), column(i + 1)));
    const LetterGaps letters = letter_gaps_of(std::move(widths));
    auto insert_space = [&](size_t a) { r.insert(a + 1, ' ', 0.5f * (r.positions[a] + r.positions[a + 1])); };
    for (size_t i = n; i-- > 0;) {
        if (bar[i]) {
            r.cps[i] = '|';
            r.changed = true;
        }
        if (r.cps[i] != '|' || !reading_rule_on(ReadingRule::bar_spaces)) continue;
        // A bar is padded alike on both sides: where a space stands on one side, a blank run
        // on the other as wide as most of that side's is one too. Else a read bar keeps what
        // the decoder found, and one read as another character takes a space at a word gap.
        const bool after = i + 1 < r.cps.size() && r.cps[i + 1] == ' ', before = i > 0 && r.cps[i - 1] == ' ';
        auto blank = [&](size_t a, size_t b) { return gaps.widest_between(column(a), column(b), true); };
        // (Bars after this one are bars already; the one before it may be one still to mark.)
        const size_t unspaced = after ? i - 1 : i + 1;  // the neighbour on the side without a space
        // Only a table's cell text takes the padding: a bar beside a mark or another bar is code
        // ("|=", "||").
        if (after != before && i > 0 && i + 1 < r.cps.size() && ascii_alnum(r.cps[unspaced]) &&
            !(unspaced < n && bar[unspaced])) {
            const uint32_t spaced = after ? (i + 2 < r.cps.size() ? blank(i, i + 2) : 0) : (i >= 2 ? blank(i - 2, i) : 0);
            const uint32_t other = after ? blank(i - 1, i) : blank(i, i + 1);
            if (other >= 2 && other > letters.typical && 10 * other >= BAR_PADDING_SHARE * spaced) {
                insert_space(after ? i - 1 : i);
                continue;
            }
        }
        if (!bar[i]) continue;
        for (size_t a : {i, i - 1}) {  // the gap after the bar, then the one before it
            if (a >= r.cps.size() || a + 1 >= r.cps.size() || r.cps[a] == ' ' || r.cps[a + 1] == ' ') continue;
            // Two bars side by side are one operator ("||").
            const size_t other = a == i ? a + 1 : a;
            if (r.cps[other] == '|' || (other < n && bar[other])) continue;
            if (is_word_gap(blank(a, a + 1), letters, false)) insert_space(a);
        }
    }
    // Two bars side by side are one operator ("||"): a space the decoder kept between them, one
    // of them read as a letter then, stands only at a gap wider than a word gap beside a narrow
    // mark (an empty cell between two bars holds a space and both bars' margins).
    for (size_t i = 1; i + 1 < r.cps.size(); ++i) {
        if (r.cps[i] != ' ' || r.cps[i - 1] != '|' || r.cps[i + 1] != '|') continue;
        const uint32_t between = gaps.widest_between(column(i - 1), column(i + 1), true);
        if (between > 0 && is_word_gap(between - 1, letters, true)) continue;
        r.erase(i);
    }
}

}  // namespace

bool read_slanted_strokes(RecognizedLine& line, const InkCover& ink, const LineGaps& gaps, bool plain, bool path,
                          size_t* slashes_turned) {
    if (slashes_turned) *slashes_turned = 0;
    const std::vector<uint32_t> cps = utf8_code_points(line.text);
    const size_t n = cps.size();
    if (n == 0 || line.char_positions.size() != n || ink.width < 2 || gaps.line_bottom <= gaps.line_top ||
        gaps.line_top >= ink.height)
        return path;
    const LineBody body = line_body(ink, gaps.line_top, gaps.line_bottom);
    StrokeReading r = read_strokes(line, cps, ink, gaps, body, plain, path);
    read_bars(r, ink, gaps, body, plain);
    if (slashes_turned) *slashes_turned = r.slashes_turned;
    if (!r.changed) return path;
    line.text.clear();
    for (uint32_t cp : r.cps) append_utf8(line.text, cp);
    line.char_positions = std::move(r.positions);
    line.char_scores = std::move(r.scores);
    return path;
}

size_t backslash_strokes(const RecognizedLine& line, const InkCover& ink, const LineGaps& gaps, bool plain) {
    const std::vector<uint32_t> cps = utf8_code_points(line.text);
    const size_t n = cps.size();
    if (n == 0 || line.char_positions.size() != n || ink.width < 2 || gaps.line_bottom <= gaps.line_top ||
        gaps.line_top >= ink.height)
        return 0;
    size_t found = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!thin_upright(cps[i]) && cps[i] != '\'' && cps[i] != '`') continue;
        const Stroke s = measure_char(ink, gaps, line.char_positions, i, plain);
        found += s.lean == StrokeLean::backslash && std::fabs(s.column - line.char_positions[i] * float(ink.width)) <= MAX_OFF_READ;
    }
    return found;
}

}  // namespace zorvek
