#include "orvanta/app/start_dlg.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/tglbtn.h>

namespace corv {

namespace {

// What each page picture is about; the dialog draws these words in place of the pictures.
const char* PageHeading(int picture)
{
    switch (picture) {
    case 322: return "Welcome to Orvanta";
    case 332: return "Choose the module family";
    case 320:
    case 338: return "Connect to the module";
    case 318:
    case 346: return "Work through the feature pages";
    case 317: return "Watch the data view";
    case 319: return "Ready to start";
    default: return "";
    }
}

// The third family is the one whose modules register on EPS (AT+CEREG), hence its name.
const char* const kFamilyNames[3] = {"GSM", "UMTS/HSPA", "LTE"};

}  // namespace

CStartDlg::CStartDlg(wxWindow* parent, int family, bool startMode)
    : wxDialog(parent, 323, wxString(), wxPoint(0, 0), wxSize(700, 400), wxBORDER_NONE),
      m_guide(family, startMode)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pre = new wxButton(this, IDC_PRE, "Pre", wxPoint(460, 360), wxSize(77, 32));
    m_next = new wxButton(this, IDC_NEXT, "Next", wxPoint(570, 360), wxSize(78, 33));
    m_start = new wxButton(this, IDC_START, "Start", wxPoint(570, 360), wxSize(77, 32));
    for (int i = 0; i < 3; ++i) {
        m_family[i] = new wxToggleButton(this, IDC_FAMILY0 + i, kFamilyNames[i], wxPoint(90 + i * 180, 200),
                                         wxSize(150, 60));
        m_family[i]->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) { OnFamily(i); });
    }
    m_pre->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPre(); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // Enter does nothing; Esc ends the dialog as Cancel. The dialog has no Cancel button for the base class
    // to press on Esc, so the key is taken here; the family chosen so far stands.
    SetAffirmativeId(wxID_NONE);
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
            EndModal(wxID_CANCEL);
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_PAINT, &CStartDlg::OnPaint, this);
    SetSize(0, 0, 700, 400);
    OnFamily(m_guide.m_nFamily);
    ShowPage();
}

void CStartDlg::ShowPage()
{
    const StartGuide::Buttons buttons = m_guide.VisibleButtons();
    m_pre->Show(buttons.pre);
    m_next->Show(buttons.next);
    m_start->Show(buttons.start);
    for (wxToggleButton* button : m_family)
        button->Show(buttons.families);
    Refresh(true);
}

void CStartDlg::OnPre()
{
    if (m_guide.Pre())
        ShowPage();
}

void CStartDlg::OnNext()
{
    if (m_guide.Next())
        ShowPage();
}

void CStartDlg::OnFamily(int family)
{
    m_guide.ChooseFamily(family);
    // The buttons show which family is chosen, as the family pictures do.
    for (int i = 0; i < 3; ++i)
        m_family[i]->SetValue(i == m_guide.m_nFamily);
}

void CStartDlg::DrawPage(wxDC& dc)
{
    const wxRect client(GetClientSize());
    dc.GradientFillLinear(client, wxColour(230, 236, 244), wxColour(150, 172, 204), wxSOUTH);
    dc.SetTextForeground(wxColour(30, 40, 70));
    dc.SetFont(wxFont(wxFontInfo(22).Family(wxFONTFAMILY_SWISS).Bold()));
    dc.DrawLabel("Orvanta", wxRect(client.x, 30, client.width, 40), wxALIGN_CENTER);
    dc.SetFont(wxFont(wxFontInfo(14).Family(wxFONTFAMILY_SWISS)));
    dc.DrawLabel(PageHeading(m_guide.PagePicture()), wxRect(client.x, 100, client.width, 40), wxALIGN_CENTER);
}

void CStartDlg::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DrawPage(dc);
}

}  // namespace corv
