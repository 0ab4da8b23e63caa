// A one-line edit that holds one number inside a range and refuses any change (typed or pasted) that would
// make its text something else, and the spin button that steps it.
#pragma once

#include "orvanta/controls/num_edit_logic.h"

#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

namespace corv::controls {

class CNumEdit : public wxTextCtrl {
public:
    CNumEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0);

    int StepValue(int steps);
    float GetDelta() const { return m_model.m_fDelta; }
    void SetDelta(float delta) { m_model.m_fDelta = delta; }
    void GetRange(float* min, float* max) const;
    void SetRange(float min, float max);
    bool GetRangeWarnings() const { return m_model.m_bRangeWarnings; }
    void SetRangeWarnings(bool on) { m_model.m_bRangeWarnings = on; }
    int IsValidText(const wxString& text);
    int IsValid() { return IsValidText(GetValue()); }
    // 0 and no change for a value outside the range; else writes it and returns 1.
    int SetNumber(float value);
    // The text's number; the range minimum while the text is not a valid number.
    float GetNumber();
    const NumEditModel& Model() const { return m_model; }

    // Where the range warnings go; a message box unless set.
    void SetWarningSink(std::function<void(const std::string&)> sink) { m_warn = std::move(sink); }

private:
    void OnChar(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);
    void Warn(int code);

    NumEditModel m_model;
    wxString m_lastText;  // the text before the change being checked
    std::function<void(const std::string&)> m_warn;
};

// Drives a CNumEdit buddy: each click steps the buddy's value; its own position stays away from its ends.
class CNumSpinCtrl : public wxSpinButton {
public:
    CNumSpinCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void SetBuddy(wxWindow* buddy);
    wxWindow* GetBuddy() const { return m_buddy; }
    void SetDelta(float delta);
    float GetDelta() const;
    void GetRange(float* min, float* max) const;
    void SetRange(float min, float max);
    float GetPos() const;
    int SetPos(float value);

private:
    CNumEdit* Buddy() const { return dynamic_cast<CNumEdit*>(m_buddy); }
    void OnSpin(int step);

    wxWindow* m_buddy = nullptr;
};

}  // namespace corv::controls
