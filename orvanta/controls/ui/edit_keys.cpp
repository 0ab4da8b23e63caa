#include "orvanta/controls/ui/edit_keys.h"

#include <wx/event.h>

namespace corv::controls {

namespace {

bool IsCaretKey(int key)
{
    switch (key) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_END:
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_TAB:
        return true;
    default:
        return false;
    }
}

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
