// A progress bar that paints its filled part as bands of colour fading from a start to an end colour, with
// an optional text centred on it. It keeps its own range, step and position.
#pragma once

#include <wx/control.h>

namespace corv::controls {

class CShadedProgressBar : public wxControl {
public:
    CShadedProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

    // Stores both bounds and moves the position to the lower one.
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    void SetStep(int step) { m_nStep = step; }
    void StepIt() { SetPos(m_nPos + m_nStep); }
    int GetPos() const { return m_nPos; }
    void GetRange(int* lower, int* upper) const;
    void SetGradientColours(const wxColour& start, const wxColour& end, const wxColour& back);
    void SetTextColour(const wxColour& colour);
    void ShowText(bool show);
    void SetText(const wxString& text);
    const wxString& GetText() const { return m_strText; }
    // Pixels of the client width the position fills now.
    int FilledWidth() const;

private:
    void OnPaint(wxPaintEvent& event);
    wxSize DoGetBestClientSize() const override { return wxSize(200, 18); }

    wxString m_strText;
    bool m_bShowText = false;
    wxColour m_crText = *wxWHITE;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 10;
    int m_nPos = 0;
    wxColour m_crStart{255, 0, 0};
    wxColour m_crEnd{0, 0, 255};
    wxColour m_crBack;
};

}  // namespace corv::controls
