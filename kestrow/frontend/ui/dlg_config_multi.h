// The settings dialog of the ten-channel page (template 335): operation mode, automation port and baud,
// the automation log, the work order and the factory database. It shows and edits a CConfigMulti.
#pragma once

#include <wx/dialog.h>

#include "kestrow/frontend/config_multi.h"

class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxTextCtrl;

namespace corv::kestrow {

enum ConfigMultiControl : int {
    IDC_CONFIG_OP_MODE = 1115,
    IDC_CONFIG_ROBOT_COM = 1116,
    IDC_CONFIG_ROBOT_BAUD = 1117,
    IDC_CONFIG_SHOW_LOG = 1118,
    IDC_CONFIG_MO_NAME = 1119,
    IDC_CONFIG_CONN_SQL = 1120,
};

class CDlg_Config_Multi : public wxDialog {
public:
    CDlg_Config_Multi(wxWindow* parent, CConfigMulti& config);

private:
    void FillComCombo();
    void OnOK(wxCommandEvent& event);
    CConfigMulti& m_config;
    wxChoice* m_cbMode = nullptr;
    wxComboBox* m_cbCom = nullptr;
    wxChoice* m_cbBaud = nullptr;
    wxCheckBox* m_chkLog = nullptr;
    wxTextCtrl* m_editMo = nullptr;
    wxCheckBox* m_chkSql = nullptr;
};

}  // namespace corv::kestrow
