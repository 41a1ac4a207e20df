#pragma once
// Where the letters and words of one straightened text line stand apart: the columns of
// a line crop with no ink, found without the recogniser, and the spaces of a read line
// that those columns bear out.
#include <cstdint>
#include <vector>

#include "ocr_types.hpp"
#include "ocr_utils.hpp"

namespace zorvek {

// A run of blank columns [start, end) with ink on both sides.
struct InkGap {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t width() const { return end - start; }
    bool operator==(const InkGap&) const = default;
};

struct LineGaps {
    uint32_t width = 0;          // columns of the crop
    std::vector<uint8_t> blank;  // per column: 1 when no letter has ink in the line's letter rows
    std::vector<uint8_t> blank_in_line_rows;  // per column: 1 when no row of the line's own has ink there
    bool smoothed = false;  // the letters have soft or coloured edges (not drawn_without_smoothing)
    std::vector<InkGap> gaps;    // the blank runs between inked columns, left to right
    uint32_t line_top = 0, line_bottom = 0;  // the line's own rows [top, bottom), its marks' too

    // Width of the widest blank run inside the columns (a, b), both ends excluded; with
    // line_rows, of columns without ink in any row of the line's own (for marks drawn above
    // or below the rows of the letters, such as an underscore or a quote).
    uint32_t widest_between(uint32_t a, uint32_t b, bool line_rows = false) const;
    // Width of the widest blank run that has a column inside (a, b), taken whole, as far as
    // it reaches on either side (runs at the crop's edges do not count).
    uint32_t widest_across(uint32_t a, uint32_t b, bool line_rows = false) const;
};

// Ink is what differs clearly from the crop's background colour (the per-channel median,
// which a line crop shows in most of its pixels), in runs along a row no longer than
// letters are.
LineGaps find_line_gaps(const RgbImage& crop);

// How far apart the letters of one line stand: the gap that half of them do not exceed
// and the one that nine in ten do not exceed (letters that touch count as 0).
struct LetterGaps {
    uint32_t typical = 0;
    uint32_t wide = 0;
};
LetterGaps letter_gaps_of(std::vector<uint32_t> widths);

// Whether a gap this wide parts two words of a line whose letters stand `letters` apart:
// wider than the line's wide letter gaps by two columns, a margin that holds for
// monospaced fonts too, which set letters far apart (up to a third of their size beside a
// narrow letter) but words further still (a whole cell more). Beside a narrow mark, which
// stands in a wide cell of its own in such fonts, the gap must be wider again.
bool is_word_gap(uint32_t width, LetterGaps letters, bool beside_narrow_mark);

// Whether a space the recogniser read stands at a blank run this wide: the recogniser is
// right far more often than not, so the space goes only where the crop shows plainly that
// no word gap is there, the letters touching or standing no further apart than the line's
// typical letter gap. In narrow, condensed and small faces a word gap is barely wider than
// the widest letter gaps, and beside a comma of a proportional face there is no wider cell.
// Beside a narrow mark of a monospaced line (mark_cell, its pitch, else 0) the gap also
// takes in the mark's half-empty cell: there half a cell more is needed.
bool bears_read_space(uint32_t width, LetterGaps letters, float mark_cell);

// A line is monospaced when its characters, counted across the line (spaces too: each has
// a cell), stand at columns that a straight line through them meets within this share of
// its pitch, on the root mean square; the recogniser places a character within a step of
// its middle (a quarter of a cell in small text). Measured on lines in nine faces, 0.18
// takes in four in five monospaced lines and under one proportional line in fifty.
constexpr double MONOSPACED_MAX_SPREAD = 0.18;
constexpr double MONOSPACED_MIN_CHARS = 8;

// The pitch in columns of characters placed at these columns (negative: not placed, but
// counted), or 0 when they stand on no regular pitch.
float monospaced_pitch(const std::vector<float>& columns);

// Whether the column lies in a blank run that parts two words, judged from the crop alone:
// wider than twice the line's typical blank run and by two columns at least.
bool is_word_gap_at(const LineGaps& gaps, uint32_t column);

// Letters of scripts written without spaces between words: no space is recovered next to
// them. Full-width punctuation is not among them: the recogniser also reads it for the
// ASCII marks of Latin text, where the space after it is wanted.
bool written_without_spaces(uint32_t c);

// Full stop, comma, colon, semicolon, quotes, exclamation mark, vertical line.
bool is_narrow_mark(uint32_t c);

// Marks drawn wholly above or below the rows where the letters of a line have their ink
// (underscore, quotes, accents, tilde): a gap beside one is measured in all of the line's
// own rows (those of its letters and the rows of ink next to them, over a blank row or two
// onto an underscore, but not the neighbouring lines a crop of close lines takes in).
bool drawn_outside_letter_rows(uint32_t c);

// What a line's decoder says of each of its characters: read by the recogniser, or a space
// recovered at a gap where the recogniser read none, nearly read there (its space class
// scored CTC_NEARLY_READ_SPACE_SCORE or more behind the blank), likely there (it scored
// CTC_LIKELY_SPACE_SCORE or more) or neither; or a space recovered behind a letter, where
// the space class came second only to the letter in the last steps of the letter's run and
// no blank step held it (the recogniser spent the gap on the letter before it).
constexpr uint8_t SPACE_READ = 0;
constexpr uint8_t SPACE_RECOVERED = 1;
constexpr uint8_t SPACE_NEARLY_READ = 2;
constexpr uint8_t SPACE_LIKELY = 3;
constexpr uint8_t SPACE_BEHIND_LETTER = 4;

// Takes out of a line read from a crop the spaces that stand where the crop's letters are
// no further apart than the line's letter gaps ("Packag es", "https: //", a hash in two).
// `recovered` tells, per character, SPACE_READ or the spaces the decoder added where the
// recogniser itself read none; those must stand at a word gap (is_word_gap; a space nearly
// read needs no wider gap beside a narrow mark than elsewhere: text drawn without smoothing
// and softened gets spaces after commas and colons nearly read; a space neither nearly read
// nor likely needs a column more, and its blank run is counted between its neighbours' places
// only, where a likely one's is taken whole), measured in all the line's rows beside a
// capital whose arm reaches over the gap (T, V, W, Y), and never after a mark that opens or
// joins what follows it, before one that closes what precedes it or between two bars. A
// space recovered behind a letter stands at a word gap, or beside no narrow mark at a blank
// run (taken whole) of two columns or more that is wider than the line's wide letter gaps. A space the recogniser read
// stays, but beside a mark that joins a token (_ . @ / \ or a hyphen after a letter or digit)
// only where bears_read_space says so, or where a blank run wider than the line's wide
// letter gaps reaches to within one of the recogniser's steps (`step`, in columns; 0 when not
// known) left of the character before it: the recogniser places the characters of some lines
// a step or two right of their ink ("Will all" read with its space, the "l" placed past the
// gap). Spaces beside a letter of a script written without spaces, and lines whose positions
// do not fit the text, are left as they are.
void keep_word_gap_spaces(RecognizedLine& line, const std::vector<uint8_t>& recovered, const LineGaps& gaps,
                          float step = 0.0f);

}  // namespace zorvek
