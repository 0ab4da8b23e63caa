/*
 * Suggests access point settings for a SIM's network and keeps the ones the user accepts. The
 * constructor creates and binds the controls, and OnInitDialog then fills in the codes, loads the
 * matching catalogue rows and shows or hides the WAP fields before the size is set. Each entry of
 * the drop-down list has the same index as its record in m_rows, which is how OnSelchangeApn finds
 * the record to copy into the edits. OnOK reads the edits and not the record, so texts the user
 * typed over a suggestion are the ones kept in m_selection.
 */
#include "orvanta/databases/ui/apn_selection_dlg.h"

#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/databases/apn_table.h"
#include "orvanta/databases/ui/catalogue_dialog.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corv {

CApnSelectionDlg::CApnSelectionDlg(wxWindow* parent, ApnSelectionContext context)
    : CGreyDialog(parent, IDD, "APN selection"), m_context(std::move(context))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    const wxSize editSize(220, -1);
    // Adds a label and its control as one line of the two-column grid, so the label has to go in
    // first. The label is returned for the callers that must hide it together with its control.
    auto row = [&](const char* label, wxWindow* control) {
        auto* text = new wxStaticText(this, wxID_ANY, label);
        grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
        return text;
    };
    auto edit = [&](int id, long style = 0) {
        return new wxTextCtrl(this, id, wxString(), wxDefaultPosition, editSize, style);
    };
    m_mcc = edit(IDC_LOCAL_MCC, wxTE_READONLY);
    row("Local MCC:", m_mcc);
    m_mnc = edit(IDC_LOCAL_MNC, wxTE_READONLY);
    row("Local MNC:", m_mnc);
    // A wxChoice takes no typed text: the name that OnOK keeps is one of the catalogue's or empty.
    m_apn = new wxChoice(this, IDC_RECOMMENDED_APN, wxDefaultPosition, editSize);
    row("Recommended APN:", m_apn);
    m_user = edit(IDC_USER_NAME);
    row("User name:", m_user);
    // The password is a secret: the edit shows it masked.
    m_password = edit(IDC_USER_PASSWORD, wxTE_PASSWORD);
    row("User password:", m_password);
    const std::array<std::pair<int, const char*>, 3> wap = {
        {{IDC_MMSC_URL, "URL of MMSC:"}, {IDC_PROXY_ADDRESS, "Proxy address:"}, {IDC_PROXY_PORT, "Port:"}}};
    // The order of this table is a rule for the whole file: OnSelchangeApn and OnOK take
    // m_wapEdits[0] as the URL, [1] as the proxy and [2] as the port. The fields are created in
    // both modes, so OnOK can read them without asking for the mode.
    for (std::size_t i = 0; i < wap.size(); ++i) {
        m_wapEdits[i] = edit(wap[i].first);
        m_wapLabels[i] = row(wap[i].second, m_wapEdits[i]);
    }
    top->Add(grid, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::array<std::pair<int, const char*>, 2> buttonInfo = {{{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}};
    for (std::size_t i = 0; i < buttonInfo.size(); ++i) {
        m_buttons[i] = new controls::CShadeButton(this, buttonInfo[i].first, buttonInfo[i].second, wxDefaultPosition,
                                                  wxSize(90, 28));
        buttons->Add(m_buttons[i], 0, wxALL, 6);
    }
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 6);
    SetSizer(top);

    m_apn->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeApn(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
    // Esc and the close box cancel, as the Cancel button does (the shaded buttons are no native ones that the
    // toolkit would press for them).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });

    // Comes after all controls exist, since it writes to them.
    OnInitDialog();
    // Laid out once the WAP fields are shown or hidden, so the dialog is as high as what it shows.
    top->SetSizeHints(this);
    CentreOnScreen();
}

// Null when the id belongs to no child or to one that is no text edit: IDC_RECOMMENDED_APN gives
// null, as that control is a wxChoice.
wxTextCtrl* CApnSelectionDlg::Edit(int id) const { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); }

wxWindow* CApnSelectionDlg::Button(int id) const { return FindButton(m_buttons, id); }

void CApnSelectionDlg::OnInitDialog()
{
    for (controls::CShadeButton* button : m_buttons)
        ShadeLook(button);
    m_mcc->ChangeValue(FromUtf8(m_context.mcc));
    m_mnc->ChangeValue(FromUtf8(m_context.mnc));
    const bool wapMode = m_context.type == kApnTypeWap;
    // A sizer gives hidden windows no room, so in Internet mode the three lines leave no gap,
    // provided label and edit are hidden together.
    for (std::size_t i = 0; i < m_wapEdits.size(); ++i) {
        m_wapEdits[i]->Show(wapMode);
        m_wapLabels[i]->Show(wapMode);
    }
    // The rows of the SIM's network and of this type; a file that does not open leaves its log line and an
    // empty list, as a failing query does.
    m_rows = LookupApnRows(m_context.db, m_context.log, m_context.mcc, m_context.mnc, m_context.type).rows;
    for (const ApnRecord& row : m_rows)
        m_apn->Append(FromUtf8(row.APN));
    // Nothing is chosen at the start, so user name and password stay empty until the user picks a
    // name or types.
    m_apn->SetSelection(wxNOT_FOUND);
}

void CApnSelectionDlg::OnSelchangeApn()
{
    const int chosen = m_apn->GetSelection();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= m_rows.size())
        return;
    const ApnRecord& row = m_rows[static_cast<std::size_t>(chosen)];
    m_user->ChangeValue(FromUtf8(row.UName));
    m_password->ChangeValue(FromUtf8(row.PSW));
    // In Internet mode the hidden edits are never filled, so OnOK keeps empty texts for them.
    if (m_context.type != kApnTypeWap)
        return;
    m_wapEdits[0]->ChangeValue(FromUtf8(row.URL));
    m_wapEdits[1]->ChangeValue(FromUtf8(row.Padd));
    m_wapEdits[2]->ChangeValue(FromUtf8(row.Port));
}

void CApnSelectionDlg::OnOK()
{
    const int chosen = m_apn->GetSelection();
    // wxNOT_FOUND is -1 and would become a huge index in the cast, so no choice is turned into an
    // empty name first.
    m_selection.apn = chosen == wxNOT_FOUND ? std::string() : ToUtf8(m_apn->GetString(static_cast<unsigned>(chosen)));
    m_selection.userName = ToUtf8(m_user->GetValue());
    m_selection.password = ToUtf8(m_password->GetValue());
    m_selection.url = ToUtf8(m_wapEdits[0]->GetValue());
    m_selection.proxy = ToUtf8(m_wapEdits[1]->GetValue());
    m_selection.port = ToUtf8(m_wapEdits[2]->GetValue());
    EndModal(wxID_OK);
}

}  // namespace corv
