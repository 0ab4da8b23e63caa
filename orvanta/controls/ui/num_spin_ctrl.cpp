/*
 * Commits a typed number on Return or on loss of focus, and steps it from a spin button. The model
 * decides whether a value is taken; ShowValue then rewrites the text from the model, so a refused
 * or unreadable entry gives way to the value held. The spin button works only through its buddy,
 * and a range, step or position given before SetBuddy is dropped.
 */
#include "orvanta/controls/ui/num_spin_ctrl.h"

#include <cmath>

namespace corv::controls {

CNumEdit::CNumEdit(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTextCtrl(parent, id, "0", wxDefaultPosition, size, wxTE_PROCESS_ENTER)
{
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnCommit(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        OnCommit();
        e.Skip();
    });
}

void CNumEdit::ShowValue()
{
    const double v = m_model.Value();
    // Whole numbers avoid %g, which keeps six digits: 1000000 would show as 1e+06. ChangeValue
    // sends no text event.
    ChangeValue(v == std::floor(v) ? wxString::Format("%.0f", v) : wxString::Format("%g", v));
}

bool CNumEdit::SetNumber(double value)
{
    const bool taken = m_model.SetValue(value);
    ShowValue();
    return taken;
}

void CNumEdit::OnCommit()
{
    double typed = 0;
    if (GetValue().ToCDouble(&typed))
        m_model.SetValue(typed);
    ShowValue();
}

CNumSpinCtrl::CNumSpinCtrl(wxWindow* parent, wxWindowID id)
    : wxSpinButton(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS)
{
    // The buddy holds the value; the button only reports the direction of each step.
    wxSpinButton::SetRange(-1000000, 1000000);
    wxSpinButton::SetValue(0);
    // The vetoed steps leave the position at 0, so the button does not run into an end.
    Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& e) {
        OnStep(+1);
        e.Veto();
    });
    Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& e) {
        OnStep(-1);
        e.Veto();
    });
}

void CNumSpinCtrl::OnStep(int direction)
{
    if (!m_buddy)
        return;
    m_buddy->Model().Step(direction);
    m_buddy->ShowValue();
}

void CNumSpinCtrl::SetRange(double min, double max)
{
    if (m_buddy) {
        m_buddy->Model().SetRange(min, max);
        m_buddy->ShowValue();
    }
}

bool CNumSpinCtrl::SetPos(double value) { return m_buddy && m_buddy->SetNumber(value); }

double CNumSpinCtrl::GetPos() const { return m_buddy ? m_buddy->GetNumber() : 0.0; }

void CNumSpinCtrl::SetDelta(double step)
{
    if (m_buddy)
        m_buddy->Model().SetDelta(step);
}

}  // namespace corv::controls
