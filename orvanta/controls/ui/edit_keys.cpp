#include "orvanta/controls/ui/edit_keys.h"

#include <wx/event.h>

#include "platform/wx/caret_keys.h"

namespace corv::controls {

namespace {

// Tab goes to the next field as the caret keys move inside one.
bool IsCaretKey(int key) { return MovesCaret(key) || key == WXK_TAB; }

}  // namespace

bool IsEditingKey(const wxKeyEvent& event)
{
    if (event.AltDown() || event.MetaDown())
        return false;
    const int key = event.GetKeyCode();
    if (IsCaretKey(key))
        return true;
    if (!event.ControlDown())
        return false;
    // The character event of Ctrl with a letter carries the control code (1 for A), the key-down the letter.
    int letter = key;
    if (key >= WXK_CONTROL_A && key <= WXK_CONTROL_Z)
        letter = 'A' + (key - WXK_CONTROL_A);
    else if (key >= 'a' && key <= 'z')
        letter = key - 'a' + 'A';
    switch (letter) {
    case 'A':
    case 'C':
    case 'X':
    case 'Z':
    case 'Y':
        return true;
    default:
        return false;
    }
}

}  // namespace corv::controls
