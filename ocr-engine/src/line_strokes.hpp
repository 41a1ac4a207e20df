#pragma once
// The strokes of a read line's thin characters, measured in the crop's own pixels. At 11-16
// pixels a backslash is a thin stroke that moves right by two or three pixels from the top of
// the line to its baseline; enlarged to the recogniser's height it reads as l, I, 1, i, t or
// a bracket as often as not, and the recogniser's scores do not tell it from them. Its ink
// does: a true l, I, 1 or | runs upright, a bracket bows, and an italic letter leans the
// other way.
#include <cstdint>
#include <string>
#include <vector>

#include "ocr_types.hpp"
#include "ocr_utils.hpp"

namespace zorvek {

struct LineGaps;

// How much ink each pixel of a crop holds, 0 (the background) to 1 (the strongest contrast
// in the crop), from the channels' distances to the crop's background colour summed: text
// drawn for an LCD's subpixels spreads a stroke's edge over its neighbours' colour channels.
struct InkCover {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> cover;
    float at(uint32_t x, uint32_t y) const { return cover[size_t(y) * width + x]; }
};
InkCover ink_cover(const RgbImage& crop);

enum class StrokeLean : uint8_t { none, upright, backslash, slash };
struct Stroke {
    StrokeLean lean = StrokeLean::none;
    float column = 0.0f;  // where the stroke's line crosses its middle row
    float alone = 0.0f;   // of the ink between the columns in the stroke's rows, the share on it
    float slope = 0.0f;   // the line's columns a row
    uint32_t first = 0, last = 0;  // the rows [first, last) it was fitted over
};

// The single stroke that the ink between columns left and right makes within rows
// [top, bottom) (a line's own rows): a straight line through it is searched among upright
// ones and ones leaning either way by 0.14 to 0.8 pixels a row, each scored by how much of
// the ink in each row it passes through; the stroke's centre row by row along the best of
// them gives its measured lean. A backslash (or slash) when that line clearly beats the
// upright and the other leaning ones and the centres move right (left) by 0.14 to 0.5 pixels
// a row, all on one straight line; `plain` allows more scatter for the staircases of text
// drawn without smoothing. Otherwise upright when an upright line fits best, else none (also
// for a window outside the map).
Stroke measure_stroke(const InkCover& ink, float left, float right, uint32_t top, uint32_t bottom, bool plain);

// Whether a line's reading shows a Windows path or registry key by itself: a drive letter and
// colon at the start of a word before a backslash or a name ("C:Program Files": its backslash
// read as nothing), an environment variable of three characters or more before a backslash
// or a name ("%APPDATA%\", "%APPDATA%Zorvek"), a parent folder ("..\"), "HKEY_", or two
// backslashes anywhere (a network path opens with two). One backslash in a line is no
// evidence: a slash, a bar or a letter beside a diagonal is read as one now and then.
bool reads_as_windows_path(const std::string& text);

// Where the recogniser read a thin character (l, I, 1, |, i, t, a bracket), a quote or a
// backquote at a place whose ink is a backslash, it becomes one, unless the stroke is a
// neighbour's that is read as a backslash already (also one read a little off the stroke,
// whose own place shows none). Characters are measured at their read positions, between the
// midpoints to their neighbours, in the line's own rows of the crop whose ink map `ink` is.
// `path` says the recogniser's reading shows a path (reads_as_windows_path), or what follows a
// drive, variable or parent folder it read opens one. Elsewhere such a character becomes a
// backslash only where the stroke is one by itself: it runs from the top of the letters to
// their baseline, crosses its middle row near where the character was read, leans clearly,
// and the recogniser was unsure of the character; a backslash it left out before a word is
// searched for in the gap before it, and a slash it read stays one. In a path, a slash whose
// ink is a backslash becomes one, and a space between two letters, an N, V, K or A whose ink
// is a backslash's stroke alone and that the recogniser was unsure of, a backslash left out
// between two characters read far apart (between two lowercase letters or after a colon only
// where the stroke is one by itself), and the two opening a network path read as one M are
// found too (a serif face's hairline backslash reads as those). In any line, a second
// backslash beside one read alone is found by its own stroke. A table's bar read as a
// bracket, I, l, 1, !, a slash or an arrow, whose own ink is one upright stroke that reaches
// below the letters' baseline, becomes a bar, with the spaces that pad it where the crop shows
// word gaps beside it; two bars side by side keep no space between them. Returns whether the
// line is a path; `slashes_turned` counts the slashes the recogniser read that became
// backslashes.
bool read_slanted_strokes(RecognizedLine& line, const InkCover& ink, const LineGaps& gaps, bool plain, bool path,
                          size_t* slashes_turned = nullptr);

// How many thin characters, quotes and backquotes of a reading stand where the crop's ink is a
// backslash's stroke, whatever the line is: no evidence of a path by itself, but where
// several do, a second, softer reading may show the recogniser's own backslashes.
size_t backslash_strokes(const RecognizedLine& line, const InkCover& ink, const LineGaps& gaps, bool plain);

}  // namespace zorvek
