// The undo of a text field, as the program's edit keys (Ctrl+Z, Alt+Backspace) expect it: the field
// keeps its last step and Undo gives it back. A step is a run of typing (keys typed one after another, the caret
// not moved away in between), a cut, a paste (by key, menu or middle click), or a text a page put into the field.
// Undo puts back the text from before the step; a second Undo puts the step's text back again, and so on: one
// level, which Undo swaps each time.
//
// The toolkit's text fields keep no undo of their own on this desktop; this is what they use instead.
#pragma once

class wxTextCtrl;
class wxWindow;

namespace corv {

// Keeps the last step of one field, one-line or multi-line, from now on (what it holds now is no step). A
// read-only field keeps nothing; a field that keeps its steps already stays as it is.
void KeepFieldUndo(wxTextCtrl& field);

// Keeps the last step of every editable one-line field inside `top` (a frame or a panel), also of fields made
// later: a field starts keeping its steps when it first gets the keyboard focus. Multi-line fields are left to
// their window, which knows whether they are small enough to keep a copy of.
void KeepFieldUndoInside(wxWindow& top);

// Undo in `window` when it is a field that keeps its steps: false when it keeps none (then nothing happened).
// True also when the field has no step yet to give back.
bool UndoField(wxWindow* window);

}  // namespace corv
