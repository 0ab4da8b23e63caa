// A read-only edit with its own text and background colours. The main window's log-file field is one: a double
// click opens the file named after "Log file:" in its text with the program the desktop associates with it.
#pragma once

#include <wx/textctrl.h>

#include <functional>
#include <string>

namespace corv {

class CColorEdit : public wxTextCtrl {
public:
    using Opener = std::function<void(const std::string& path)>;

    CColorEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    void SetBackColor(const wxColour& colour);
    void SetTextColor(const wxColour& colour);

    // Replaces the desktop's opener (tests).
    void SetOpener(Opener opener) { m_open = std::move(opener); }

private:
    void OnDoubleClick(wxMouseEvent& event);

    Opener m_open;
};

}  // namespace corv
