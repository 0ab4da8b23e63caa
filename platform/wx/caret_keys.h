// The keys that move a one-line field's caret (or its selection, with Shift): the arrows, Home, End, Page Up
// and Page Down, on the main keys and on the keypad. None of them types a character.
#pragma once

#include <wx/defs.h>

namespace corv {

inline bool MovesCaret(int code)
{
    switch (code) {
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
        return true;
    default:
        return false;
    }
}

}  // namespace corv
