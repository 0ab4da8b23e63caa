// The downloader's settings dialog: baud rate, data length per block and the debug log. The values reach
// Config.ini only when the view saves them, and the workers only at the next load step.
#pragma once

#include "fota/pellam_config.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;

namespace corv::fota {

class CConfigDlg : public wxDialog {
public:
    enum {
        IDC_COMBO_BAUDRATE = 1007,
        IDC_COMBO_DATA_LENGTH = 1009,
        IDC_CHECK_DEBUG = 1013,
        IDC_CHECK_RUN_NEW_SW = 1014,
    };

    CConfigDlg(wxWindow* parent, const PellamSettings& settings);

    // The settings with the dialog's values, after OK.
    const PellamSettings& Settings() const { return m_settings; }

    wxChoice* BaudList() const { return m_baud; }
    wxChoice* BlockList() const { return m_block; }
    wxCheckBox* DebugCheck() const { return m_debug; }

private:
    void OnOK();

    PellamSettings m_settings;
    wxChoice* m_baud = nullptr;
    wxChoice* m_block = nullptr;
    wxCheckBox* m_debug = nullptr;
    wxCheckBox* m_runNewSw = nullptr;
};

}  // namespace corv::fota
