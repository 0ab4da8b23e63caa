/*
 * Builds a form over its own copy of the settings. The constructor creates the controls, fills the
 * lists and then loads the copy into them; OK reads the controls back into the copy and ends the
 * modal loop. Cancel leaves the copy as it was passed in, so Settings() then still returns the old
 * values.
 */
#include "fota/ui/config_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace corv::fota {

CConfigDlg::CConfigDlg(wxWindow* parent, const PellamSettings& settings)
    : wxDialog(parent, wxID_ANY, "Config"), m_settings(settings)
{
    auto* grid = new wxFlexGridSizer(2, 8, 10);
    grid->Add(new wxStaticText(this, wxID_ANY, "COM Baudrate:"), 0, wxALIGN_CENTER_VERTICAL);
    m_baud = new wxChoice(this, IDC_COMBO_BAUDRATE);
    // Entries follow the order of kBaudRates, because baudIndex holds a position in this list and
    // not a rate.
    for (int baud : kBaudRates)
        m_baud->Append(wxString::Format("%d", baud));
    grid->Add(m_baud, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "SW Data Length:"), 0, wxALIGN_CENTER_VERTICAL);
    m_block = new wxChoice(this, IDC_COMBO_DATA_LENGTH);
    // blockSizeIndex is a position here too: 0 selects 1K, 3 selects 8K. Reordering the texts
    // would change what a stored index means.
    for (const char* text : {"1K Bytes", "2K Bytes", "4K Bytes", "8K Bytes"})
        m_block->Append(text);
    grid->Add(m_block, 1, wxEXPAND);

    m_debug = new wxCheckBox(this, IDC_CHECK_DEBUG, "Show Debug Log");
    m_runNewSw = new wxCheckBox(this, IDC_CHECK_RUN_NEW_SW, "Run New SW");
    // Though out of reach, the box is still loaded and read back, so OK hands runNewSw through
    // unchanged.
    m_runNewSw->Hide();
    m_runNewSw->Disable();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    ok->SetDefault();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    top->Add(m_debug, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    top->Add(m_runNewSw, 0, wxLEFT | wxRIGHT, 12);
    top->Add(buttons, 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);

    // OnInitDialog: the values the last load step read.
    m_baud->SetSelection(m_settings.baudIndex);
    m_block->SetSelection(m_settings.blockSizeIndex);
    m_debug->SetValue(m_settings.showDebug);
    m_runNewSw->SetValue(m_settings.runNewSw);
    // The event isn't skipped, so wxDialog's own OK handling does not run after OnOK.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

void CConfigDlg::OnOK()
{
    m_settings.baudIndex = m_baud->GetSelection();
    m_settings.blockSizeIndex = m_block->GetSelection();
    m_settings.showDebug = m_debug->GetValue();
    m_settings.runNewSw = m_runNewSw->GetValue();
    EndModal(wxID_OK);
}

}  // namespace corv::fota
