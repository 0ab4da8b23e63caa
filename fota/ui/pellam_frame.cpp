#include "fota/ui/pellam_frame.h"

#include "platform/wx/question.h"

#include <wx/accel.h>
#include <wx/dcmemory.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace corv::fota {

CMainFrame::CMainFrame(CPellamView::Context context, std::optional<Registry> registry)
    : wxFrame(nullptr, wxID_ANY, "CorvFOTA_V1.0", wxDefaultPosition, wxSize(1100, 800)),
      m_document(*this, CDocumentShell::Options{"CorvFOTA_V1.0",
                                                registry ? std::move(*registry) : FrameworkRegistry("Pellam"),
                                                [this](const std::string& text) {
                                                    MessageBox(this, wxString::FromUTF8(text), "CorvFOTA_V1.0");
                                                },
                                                {}})
{
    auto* config = new wxMenu;
    config->Append(ID_SETTING, "Setting");
    auto* help = new wxMenu;
    help->Append(ID_APP_ABOUT, "&About");
    auto* bar = new wxMenuBar;
    bar->Append(config, "Config");
    bar->Append(help, "&Help");
    SetMenuBar(bar);

    m_view = new CPellamView(this, std::move(context));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
    // The frame fits the form, shrinking only.
    const wxSize fit = ClientToWindowSize(m_view->GetBestSize());
    SetSize(wxSize(std::min(GetSize().x, fit.x), std::min(GetSize().y, fit.y)));

    std::vector<wxAcceleratorEntry> keys = StandardKeyEntries(kKeyNew | kKeyOpen | kKeySave | kKeyEdit | kKeyPanes);
    keys.emplace_back(wxACCEL_NORMAL, WXK_RETURN, CPellamView::IDC_BUTTON_START);
    keys.emplace_back(wxACCEL_NORMAL, WXK_NUMPAD_ENTER, CPellamView::IDC_BUTTON_START);
    BindFrameKeys(*this, keys);

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_view->OnSetting(); }, ID_SETTING);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAbout(); }, ID_APP_ABOUT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_view->OnEditCopy(); }, ID_EDIT_COPY);
    // New, Open and Save act on the document alone: the rows, the log pane and the settings stay as they are.
    // The other edit keys and the pane keys do nothing here: the window has one pane and no field to edit.
    m_document.BindCommands();
    for (int id : {wxID_UNDO, wxID_CUT, wxID_PASTE})
        Bind(wxEVT_MENU, [](wxCommandEvent&) {}, id);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (m_view->StartButton()->IsEnabled())
            m_view->OnStart();
    }, CPellamView::IDC_BUTTON_START);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    // A question about running downloads is moot once none runs: it is ended, and OnClose says so.
    m_view->SetWhenRowsEnded([this] {
        if (!m_bAsking)
            return;
        m_bRowsEndedBehindQuestion = true;
        for (wxWindow* child : GetChildren()) {
            auto* question = dynamic_cast<wxDialog*>(child);
            if (question && question->IsModal())
                question->EndModal(wxID_NO);
        }
    });
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    if (m_bClosing && m_view->AnyRowRunning()) {
        event.Veto();  // already stopping; the window closes when the last row has ended
        return;
    }
    if (!m_view->AnyRowRunning()) {
        Destroy();
        return;
    }
    if (!event.CanVeto()) {
        Destroy();  // the view stops its rows and waits for them as it goes
        return;
    }
    m_bRowsEndedBehindQuestion = false;
    const bool stop = AskWhileRowsRun();
    if (m_bRowsEndedBehindQuestion) {
        // Every row ended while the question was up: nothing is left to stop.
        event.Veto();
        if (AskYesNo(this, "The downloads have ended. Quit?", "CorvFOTA_V1.0"))
            Destroy();
        return;
    }
    if (!stop) {
        event.Veto();
        return;
    }
    event.Veto();
    m_bClosing = true;
    m_view->StopRows([this] { Destroy(); });
}

bool CMainFrame::AskWhileRowsRun()
{
    m_bAsking = true;
    const bool yes = AskYesNo(this, "Downloads are running. Stop them and quit?", "CorvFOTA_V1.0");
    m_bAsking = false;
    return yes;
}

void CMainFrame::OnAbout()
{
    CAboutDlg dialog(this);
    dialog.ShowModal();
}

namespace {

// The About box's icon: a module with the arrow of a download going into it.
wxBitmap AboutIcon()
{
    wxBitmap icon(32, 32);
    wxMemoryDC dc(icon);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0x0D, 0x47, 0xA1)));
    dc.DrawRoundedRectangle(4, 16, 24, 14, 3);
    dc.SetBrush(wxBrush(wxColour(0xC0, 0xC0, 0xC0)));
    for (int x = 7; x < 26; x += 5)
        dc.DrawRectangle(x, 27, 2, 3);
    dc.SetBrush(wxBrush(wxColour(0x2E, 0x7D, 0x32)));
    dc.DrawRectangle(13, 1, 6, 9);
    const wxPoint head[] = {{8, 9}, {24, 9}, {16, 16}};
    dc.DrawPolygon(3, head);
    dc.SelectObject(wxNullBitmap);
    return icon;
}

// The About box's picture: the four ports, each cabled to a module of its own.
wxBitmap AboutPicture()
{
    wxBitmap picture(72, 48);
    wxMemoryDC dc(picture);
    dc.SetBackground(wxBrush(wxColour(0xC0, 0xFF, 0xFF)));
    dc.Clear();
    for (int k = 0; k < 4; ++k) {
        const int x = 4 + k * 17;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0x40, 0x40, 0x40)));
        dc.DrawRectangle(x + 3, 4, 8, 6);
        dc.SetPen(wxPen(wxColour(0x96, 0x24, 0x24), 2));
        dc.DrawLine(x + 7, 10, x + 7, 26);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0x1B, 0x5E, 0x20)));
        dc.DrawRoundedRectangle(x, 26, 14, 16, 2);
        dc.SetBrush(wxBrush(wxColour(0xD4, 0xAF, 0x37)));
        dc.DrawRectangle(x + 4, 30, 6, 6);
    }
    dc.SelectObject(wxNullBitmap);
    return picture;
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About This Tool")
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, AboutIcon()), 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    row->Add(new wxStaticBitmap(this, wxID_ANY, AboutPicture()), 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 10);
    row->Add(new wxStaticText(this, wxID_ANY, "CorvFOTA_V1.0"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
}

}  // namespace corv::fota
