/*
 * Works out what a typed character or a key does to the text and caret of a masked edit. A typed
 * character passes the class filter first; then, if the mask selects a format, it overwrites at
 * the caret. Keys go through the same format table, so typing and caret keys skip the same
 * separators. Both work directly on the caller's MaskedEditState.
 */
#include "orvanta/controls/masked_edit_logic.h"

namespace corv::controls {
namespace {

// The third separator here is filler: separatorCount keeps IsSeparator from taking position 0 for
// one.
constexpr MaskedFormat kTime{{2, 5, 0}, 2, 7};
constexpr MaskedFormat kDateTime{{2, 5, 8}, 3, 10};
constexpr MaskedFormat kDate{{4, 7, 0}, 2, 9};

int Length(const MaskedEditState& s) { return static_cast<int>(s.text.size()); }

// The edit control's own caret step, bounded by the text.
void StepCaret(MaskedEditState& s, int direction)
{
    const int next = s.caret + direction;
    if (next >= 0 && next <= Length(s))
        s.caret = next;
}

// One extra step is enough because no format has two separators side by side. In the time format,
// right from 1 passes 2 and lands on 3.
void StepOverSeparator(const MaskedFormat& format, MaskedEditState& s, int direction)
{
    StepCaret(s, direction);
    if (format.IsSeparator(s.caret))
        StepCaret(s, direction);
}

}  // namespace

bool MaskedFormat::IsSeparator(int position) const
{
    for (int i = 0; i < separatorCount; ++i)
        if (separators[i] == position)
            return true;
    return false;
}

const MaskedFormat* MaskedEditFormat(std::uint16_t mask)
{
    switch (mask) {
    case kMaskTime:
        return &kTime;
    case kMaskDateTime:
        return &kDateTime;
    case kMaskDate:
        return &kDate;
    default:
        return nullptr;
    }
}

bool MaskedEditClassAccepted(std::uint16_t mask, char32_t ch)
{
    if (ch < 32)
        return true;
    std::uint16_t cls = kMaskOthers;
    if (ch >= U'0' && ch <= U'9')
        cls = kMaskDigits;
    else if ((ch >= U'A' && ch <= U'Z') || (ch >= U'a' && ch <= U'z'))
        cls = kMaskLetters;
    // The format masks have the digit bit set and the other two class bits clear (9 is binary
    // 1001), so they take digits only.
    return (cls & mask) != 0;
}

MaskedCharResult MaskedEditTypeChar(std::uint16_t mask, MaskedEditState& state, char32_t ch)
{
    if (!MaskedEditClassAccepted(mask, ch))
        return MaskedCharResult::Rejected;
    const MaskedFormat* format = MaskedEditFormat(mask);
    if (!format)
        return MaskedCharResult::Default;
    if (ch <= 32)
        return MaskedCharResult::Dropped;
    if (state.caret < 0 || state.caret > format->lastTypingPosition || format->IsSeparator(state.caret))
        return MaskedCharResult::Dropped;
    // Overwrite: the character under the caret goes (none at the end of the text), the new one takes its place.
    if (state.caret < Length(state))
        state.text.erase(static_cast<std::size_t>(state.caret), 1);
    // The caret must not lie beyond the end of the text, or insert throws.
    state.text.insert(static_cast<std::size_t>(state.caret), 1, ch);
    ++state.caret;
    if (format->IsSeparator(state.caret))
        StepCaret(state, +1);
    return MaskedCharResult::Typed;
}

bool MaskedEditKey(std::uint16_t mask, MaskedEditState& state, MaskedKey key, bool shiftDown)
{
    const MaskedFormat* format = MaskedEditFormat(mask);
    if (!format)
        return false;
    switch (key) {
    case MaskedKey::Backspace:
        StepOverSeparator(*format, state, -1);
        return true;
    case MaskedKey::Delete:
    case MaskedKey::Shift:
        // Claiming the key keeps the control from deleting by itself, which would pull the
        // separators out of their fixed positions.
        return true;
    case MaskedKey::Left:
    case MaskedKey::Right:
        if (!shiftDown)
            StepOverSeparator(*format, state, key == MaskedKey::Left ? -1 : +1);
        return true;
    case MaskedKey::Other:
        break;
    }
    return false;
}

}  // namespace corv::controls
