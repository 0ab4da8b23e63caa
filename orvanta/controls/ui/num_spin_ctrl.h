// The voice pages' numeric field (a NumFieldModel behind an edit) and the spin buttons that step it: a value outside the
// range, typed or set, is refused and the edit shows the value it had.
#pragma once

#include "orvanta/controls/num_field.h"

#include <wx/spinbutt.h>
#include <wx/textctrl.h>

namespace corv::controls {

class CNumFieldEdit : public wxTextCtrl {
public:
    CNumFieldEdit(wxWindow* parent, wxWindowID id, const wxSize& size = wxSize(70, -1));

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

class CNumFieldSpin : public wxSpinButton {
public:
    CNumFieldSpin(wxWindow* parent, wxWindowID id);

    void SetBuddy(CNumFieldEdit* buddy) { m_buddy = buddy; }
    CNumFieldEdit* GetBuddy() const { return m_buddy; }
    void SetRange(double min, double max);
    // Passed to the buddy; refused outside the range.
    bool SetPos(double value);
    double GetPos() const;
    void SetDelta(double step);

private:
    void OnStep(int direction);

    CNumFieldEdit* m_buddy = nullptr;
};

}  // namespace corv::controls
