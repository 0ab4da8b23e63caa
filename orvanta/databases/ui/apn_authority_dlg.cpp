#include "orvanta/databases/ui/apn_authority_dlg.h"

#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/databases/ui/catalogue_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corv {

CApnAuthorityDlg::CApnAuthorityDlg(wxWindow* parent) : CGreyDialog(parent, wxID_ANY, "APN authority")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Edit autority code:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    // The code is a secret: the field shows it masked.
    m_edit = new wxTextCtrl(this, IDC_AUTHORITY_CODE, wxString(), wxDefaultPosition, wxSize(200, -1),
                            wxTE_PASSWORD);
    // At most 15 characters however the text arrives (typed, pasted, dropped): a longer text keeps its first
    // 15. (The toolkit's own length limit would refuse a longer paste whole.)
    m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        const wxString text = m_edit->GetValue();
        if (text.length() > kCodeLength) {
            m_edit->ChangeValue(text.Left(kCodeLength));
            m_edit->SetInsertionPointEnd();
        }
        event.Skip();
    });
    row->Add(m_edit, 1, wxEXPAND);
    top->Add(row, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::array<std::pair<int, const char*>, 2> buttonInfo = {{{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}};
    for (std::size_t i = 0; i < buttonInfo.size(); ++i) {
        m_buttons[i] = new controls::CShadeButton(this, buttonInfo[i].first, buttonInfo[i].second, wxDefaultPosition,
                                                  wxSize(90, 28));
        ShadeLook(m_buttons[i]);
        buttons->Add(m_buttons[i], 0, wxALL, 6);
    }
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 6);
    SetSizer(top);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
    // Enter in the field is OK; Esc and the close box cancel (the shaded buttons are no native ones that the
    // toolkit would press for them).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            EndModal(wxID_CANCEL);
        else if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
            OnOK();
        else
            event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });

    top->SetSizeHints(this);
    CentreOnScreen();
}

wxWindow* CApnAuthorityDlg::Button(int id) const { return FindButton(m_buttons, id); }

void CApnAuthorityDlg::OnOK()
{
    m_code = ToUtf8(m_edit->GetValue());
    EndModal(wxID_OK);
}

}  // namespace corv
