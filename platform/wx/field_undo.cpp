#include "platform/wx/field_undo.h"

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/wx/caret_keys.h"

namespace corv {

namespace {

// What one field remembers. Only the UI thread touches it.
struct FieldSteps {
    wxTextCtrl* field = nullptr;
    wxString known;       // the text as last seen
    bool hasStep = false;
    wxString before;      // the text Undo puts back
    wxString after;       // the text a second Undo puts back
    bool typingRun = false;  // the step is a run of typing that a further typed key extends
    bool typed = false;      // a key typed into the field is being handled
    bool burst = false;      // a change is being handled: what else changes before the loop comes back to it
                             // (a paste or a typed key that first removes the selection) is the same step
    bool applying = false;   // Undo is setting the text

    void NewStep(const wxString& from, const wxString& to)
    {
        hasStep = true;
        before = from;
        after = to;
    }

    // A text a page put into the field without telling anyone is a step of its own.
    void Sync()
    {
        const wxString now = field->GetValue();
        if (now == known)
            return;
        NewStep(known, now);
        typingRun = false;
        known = now;
    }
};

std::unordered_map<wxWindow*, std::shared_ptr<FieldSteps>>& Fields()
{
    static std::unordered_map<wxWindow*, std::shared_ptr<FieldSteps>> fields;
    return fields;
}

bool KeepsSteps(const wxTextCtrl& field)
{
    return field.IsEditable();
}

// Clears a flag once the event loop comes back, unless the field went meanwhile.
void ClearLater(const std::shared_ptr<FieldSteps>& steps, bool FieldSteps::*flag)
{
    std::weak_ptr<FieldSteps> weak = steps;
    wxTheApp->CallAfter([weak, flag] {
        if (auto alive = weak.lock())
            (*alive).*flag = false;
    });
}

}  // namespace

void KeepFieldUndo(wxTextCtrl& field)
{
    if (!KeepsSteps(field) || Fields().count(&field))
        return;
    auto steps = std::make_shared<FieldSteps>();
    steps->field = &field;
    steps->known = field.GetValue();
    Fields().emplace(&field, steps);

    field.Bind(wxEVT_KEY_DOWN, [steps](wxKeyEvent& event) {
        steps->Sync();
        event.Skip();
    });
    field.Bind(wxEVT_CHAR, [steps](wxKeyEvent& event) {
        steps->Sync();
        if (MovesCaret(event.GetKeyCode())) {
            steps->typingRun = false;
        } else if (!steps->typed) {
            steps->typed = true;
            ClearLater(steps, &FieldSteps::typed);
        }
        event.Skip();
    });
    const auto press = [steps](wxMouseEvent& event) {
        steps->Sync();
        steps->typingRun = false;
        event.Skip();
    };
    field.Bind(wxEVT_LEFT_DOWN, press);
    field.Bind(wxEVT_MIDDLE_DOWN, press);
    field.Bind(wxEVT_RIGHT_DOWN, press);
    field.Bind(wxEVT_SET_FOCUS, [steps](wxFocusEvent& event) {
        steps->Sync();
        event.Skip();
    });
    field.Bind(wxEVT_KILL_FOCUS, [steps](wxFocusEvent& event) {
        steps->typingRun = false;
        event.Skip();
    });
    field.Bind(wxEVT_TEXT, [steps](wxCommandEvent& event) {
        event.Skip();
        if (event.GetEventObject() != steps->field)
            return;
        const wxString now = steps->field->GetValue();
        if (steps->applying) {
            steps->known = now;
            return;
        }
        if (steps->hasStep && (steps->burst || (steps->typed && steps->typingRun))) {
            steps->after = now;
        } else {
            steps->NewStep(steps->known, now);
            steps->typingRun = steps->typed;
        }
        steps->known = now;
        if (!steps->burst) {
            steps->burst = true;
            ClearLater(steps, &FieldSteps::burst);
        }
    });
    field.Bind(wxEVT_DESTROY, [steps](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == steps->field)
            Fields().erase(steps->field);
        event.Skip();
    });
}

void KeepFieldUndoInside(wxWindow& top)
{
    wxWindow* owner = wxGetTopLevelParent(&top);
    top.Bind(wxEVT_CHILD_FOCUS, [owner](wxChildFocusEvent& event) {
        for (wxWindow* window : {wxWindow::FindFocus(), event.GetWindow()})
            if (auto* field = dynamic_cast<wxTextCtrl*>(window);
                field && !field->IsMultiLine() && wxGetTopLevelParent(field) == owner)
                KeepFieldUndo(*field);
        event.Skip();
    });
    auto* focused = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
    if (focused && !focused->IsMultiLine() && wxGetTopLevelParent(focused) == owner)
        KeepFieldUndo(*focused);
}

bool UndoField(wxWindow* window)
{
    const auto found = Fields().find(window);
    if (found == Fields().end())
        return false;
    const std::shared_ptr<FieldSteps> steps = found->second;
    steps->Sync();
    if (!steps->hasStep)
        return true;
    const wxString back = steps->before;
    steps->applying = true;
    steps->field->SetValue(back);  // the page hears of the change as of any other
    steps->applying = false;
    steps->field->SetInsertionPointEnd();
    steps->known = steps->field->GetValue();
    std::swap(steps->before, steps->after);
    steps->typingRun = false;
    return true;
}

}  // namespace corv
