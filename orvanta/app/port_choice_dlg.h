// Asks for the module's serial port when none is stored: a list of the ports found and the COM number. OK
// stores the choice in commport.ini; the other port values stay as they were.
#pragma once

#include "orvanta/core/settings.h"

#include <wx/dialog.h>

#include <filesystem>
#include <vector>

class wxChoice;
class wxSpinCtrl;

namespace corv {

class CPortChoiceDlg : public wxDialog {
public:
    CPortChoiceDlg(wxWindow* parent, const CommPortSettings& current, std::filesystem::path paramDir);

    const CommPortSettings& Settings() const { return m_settings; }

private:
    void OnOk(wxCommandEvent& event);

    CommPortSettings m_settings;
    std::filesystem::path m_paramDir;
    std::vector<int> m_numbers;
    wxChoice* m_list = nullptr;
    wxSpinCtrl* m_number = nullptr;
};

}  // namespace corv
