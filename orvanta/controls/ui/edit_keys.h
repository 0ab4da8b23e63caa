// The keys every edit field takes, whatever it lets in as text: moving the caret and selecting (the arrows,
// Home, End, Page Up and Page Down, with Shift or Ctrl), Tab to the next field, and the editing commands
// Ctrl+A (select all), Ctrl+C (copy), Ctrl+X (cut), Ctrl+Z (undo) and Ctrl+Y (redo). None of them types a
// character, so a field that filters what is typed lets them through, on key-down and on the character event.
// Paste is each field's own matter: it brings text in.
#pragma once

class wxKeyEvent;

namespace corv::controls {

bool IsEditingKey(const wxKeyEvent& event);

}  // namespace corv::controls
