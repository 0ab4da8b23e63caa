/*
 * Keeps the content of a text control a number inside a range and lets a spin button step it. A
 * change of the text arrives in OnText, where the model judges it; a refused one gives way to the
 * last accepted value, formatted anew. Values set by code go through SetNumber, which raises no
 * text event. The spin button's position is not the value: its calls are passed on to the buddy,
 * so the buddy must be set first.
 */
#include "orvanta/controls/ui/num_edit.h"

#include "platform/wx/message_box.h"

#include <wx/msgdlg.h>

namespace corv::controls {

CNumEdit::CNumEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, wxString(), pos, size, style)
{
    Bind(wxEVT_CHAR, &CNumEdit::OnChar, this);
    Bind(wxEVT_TEXT, &CNumEdit::OnText, this);
}

void CNumEdit::GetRange(float* min, float* max) const
{
    *min = m_model.m_fMinValue;
    *max = m_model.m_fMaxValue;
}

void CNumEdit::SetRange(float min, float max)
{
    m_model.m_fMinValue = min;
    m_model.m_fMaxValue = max;
}

// Codes other than out of range and not a number, such as a lone sign, pass silently, so callers
// hand over the result unfiltered.
void CNumEdit::Warn(int code)
{
    if (!m_model.m_bRangeWarnings || (code != kNumOutOfRange && code != kNumNotANumber))
        return;
    const std::string text = code == kNumOutOfRange ? kNumRangeWarning : kNumNotNumberWarning;
    if (m_warn)
        m_warn(text);
    else
        ShowMessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_ERROR, this);
}

int CNumEdit::IsValidText(const wxString& text)
{
    const int code = m_model.Validity(text.ToStdString());
    Warn(code);
    return code;
}

int CNumEdit::SetNumber(float value)
{
    if (!m_model.InRange(value))
        return 0;
    // Recorded here because ChangeValue sends no text event, so OnText would not note the new
    // text.
    m_lastText = wxString::FromUTF8(m_model.Format(value));
    ChangeValue(m_lastText);
    return 1;
}

float CNumEdit::GetNumber()
{
    // The check goes through IsValid, so merely reading the number can raise the warning.
    if (IsValid() != kNumValid)
        return m_model.m_fMinValue;
    return m_model.ValueOf(GetValue().ToStdString());
}

int CNumEdit::StepValue(int steps) { return SetNumber(m_model.Stepped(GetValue().ToStdString(), steps)); }

void CNumEdit::OnChar(wxKeyEvent& event)
{
    if (event.GetUnicodeKey() == ' ')
        return;  // blanks never go in
    event.Skip();
}

// Every change, typed or pasted, is checked once it is in the text: a refused one puts back the value the
// text held before, selected, so typing on replaces it.
void CNumEdit::OnText(wxCommandEvent& event)
{
    event.Skip();
    const wxString text = GetValue();
    float value = 0;
    const int code = m_model.Validity(text.ToStdString(), &value);
    if (code == kNumValid) {
        m_model.NoteDecimals(value);
        m_lastText = text;
        return;
    }
    // A sign alone may stand, or a number such as -5 could not be typed from its first key.
    if (code == kNumLoneSign) {
        m_lastText = text;
        return;
    }
    Warn(code);
    const float previous = m_model.ValueOf(m_lastText.ToStdString());
    SetNumber(previous);
    SetSelection(-1, -1);
    ShowPosition(GetLastPosition());
}

CNumSpinCtrl::CNumSpinCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxSpinButton(parent, id, pos, size, wxSP_VERTICAL)
{
    // The veto keeps the button from moving by itself; OnSpin has already set its position.
    Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& event) {
        OnSpin(+1);
        event.Veto();
    });
    Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& event) {
        OnSpin(-1);
        event.Veto();
    });
}

void CNumSpinCtrl::OnSpin(int step)
{
    SetValue(SpinRecentredPos(GetValue(), step));
    if (CNumEdit* buddy = Buddy())
        buddy->StepValue(step);
}

void CNumSpinCtrl::SetBuddy(wxWindow* buddy)
{
    m_buddy = buddy;
    if (CNumEdit* edit = Buddy())
        edit->SetNumber(0.0f);
}

void CNumSpinCtrl::SetDelta(float delta)
{
    if (CNumEdit* buddy = Buddy())
        buddy->SetDelta(delta);
}

float CNumSpinCtrl::GetDelta() const
{
    const CNumEdit* buddy = Buddy();
    return buddy ? buddy->GetDelta() : 0.0f;
}

void CNumSpinCtrl::GetRange(float* min, float* max) const
{
    *min = *max = 0.0f;
    if (const CNumEdit* buddy = Buddy())
        buddy->GetRange(min, max);
}

void CNumSpinCtrl::SetRange(float min, float max)
{
    // The button's own range is fixed; min and max concern the buddy alone.
    wxSpinButton::SetRange(0, 1000);
    if (CNumEdit* buddy = Buddy())
        buddy->SetRange(min, max);
}

float CNumSpinCtrl::GetPos() const
{
    CNumEdit* buddy = Buddy();
    return buddy ? buddy->GetNumber() : 0.0f;
}

int CNumSpinCtrl::SetPos(float value)
{
    // 500 is the middle of the button's 0 to 1000, leaving room for steps both ways.
    SetValue(500);
    CNumEdit* buddy = Buddy();
    return buddy ? buddy->SetNumber(value) : 0;
}

}  // namespace corv::controls
