// The texts a structure view shows besides the inputs: button captions, the delay in the chosen unit,
// the progress of a running calculation, and how a dimension edit filters and tidies what is typed.
#pragma once

#include <string>
#include <string_view>

namespace trelvik {

inline constexpr const char* kCaptionPress = "Press to\nCalculate";        // 33000
inline constexpr const char* kCaptionCalculating = "Calculating...";       // 33001
inline constexpr const char* kCaptionCalculated = "Impedance\nCalculated";  // 33002
inline constexpr const char* kDelayLabelInch = "Delay (ps/in):";           // 32818
inline constexpr const char* kDelayLabelCm = "Delay (ps/cm):";             // 32819

// A coplanar box as its document field keeps it: empty when ticked.
inline constexpr const char* kNoPlane = "NOPLANE";
inline bool BoxTickedFromField(std::string_view field) { return field.empty(); }
inline const char* FieldFromBox(bool ticked) { return ticked ? "" : kNoPlane; }

const char* DelayLabel(bool imperialUnits);

// The delay in the chosen unit from the stored picoseconds per metre (the two-decimal text, not the
// solver's full value): empty stays empty.
std::string ShownDelay(std::string_view delayPsPerMetre, bool imperialUnits);

// The progress bar of a calculation: range 0 ... 1000, one step per 100 ms poll. The step halves each
// time it would reach the end within 40 more steps, so the bar slows down and rests at 960.
class ProgressPoller {
public:
    int Next();
    int Position() const { return m_pos; }

private:
    int m_pos = 0;
    int m_step = 20;
};

// A dimension edit takes at most this many characters from the keyboard and the clipboard. Text the
// program sets (a tidied number, a field loaded from a file) is shown whole, however long.
inline constexpr int kNumericEditLimit = 9;

// How many characters typing or pasting may still add to a dimension edit holding `length` characters
// with the selection [from, to) (which the new text replaces); 0 when it is full or over the limit.
std::size_t TypingRoom(std::size_t length, long from, long to);

// A notes text as the file keeps it (lines joined by CR LF) and as an edit shows it (lines joined by
// LF): the file's CR LF, and a lone CR or LF, are each one line break on screen; an edited text is
// stored with CR LF.
std::string NotesForFile(std::string_view shown);

// Whether a typed character reaches a dimension edit holding `text` with the selection [from, to):
// digits and control characters always, a point only when no other point stays in the text.
bool AcceptNumericChar(std::string_view text, long from, long to, int ch);

// The character a typed `ch` puts into a dimension edit holding `text` with the selection [from, to), or 0
// when it is refused: a decimal comma, as a keyboard of a comma locale types it, is the point (the edits and
// the files keep numbers with a point); everything else as AcceptNumericChar has it.
int NumericCharTyped(std::string_view text, long from, long to, int ch);

// The text a dimension edit shows after it lost the focus: the number read from it with its trailing
// zeros (and a trailing point) removed; empty stays empty. "1.50" -> "1.5", ".5" -> "0.5", "2." -> "2".
std::string NormaliseNumberText(std::string_view text);

}  // namespace trelvik
