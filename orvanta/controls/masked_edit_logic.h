// Rules of the masked edit: which characters a mask lets in and, in the three fixed formats, how typing
// overwrites the pattern text and how the caret steps over its separators. No display needed.
#pragma once

#include <cstdint>
#include <string>

namespace corv::controls {

// Character classes of a mask; the three whole values kMaskTime, kMaskDateTime and kMaskDate pick a format.
inline constexpr std::uint16_t kMaskDigits = 0x1;
inline constexpr std::uint16_t kMaskLetters = 0x2;
inline constexpr std::uint16_t kMaskOthers = 0x4;
inline constexpr std::uint16_t kMaskTime = 9;        // hh:mm:ss
inline constexpr std::uint16_t kMaskDateTime = 209;  // separators at 2, 5, 8
inline constexpr std::uint16_t kMaskDate = 241;      // yyyy-mm-dd

// Enter and Escape as the masked edit reports them to its parent.
inline constexpr int kMaskedKeyEnter = 13;
inline constexpr int kMaskedKeyEscape = 27;

struct MaskedFormat {
    int separators[3];
    int separatorCount;
    int lastTypingPosition;  // typing is refused once the caret stands beyond this position
    bool IsSeparator(int position) const;
};

// The format that a mask selects, or null when the mask only filters character classes.
const MaskedFormat* MaskedEditFormat(std::uint16_t mask);

// Whether a character's class is one the mask accepts; control characters (below 32) pass every mask.
bool MaskedEditClassAccepted(std::uint16_t mask, char32_t ch);

struct MaskedEditState {
    std::u32string text;
    int caret = 0;
    friend bool operator==(const MaskedEditState&, const MaskedEditState&) = default;
};

enum class MaskedCharResult {
    Rejected,  // outside the mask's classes: dropped
    Default,   // no format: the edit control inserts it as usual
    Dropped,   // in a format, refused where the caret stands (or a blank or control character)
    Typed,     // in a format, the character under the caret was overwritten
};

// A typed character. In a format the state is changed in place (overwrite and separator skip).
MaskedCharResult MaskedEditTypeChar(std::uint16_t mask, MaskedEditState& state, char32_t ch);

enum class MaskedKey { Backspace, Delete, Left, Right, Shift, Other };

// A key press in a format; returns false when the edit control's own handling should run instead (no format, or
// a key the format leaves alone). Backspace only steps left; a Delete press does nothing; Shift+Left/Right does
// nothing (no keyboard selection).
bool MaskedEditKey(std::uint16_t mask, MaskedEditState& state, MaskedKey key, bool shiftDown);

}  // namespace corv::controls
