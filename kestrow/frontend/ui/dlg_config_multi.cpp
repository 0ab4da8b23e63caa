/*
 * Builds a modal dialog over the caller's CConfigMulti, which is held by reference and must
 * outlive the dialog. The constructor creates the controls, fills them from the config and then
 * binds the events. OnOK copies the controls back into the config and ends the dialog; writing the
 * config to storage is left to the caller. The port index is also stored whenever the port list
 * drops down, because the list is then filled again.
 */
#include "kestrow/frontend/ui/dlg_config_multi.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corv::kestrow {

CDlg_Config_Multi::CDlg_Config_Multi(wxWindow* parent, CConfigMulti& config)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("多口下载工具设置")), m_config(config)
{
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    m_cbMode = new wxChoice(this, IDC_CONFIG_OP_MODE);
    for (const char* text : kOperationModeTexts)
        m_cbMode->Append(wxString::FromUTF8(text));
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("操作模式:")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_cbMode, 1, wxEXPAND);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8("自动测试相关设置"));
    // The group's controls take the static box as their parent, as wxWidgets advises for a
    // wxStaticBoxSizer; the mode and work order controls belong to the dialog itself.
    wxWindow* box = group->GetStaticBox();
    auto* inner = new wxFlexGridSizer(2, wxSize(8, 6));
    // A read-only combo box rather than a wxChoice, because the refill below hangs on its
    // drop-down event.
    m_cbCom = new wxComboBox(box, IDC_CONFIG_ROBOT_COM, "", wxDefaultPosition, wxSize(120, -1), 0, nullptr, wxCB_READONLY);
    inner->Add(new wxStaticText(box, wxID_ANY, wxString::FromUTF8("自动控制COM口:")), 0, wxALIGN_CENTER_VERTICAL);
    inner->Add(m_cbCom, 1, wxEXPAND);
    m_cbBaud = new wxChoice(box, IDC_CONFIG_ROBOT_BAUD);
    for (const char* text : kRobotBaudTexts)
        m_cbBaud->Append(text);
    inner->Add(new wxStaticText(box, wxID_ANY, wxString::FromUTF8("自动控制波特率:")), 0, wxALIGN_CENTER_VERTICAL);
    inner->Add(m_cbBaud, 1, wxEXPAND);
    group->Add(inner, 0, wxEXPAND | wxALL, 4);
    m_chkLog = new wxCheckBox(box, IDC_CONFIG_SHOW_LOG, wxString::FromUTF8("显示测试LOG信息"));
    group->Add(m_chkLog, 0, wxALL, 4);
    m_chkSql = new wxCheckBox(box, IDC_CONFIG_CONN_SQL, wxString::FromUTF8("连接网络数据库"));
    // The operator cannot change this box, but it still shows the stored value, and OnOK writes
    // that value back as 0 or 1.
    m_chkSql->Disable();
    group->Add(m_chkSql, 0, wxALL, 4);

    m_editMo = new wxTextCtrl(this, IDC_CONFIG_MO_NAME, "", wxDefaultPosition, wxSize(200, -1));
    auto* mo = new wxBoxSizer(wxHORIZONTAL);
    mo->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("工单号:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    mo->Add(m_editMo, 1);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    top->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(mo, 0, wxEXPAND | wxALL, 8);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(top);

    // Initialisation: the stored values, the port list filled afresh.
    m_cbMode->SetSelection(m_config.m_nOpMode >= 0 && m_config.m_nOpMode <= 3 ? m_config.m_nOpMode : wxNOT_FOUND);
    FillComCombo();
    // An index outside 0 to 8 shows an empty choice. If it is left so, OnOK stores wxNOT_FOUND,
    // which fails this check and shows empty again next time.
    m_cbBaud->SetSelection(m_config.m_nRobotBaudIdx >= 0 && m_config.m_nRobotBaudIdx <= 8 ? m_config.m_nRobotBaudIdx
                                                                                           : wxNOT_FOUND);
    m_chkLog->SetValue(m_config.m_nShowAutoLog != 0);
    m_editMo->ChangeValue(wxString::FromUTF8(m_config.m_strMoName));
    m_chkSql->SetValue(m_config.m_nConnSqlServer != 0);

    // The selection is stored before the refill, since FillComCombo selects by the stored index;
    // otherwise a port picked since the last fill would be lost.
    m_cbCom->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) {
        m_config.m_nRobotPortIdx = m_cbCom->GetSelection();
        FillComCombo();
    });
    Bind(wxEVT_BUTTON, &CDlg_Config_Multi::OnOK, this, wxID_OK);
}

void CDlg_Config_Multi::FillComCombo()
{
    const std::vector<std::string> items = m_config.FillComCombo();
    m_cbCom->Clear();
    for (const std::string& item : items)
        m_cbCom->Append(item);
    // With no ports the box stays empty and the stored index is not touched here.
    if (!items.empty())
        m_cbCom->SetSelection(m_config.m_nRobotPortIdx);
}

void CDlg_Config_Multi::OnOK(wxCommandEvent&)
{
    m_config.m_nOpMode = m_cbMode->GetSelection();
    // Without a selected port GetSelection gives -1, which is stored as 0. The mode and the baud
    // rate keep their -1.
    m_config.m_nRobotPortIdx = std::max(m_cbCom->GetSelection(), 0);
    m_config.m_nRobotBaudIdx = m_cbBaud->GetSelection();
    m_config.m_nShowAutoLog = m_chkLog->GetValue() ? 1 : 0;
    m_config.m_strMoName = m_editMo->GetValue().utf8_string();
    m_config.m_nConnSqlServer = m_chkSql->GetValue() ? 1 : 0;
    EndModal(wxID_OK);
}

}  // namespace corv::kestrow
