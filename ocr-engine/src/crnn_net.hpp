#pragma once
// Text-line recognition: the recognition network and its greedy CTC decoding.
#include <array>
#include <string>
#include <vector>

#include "line_gaps.hpp"
#include "ocr_utils.hpp"
#include "ort_api.hpp"

namespace zorvek {

struct CrnnNet {
    std::vector<std::string> dictionary;  // 0 is the blank "#", the last entry a single blank
    std::vector<std::string> input_names;
    SessionPtr session;
};

constexpr uint32_t REC_HEIGHT = 48;
constexpr std::array<float, 3> REC_MEAN = {127.5f, 127.5f, 127.5f};
constexpr std::array<float, 3> REC_SCALE = {1.0f / 127.5f, 1.0f / 127.5f, 1.0f / 127.5f};

// The line is read stretched by this much across: at its own proportions narrow letters of
// screen fonts (l, i, t) share output steps and "will" comes back "wil". Measured on rendered
// pages with known words, 1.25 reads the most of them.
constexpr float REC_WIDTH_STRETCH = 1.25f;

// A line whose letters stand closer than this many model columns apart at the model's height
// (narrow, condensed and small faces) is stretched further, until they stand this far apart
// or by REC_MAX_WIDTH_STRETCH: two equal narrow letters then fall into steps of their own
// ("cannot", "attached"). Measured on lines in nine faces and GDI-drawn lines, lines below
// about 16 columns a letter read best at 1.5 and all others at 1.25; a wider stretch for
// every line loses words in monospaced faces, and each column costs time.
constexpr float REC_LETTER_COLUMNS = 20.0f;
constexpr float REC_MAX_WIDTH_STRETCH = 1.5f;

// Width of the model input for a crop of w x h pixels (h > 0): its width at the model's
// height, stretched by `stretch`.
uint32_t recognition_width(uint32_t w, uint32_t h, float stretch = REC_WIDTH_STRETCH);

// The stretch for a line crop `height` pixels high with these gaps: its letters' pitch (the
// inked columns over the runs of ink they form, measured before any run) at the model's
// height against REC_LETTER_COLUMNS, between REC_WIDTH_STRETCH and REC_MAX_WIDTH_STRETCH.
float line_stretch(const LineGaps& gaps, uint32_t height);

// The recogniser often leaves out the space between two words, most of all in small
// and in wide-set text: at such a gap the blank wins every step while the space class
// comes second with a score far above its score inside a word (there, below 0.001).
// A gap between two characters where the space class scores at least this, behind the
// blank alone, is read as one space. Measured on rendered pages with known words, 0.02
// recovers nearly all of them; below 0.01 spaces start to split misread words.
constexpr float CTC_RECOVERED_SPACE_SCORE = 0.02f;
// A recovered space whose class scored at least this at its gap was nearly read: measured on
// GDI-drawn lines, such gaps after a comma, semicolon or colon are word gaps far more often
// than not (0.2 to 0.47 where the space was lost; below 0.1 spaces come where none are).
constexpr float CTC_NEARLY_READ_SPACE_SCORE = 0.3f;
// A recovered space whose class scored at least this at its gap is likely: measured on
// subpixel-drawn and rendered lines, such spaces at gaps of two clear columns between
// close-set letters are word gaps (0.12 to 0.45 where the space was lost), while below it
// they also come inside words and tokens ("Softwa re", "%AP PDATA%", 0.02 to 0.085).
constexpr float CTC_LIKELY_SPACE_SCORE = 0.1f;
// In close-set small text the recogniser can spend the steps of a word gap on the letter
// before it ("stillfill", narrow faces drawn without smoothing), with the space class second
// behind the letter in the later steps of its run: 0.2 to 0.5 where that space was lost.
// Such a space is recovered after the letter and stays only where the crop shows a gap wider
// than the line's letter gaps (keep_word_gap_spaces).
constexpr float CTC_BEHIND_LETTER_SPACE_SCORE = 0.2f;

// Greedy CTC over T steps of C class scores each, with the spaces recovered as above
// (never next to a character of a script written without spaces). A recovered space
// takes the position of its gap's best step and does not count in the score. With the
// crop's gaps, spaces at letter gaps are taken out again (keep_word_gap_spaces). In a line
// of Latin text (no letter of a script written without spaces but the recogniser's images
// of ASCII marks: a table's bar reads as U+4E28), such an image is the mark it stands for,
// and spaces are recovered beside it. Each character carries its run's best score.
RecognizedLine ctc_decode(const float* scores, size_t steps, size_t classes,
                          const std::vector<std::string>& dictionary,
                          float space_score = CTC_RECOVERED_SPACE_SCORE, const LineGaps* gaps = nullptr);

// Undoes confusions of a recogniser that also reads Chinese, each character for one (so
// positions stay), in a line of Latin text: full-width marks read beside Latin letters,
// digits or ASCII marks become their ASCII forms, the letters o and l read inside a number
// become 0 and 1, and curly quotes become straight ones where the line holds straight quotes
// of the same kind. A line holding Chinese, Japanese or Korean letters is left as read.
void tidy_latin_text(std::string& text);

// A line wider than this many model columns is read in pieces: the runtime's working memory
// for one run grows with the width, and past about a thousand columns a column costs up to
// twice as much to read. Measured on the bench pages, 1024 reads the same words as whole
// lines (640 loses some).
constexpr uint32_t REC_MAX_PIECE_WIDTH = 1024;

// Where a crop too wide for one piece is cut: for each piece in turn, the middle of the widest
// blank run (a word gap wherever one is in reach, else a letter gap) that leaves the piece
// between half and all of max_width model columns, or the piece's whole width where no run
// lies in that reach. None when the crop fits.
// The pieces' widths count in the line's own stretch.
std::vector<uint32_t> line_cuts(const LineGaps& gaps, uint32_t height, uint32_t max_width = REC_MAX_PIECE_WIDTH,
                                float stretch = REC_WIDTH_STRETCH);
std::vector<uint32_t> line_cuts(const RgbImage& crop, uint32_t max_width = REC_MAX_PIECE_WIDTH);

// Builds the class list from the model's "character" metadata value.
std::vector<std::string> dictionary_from_metadata(std::string value);

// What a bench may put between the line reader and the recognition session: a store of the
// scores of runs already made, by their input, so that the rules that edit a reading can be
// measured over thousands of lines without running the model again. None in the program.
class RecognitionRuns {
public:
    virtual ~RecognitionRuns() = default;
    // The scores (steps x classes) of an earlier run on this input, or false.
    virtual bool find(const FloatBuffer& input, std::vector<float>& scores, size_t& steps, size_t& classes) = 0;
    virtual void keep(const FloatBuffer& input, const float* scores, size_t steps, size_t classes) = 0;
};
// Set before any line is read, or null for none.
void set_recognition_runs(RecognitionRuns* runs);

// Reads one line crop at its line_stretch. A crop of text drawn without smoothing (two
// colours: GDI with font smoothing off, over remote desktop) is softened before it is
// enlarged (soften_aliased_text): the recogniser reads the staircases of thin slanted
// strokes, enlarged sharply, as l, i or t, and a backslash was rarely read. The strokes
// of the thin characters read are then measured in the crop (read_slanted_strokes). A
// line whose reading shows a Windows path by the recogniser's own evidence
// (reads_as_windows_path), where the recogniser read one backslash, or whose thin characters
// show two backslash strokes or more, is read a second time enlarged softer (smoothed text
// with the triangle filter, text without smoothing softened further), and the reading with
// more backslashes is kept, a slash turned into one counting for less than one the
// recogniser read: measured on GDI-drawn and rendered lines, that reads a tenth more of
// them, and fewer letters wrong; other lines are read once.
EngineResult<RecognizedLine> recognize_text_line(const CrnnNet& net, const RgbImage& crop);
// The same, with the model input built in `scratch` so that a run of lines reuses one buffer;
// `last` lets the session give back its working memory after the last line of a batch.
EngineResult<RecognizedLine> recognize_text_line(const CrnnNet& net, const RgbImage& crop, FloatBuffer& scratch,
                                                 bool last = false);

// A character of a line read in pieces, at its column on the whole crop.
struct PlacedChar {
    uint32_t cp;
    float x;
    size_t piece;
    float score = 0.0f;  // the recogniser's
};

// Joins the next piece's characters to those read so far at a cut. Both pieces read the
// columns around the cut (each with `context` columns beyond it), so the characters near
// it are read twice: the two readings are matched (same character, about the same column:
// within a quarter of the line's height and less than half their character pitch; the
// longest such sequence), and the join is made at the matched character nearest the
// cut, taken once. The text on either side of it is the piece's that read it with more
// context, and a space at the join is the one the reading saw there. Only when the two
// readings share no character near the cut does the cut part them by column, with a
// space there when the cut lies in a word gap.
// Share of the readings' character pitch within which two readings of one character match.
constexpr float JOIN_PITCH_SHARE = 0.45f;
void join_at_cut(std::vector<PlacedChar>& joined, const std::vector<PlacedChar>& next, uint32_t cut, uint32_t context,
                 bool word_gap);

// recognize_text_line for a crop of any width: a crop with line_cuts is read piece by piece,
// each piece with one crop height of its neighbours on either side for context, and the
// pieces are joined where their readings meet at the cut, so that a character there is read
// once and a space comes only from a reading of the gap (a cut between two letters of a
// hash joins them without one). The score is the mean of the pieces' scores weighted by the
// characters each gave.
EngineResult<RecognizedLine> recognize_text_line_in_pieces(const CrnnNet& net, const RgbImage& crop,
                                                           FloatBuffer& scratch, bool last = false,
                                                           uint32_t max_width = REC_MAX_PIECE_WIDTH);

}  // namespace zorvek
