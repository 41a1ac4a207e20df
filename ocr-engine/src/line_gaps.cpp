#include "line_gaps.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/text.hpp"
#include "reading_rules.hpp"

namespace zorvek {

namespace {

uint32_t widest_run_between(const std::vector<uint8_t>& columns, uint32_t width, uint32_t a, uint32_t b) {
    uint32_t best = 0, run = 0;
    for (uint32_t x = a + 1; x < b && x < width && x < columns.size(); ++x) {
        run = columns[x] ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

}  // namespace

uint32_t LineGaps::widest_between(uint32_t a, uint32_t b, bool line_rows) const {
    return widest_run_between(line_rows ? blank_in_line_rows : blank, width, a, b);
}

uint32_t LineGaps::widest_across(uint32_t a, uint32_t b, bool line_rows) const {
    const std::vector<uint8_t>& columns = line_rows ? blank_in_line_rows : blank;
    const uint32_t end = std::min<uint32_t>(width, uint32_t(columns.size()));
    uint32_t best = 0;
    for (uint32_t x = a + 1; x < b && x < end;) {
        if (!columns[x]) {
            ++x;
            continue;
        }
        // The whole run, also where it reaches past a or b; runs at the crop's edges are no gaps.
        uint32_t s = x, e = x;
        while (s > 0 && columns[s - 1]) --s;
        while (e < end && columns[e]) ++e;
        if (s > 0 && e < end) best = std::max(best, e - s);
        x = e;
    }
    return best;
}

LineGaps find_line_gaps(const RgbImage& crop) {
    LineGaps out;
    const uint32_t w = crop.width, h = crop.height;
    out.width = w;
    out.smoothed = !drawn_without_smoothing(crop);
    out.blank.assign(w, 1);
    out.blank_in_line_rows.assign(w, 1);
    if (w == 0 || h == 0 || crop.pixels.size() < size_t(w) * h * 3) return out;
    const uint8_t* px = crop.pixels.data();
    const size_t n = size_t(w) * h;

    const Rgb background = background_colour(crop);
    auto distance = [&](size_t i) { return colour_distance(px + 3 * i, background.data()); };
    // Ink differs from the background by more than a third of the strongest contrast in
    // the crop, and by 48 at least: grey text on white still counts, the soft edges of
    // letters do not join them.
    int contrast = 0;
    for (size_t i = 0; i < n; ++i) contrast = std::max(contrast, distance(i));
    const int threshold = std::max(48, contrast / 3);
    // A run of ink along a row longer than twice the crop's height is no letter: a frame or
    // border the box takes in, a rule or an underline. It would join every letter to the
    // next, so it is left out.
    const uint32_t longest = 2 * h;
    std::vector<uint8_t> ink(n, 0);
    std::vector<size_t> row_ink(h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        const size_t row = size_t(y) * w;
        for (uint32_t x = 0; x < w;) {
            if (distance(row + x) <= threshold) {
                ++x;
                continue;
            }
            uint32_t e = x;
            while (e < w && distance(row + e) > threshold) ++e;
            if (e - x <= longest) {
                std::fill(ink.begin() + std::ptrdiff_t(row + x), ink.begin() + std::ptrdiff_t(row + e), uint8_t(1));
                row_ink[y] += e - x;
            }
            x = e;
        }
    }
    // The line's own letters: the rows around the inkiest one of the middle half of the crop
    // (detection centres its box on the line) that hold at least half as much ink. The lines
    // above and below, which a crop of tightly set text takes in at its edges, would fill
    // the gaps between words.
    const uint32_t peak =
        uint32_t(std::max_element(row_ink.begin() + h / 4, row_ink.begin() + std::max(h / 4 + 1, h - h / 4)) -
                 row_ink.begin());
    uint32_t top = peak, bottom = peak + 1;
    while (top > 0 && row_ink[top - 1] * 2 >= row_ink[peak]) --top;
    while (bottom < h && row_ink[bottom] * 2 >= row_ink[peak]) ++bottom;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (ink[size_t(y) * w + x]) out.blank[x] = 0;
    // The line's own rows: out from its letters' rows over rows with ink, and over a blank
    // row or two onto a run of one or two rows (an underscore standing apart below the
    // letters), but not onto a neighbouring line that a crop of close lines takes in.
    // `edge` is the first row beyond the line so far, above it or below.
    auto extend = [&](uint32_t& edge, bool up) {
        const auto inked = [&](uint32_t k) { return row_ink[up ? edge - 1 - k : edge + k] > 0; };
        for (;;) {
            const uint32_t room = up ? edge : h - edge;
            uint32_t blank = 0, run = 0;
            while (blank < room && blank <= 2 && !inked(blank)) ++blank;
            while (blank + run < room && run <= 2 && inked(blank + run)) ++run;
            // Ink right beyond: the line goes on. Past one or two blank rows only a run of
            // one or two rows that ends there is the line's own.
            const bool ends = blank + run == room || !inked(blank + run);
            if (run == 0 || blank > 2 || (blank > 0 && (run > 2 || !ends))) return;
            const uint32_t step = blank > 0 ? blank + run : 1;
            edge = up ? edge - step : edge + step;
        }
    };
    uint32_t line_top = top, line_bottom = bottom;
    extend(line_top, true);
    extend(line_bottom, false);
    out.line_top = line_top, out.line_bottom = line_bottom;
    for (uint32_t y = line_top; y < line_bottom; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (ink[size_t(y) * w + x]) out.blank_in_line_rows[x] = 0;
    for (uint32_t x = 0; x < w;) {
        if (!out.blank[x]) {
            ++x;
            continue;
        }
        uint32_t e = x;
        while (e < w && out.blank[e]) ++e;
        if (x > 0 && e < w) out.gaps.push_back({x, e});
        x = e;
    }
    return out;
}

LetterGaps letter_gaps_of(std::vector<uint32_t> widths) {
    if (widths.empty()) return {};
    std::sort(widths.begin(), widths.end());
    const size_t n = widths.size();
    return {widths[n / 2], widths[std::min(n - 1, 9 * n / 10)]};
}

bool is_word_gap(uint32_t width, LetterGaps letters, bool beside_narrow_mark) {
    return width >= letters.wide + 2 + (beside_narrow_mark ? std::max(1u, letters.wide) : 0u);
}

bool bears_read_space(uint32_t width, LetterGaps letters, float mark_cell) {
    if (width == 0) return false;
    return static_cast<float>(width) > static_cast<float>(letters.typical) + mark_cell / 2.0f;
}

float monospaced_pitch(const std::vector<float>& columns) {
    // Least squares of column against index over the placed characters.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] < 0.0f) continue;
        const double x = double(i), y = columns[i];
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    if (n < MONOSPACED_MIN_CHARS) return 0.0f;
    const double det = n * sxx - sx * sx;
    if (!(det > 0)) return 0.0f;
    const double pitch = (n * sxy - sx * sy) / det, start = (sy - pitch * sx) / n;
    if (!(pitch > 0)) return 0.0f;
    double squares = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] < 0.0f) continue;
        const double off = columns[i] - start - pitch * double(i);
        squares += off * off;
    }
    return std::sqrt(squares / n) <= MONOSPACED_MAX_SPREAD * pitch ? static_cast<float>(pitch) : 0.0f;
}

bool is_word_gap_at(const LineGaps& gaps, uint32_t column) {
    const InkGap* at = nullptr;
    std::vector<uint32_t> widths;
    widths.reserve(gaps.gaps.size());
    for (const InkGap& g : gaps.gaps) {
        widths.push_back(g.width());
        if (g.start <= column && column < g.end) at = &g;
    }
    if (!at) return false;
    const uint32_t typical = letter_gaps_of(std::move(widths)).typical;
    return at->width() >= std::max(typical + 2, 2 * typical + 1);
}

bool written_without_spaces(uint32_t c) {
    return (c >= 0x0E00 && c <= 0x0EFF) ||  // Thai, Lao
           (c >= 0x2E80 && c <= 0x2FDF) ||  // radicals
           (c >= 0x3040 && c <= 0x31FF) ||  // kana, bopomofo
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF66 && c <= 0xFF9F) ||  // half-width kana
           (c >= 0x20000 && c <= 0x3FFFF);
}

bool is_narrow_mark(uint32_t c) {
    switch (c) {
        case '.': case ',': case ':': case ';': case '\'': case '"': case '`': case '!': case '|':
            return true;
        default:
            return false;
    }
}

bool drawn_outside_letter_rows(uint32_t c) {
    switch (c) {
        case '_': case '\'': case '"': case '`': case '^': case '~':
        case 0x00B0: case 0x00B4: case 0x2018: case 0x2019: case 0x201C: case 0x201D:
            return true;
        default:
            return false;
    }
}

namespace {

// Whether a space the recogniser did not read may stand between `before` and `after` (`ahead`
// stands before them): none after a mark that opens or joins what follows it (a path's slashes,
// a variable's "%TIME%", "(", "@", "-"), before one that closes what precedes it, beside an
// identifier's underscore, or between two bars ("||"); measured on snipped lines, such
// recovered spaces are wrong nearly every time. A space the recogniser scored low (not
// `likely`) stands between two digits never: it splits numbers set in a face whose 1 stands in
// a wide cell.
bool recovered_space_may_stand(uint32_t ahead, uint32_t before, uint32_t after, bool likely) {
    static constexpr std::string_view opens = "\\/(^@#-_", closes = "?)_";
    auto digit = [](uint32_t c) { return c >= '0' && c <= '9'; };
    if ((before < 0x80 && opens.find(char(before)) != std::string_view::npos) ||
        (after < 0x80 && closes.find(char(after)) != std::string_view::npos) || (before == '|' && after == '|') ||
        (before == '%' && !digit(ahead) && ahead != 'o' && ahead != 'l'))  // a variable's ("%TIME%"), not "100%"
        return false;
    return likely || !(digit(before) && digit(after));
}

// Marks that join the parts of a token (a file name, an address, a path, an identifier, a
// hyphenated word: a hyphen after a letter or digit, `ahead` of it): a space the recogniser read
// beside one is checked against the crop. Elsewhere (between words, after a comma, after an
// option's "--") a space it read stands.
bool joins_token(uint32_t c, uint32_t ahead) {
    if (c == '-') return ahead < 0x80 && std::isalnum(int(ahead));
    return c == '_' || c == '.' || c == '@' || c == '/' || c == '\\';
}

bool arm_reaches_right(uint32_t c) { return c < 0x80 && std::string_view("TVWYF7PL").find(char(c)) != std::string_view::npos; }
bool arm_reaches_left(uint32_t c) { return c < 0x80 && std::string_view("TVWYJ").find(char(c)) != std::string_view::npos; }

}  // namespace

void keep_word_gap_spaces(RecognizedLine& line, const std::vector<uint8_t>& recovered, const LineGaps& gaps,
                          float step) {
    const std::vector<uint32_t> cps = utf8_code_points(line.text);
    const size_t n = cps.size();
    if (n < 3 || line.char_positions.size() != n || recovered.size() != n || gaps.width == 0) return;
    const float w = static_cast<float>(gaps.width);
    auto column = [&](size_t i) {
        const float x = line.char_positions[i] * w;
        return x > 0.0f ? static_cast<uint32_t>(std::min(x, w)) : 0u;
    };
    std::vector<uint32_t> widths;
    widths.reserve(n);
    for (size_t i = 0; i + 1 < n; ++i)
        if (cps[i] != ' ' && cps[i + 1] != ' ') widths.push_back(gaps.widest_between(column(i), column(i + 1)));
    const LetterGaps letters = letter_gaps_of(std::move(widths));

    // Where the recogniser placed the characters it read (not the spaces recovered from a
    // gap): on a regular pitch when the face is monospaced.
    std::vector<float> read_columns;
    read_columns.reserve(n);
    for (size_t i = 0; i < n; ++i)
        read_columns.push_back(recovered[i] != SPACE_READ ? -1.0f : line.char_positions[i] * w);
    const float pitch = monospaced_pitch(read_columns);

    std::vector<uint8_t> drop(n, 0);
    bool dropped = false;
    for (size_t i = 0; i < n;) {
        if (cps[i] != ' ') {
            ++i;
            continue;
        }
        size_t j = i;
        bool all_recovered = true, nearly_read = false, likely = false, behind_letter = false;
        for (; j < n && cps[j] == ' '; ++j) {
            all_recovered = all_recovered && recovered[j] != SPACE_READ;
            nearly_read = nearly_read || recovered[j] == SPACE_NEARLY_READ;
            likely = likely || recovered[j] == SPACE_LIKELY || recovered[j] == SPACE_NEARLY_READ;
            behind_letter = behind_letter || recovered[j] == SPACE_BEHIND_LETTER;
        }
        if (i > 0 && j < n && !written_without_spaces(cps[i - 1]) && !written_without_spaces(cps[j])) {
            const bool mark = is_narrow_mark(cps[i - 1]) || is_narrow_mark(cps[j]);
            // A bar stands apart from its neighbours in every face, and a table's cells pad it
            // with spaces: a gap beside it is a word gap by the line's letter gaps alone,
            // measured in all of the line's rows (a T's bar reaches over it above the letters).
            const bool bar = (cps[i - 1] == '|' || cps[j] == '|') && reading_rule_on(ReadingRule::bar_spaces);
            const bool line_rows = bar || drawn_outside_letter_rows(cps[i - 1]) || drawn_outside_letter_rows(cps[j]);
            // A character's place is only as good as the recogniser's step: the blank run of a
            // read space is taken whole where a neighbour's place falls inside it.
            uint32_t gap = all_recovered && !behind_letter && !likely
                               ? gaps.widest_between(column(i - 1), column(j), line_rows)
                               : gaps.widest_across(column(i - 1), column(j), line_rows);
            // A capital's arm reaches over the gap beside it above or at the foot of the small
            // letters' rows ("Total", "SOFTWARE", "Local"): a space the recogniser did not read
            // needs the gap in all the line's rows.
            // (Not a capital after a small letter: a path's "Local\\Temp" read with a space.)
            if (all_recovered && !behind_letter &&
                (arm_reaches_right(cps[i - 1]) || (arm_reaches_left(cps[j]) && !(cps[i - 1] >= 'a' && cps[i - 1] <= 'z'))))
                gap = std::min(gap, gaps.widest_across(column(i - 1), column(j), true));
            auto read_space_stands = [&] {
                if (bears_read_space(gap, letters, mark ? pitch : 0.0f)) return true;
                const uint32_t back = static_cast<uint32_t>(std::lround(step));
                const uint32_t from = column(i - 1) > back ? column(i - 1) - back : 0;
                return back > 0 && gaps.widest_across(from, column(j), line_rows) > letters.wide;
            };
            const bool keep =
                behind_letter  ? (mark ? is_word_gap(gap, letters, true) : gap >= 2 && gap > letters.wide)
                : all_recovered ? recovered_space_may_stand(i >= 2 ? cps[i - 2] : 0, cps[i - 1], cps[j], likely) &&
                                      is_word_gap(likely || gap == 0 ? gap : gap - 1, letters,
                                                  mark && !bar && !nearly_read)
                                : !reading_rule_on(ReadingRule::read_space_check) ||
                                      !(joins_token(cps[i - 1], i >= 2 ? cps[i - 2] : 0) || joins_token(cps[j], 0)) ||
                                      read_space_stands();
            if (!keep) {
                std::fill(drop.begin() + std::ptrdiff_t(i), drop.begin() + std::ptrdiff_t(j), uint8_t(1));
                dropped = true;
            }
        }
        i = j;
    }
    if (!dropped) return;
    std::string text;
    std::vector<float> positions, scores;
    const bool scored = line.char_scores.size() == n;
    text.reserve(line.text.size());
    positions.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (drop[i]) continue;
        append_utf8(text, cps[i]);
        positions.push_back(line.char_positions[i]);
        if (scored) scores.push_back(line.char_scores[i]);
    }
    line.text = std::move(text);
    line.char_positions = std::move(positions);
    line.char_scores = std::move(scores);
}

}  // namespace zorvek
