// An edit that filters typed characters by class and, in the time and date formats, overwrites a pattern text
// with the caret skipping its separators. Enter and Escape go to the parent as EVT_MASKEDIT_KEY (the key, 13
// or 27, as the event's int), or, while the edit serves as an in-place editor, hide it.
#pragma once

#include <wx/textctrl.h>

#include <cstdint>

namespace corv::controls {

wxDECLARE_EVENT(EVT_MASKEDIT_KEY, wxCommandEvent);

class CMaskedEdit : public wxTextCtrl {
public:
    CMaskedEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    void SetMask(std::uint16_t mask);
    std::uint16_t GetMask() const { return m_nMask; }

    // Set by the owner that places the edit over something to rename; Enter or Escape then hide it.
    void SetInPlace(bool inPlace) { m_bInPlace = inPlace; }
    bool IsInPlace() const { return m_bInPlace; }

protected:
    // A character outside the mask's classes: dropped.
    virtual void OnRejectChar(wxChar) {}

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);
    void ReportKey(int key, const wxKeyEvent& event);

    std::uint16_t m_nMask = 0;
    bool m_bInPlace = false;
    bool m_bInPlaceChanged = false;
};

}  // namespace corv::controls
