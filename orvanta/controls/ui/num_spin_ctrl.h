// A numeric edit holding a value inside a range, and the spin buttons that step it: a value outside the
// range, typed or set, is refused and the edit shows the value it had.
#pragma once

#include "orvanta/controls/num_field.h"

#include <wx/spinbutt.h>
#include <wx/textctrl.h>

namespace corv::controls {

class CNumEdit : public wxTextCtrl {
public:
    CNumEdit(wxWindow* parent, wxWindowID id, const wxSize& size = wxSize(70, -1));

    // False, and the field unchanged, outside the range.
    bool SetNumber(double value);
    double GetNumber() const { return m_model.Value(); }
    NumFieldModel& Model() { return m_model; }
    // Shows the field's value again.
    void ShowValue();

private:
    void OnCommit();

    NumFieldModel m_model;
};

class CNumSpinCtrl : public wxSpinButton {
public:
    CNumSpinCtrl(wxWindow* parent, wxWindowID id);

    void SetBuddy(CNumEdit* buddy) { m_buddy = buddy; }
    CNumEdit* GetBuddy() const { return m_buddy; }
    void SetRange(double min, double max);
    // Passed to the buddy; refused outside the range.
    bool SetPos(double value);
    double GetPos() const;
    void SetDelta(double step);

private:
    void OnStep(int direction);

    CNumEdit* m_buddy = nullptr;
};

}  // namespace corv::controls
