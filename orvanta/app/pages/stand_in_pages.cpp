/*
 * Builds feature pages that show a heading and, where asked for, edits for the APN, user name and
 * password stacked under it. The base constructor sets the sizer that both Add methods extend, and
 * both have to run before LoadApnFields, which writes to the three edits. CTcpUdpPage also
 * publishes itself in a global pointer once its edits exist.
 */
#include "orvanta/app/pages/stand_in_pages.h"

#include "orvanta/controls/page_title_logic.h"
#include "orvanta/core/ui/grey_dialog.h"
#include "orvanta/databases/catalogue_files.h"
#include "platform/wx/ui_thread.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corv {

CTcpUdpPage* g_pTcpUdpPage = nullptr;
std::atomic<int> g_bPppDialRunning{0};

CStandInPage::CStandInPage(wxWindow* parent, PageKind kind, int templateId, const char* name)
    : CFeaturePage(parent, kind, templateId)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(name));
    heading->SetFont(heading->GetFont().Bold().Scaled(1.3f));
    sizer->Add(heading, 0, wxALL, 12);
    SetSizer(sizer);
    ApplyGreyLook(this);
}

wxTextCtrl* CStandInPage::AddApnEdit()
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "APN:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_apn = new wxTextCtrl(this, IDC_APN_EDIT, wxString(), wxDefaultPosition, wxSize(160, -1));
    row->Add(m_apn, 0);
    GetSizer()->Add(row, 0, wxLEFT | wxRIGHT, 12);
    // Applied again because this label and edit did not exist when the constructor applied the
    // look.
    ApplyGreyLook(this);
    return m_apn;
}

void CStandInPage::AddApnLoginEdits(int passwordId)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "User name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_userName = new wxTextCtrl(this, 1027, wxString(), wxDefaultPosition, wxSize(120, -1));
    row->Add(m_userName, 0, wxRIGHT, 12);
    row->Add(new wxStaticText(this, wxID_ANY, "Password:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_password = new wxTextCtrl(this, passwordId, wxString(), wxDefaultPosition, wxSize(120, -1), wxTE_PASSWORD);
    row->Add(m_password, 0);
    GetSizer()->Add(row, 0, wxALL, 12);
    ApplyGreyLook(this);
}

void CStandInPage::LoadApnFields(const std::string& mcc, const std::string& mnc)
{
    const CatalogueFiles files = GetCatalogueFiles();
    const ApnLookup::Result result = m_apnLookup.LoadApnFromDb(files.apn, files.log, mcc, mnc);
    // An outcome other than Filled leaves the three edits with their present text.
    if (result.outcome != ApnLookup::Outcome::Filled)
        return;
    // The catalogue lookup is done by now; only the writes go to the UI thread. The lambda refers
    // to the local result, which therefore has to stay alive until the lambda has run.
    CallOnUi([this, &result] {
        // ChangeValue sends no text event, unlike SetValue, so text handlers do not take the
        // filled values for typing.
        m_apn->ChangeValue(wxString::FromUTF8(result.fields.apn));
        m_userName->ChangeValue(wxString::FromUTF8(result.fields.userName));
        m_password->ChangeValue(wxString::FromUTF8(result.fields.password));
    });
}

CTcpUdpPage::CTcpUdpPage(wxWindow* parent) : CStandInPage(parent, PageKind::TcpUdp, 162, "TCP/UDP")
{
    AddApnEdit();
    AddApnLoginEdits(1338);
    g_pTcpUdpPage = this;
}

CTcpUdpPage::~CTcpUdpPage()
{
    if (g_pTcpUdpPage == this)
        g_pTcpUdpPage = nullptr;
}

CPppDialPage::CPppDialPage(wxWindow* parent) : CStandInPage(parent, PageKind::Ppp, 218, "PPP")
{
    AddApnEdit();
    AddApnLoginEdits(1324);
}

}  // namespace corv
