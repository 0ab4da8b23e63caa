/*
 * Builds two white dialogs and drives the bar they show. The About dialog puts a still-standing
 * bar beside a column of texts, draws a grey line across an empty strip and opens the credits when
 * that strip is double-clicked. The credits dialog runs a 100 ms timer whose handler switches
 * between resting, shimmering and wandering for random spans. Wandering goes through Step, which
 * moves the bar, turns it or picks a new direction, and Clamp fits a reshaped bar into the client
 * area.
 */
#include "trelvik/ui/about_dlg.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "trelvik/ui/calc_controls.h"
#include "trelvik/views/shell_logic.h"

namespace trelvik {
namespace {

enum {
    IDC_VERSION = 1076,
    IDC_LINK = 1078,
    IDC_CREDITS_BAR = 1082,
    IDC_ABOUT_BAR = 1084,
    IDC_CREDITS_RULE = 1103,
    kAboutTimer = 111,
    kCreditsTimer = 116,
};

constexpr const char* kWebAddress = "https://kelson.example/trelvik";

// The window and every control inside it: each takes the mouse where it lies.
void BindLeftDoubleClick(wxWindow* window, const std::function<void(wxMouseEvent&)>& handler)
{
    // Mouse events do not travel from a child up to its parent in wx, so the handler is bound
    // window by window. Controls created after this call are not covered.
    window->Bind(wxEVT_LEFT_DCLICK, handler);
    for (wxWindow* child : window->GetChildren()) BindLeftDoubleClick(child, handler);
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent, const std::string& opener) : wxDialog(parent, wxID_ANY, "About Trelvik")
{
    SetBackgroundColour(*wxWHITE);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pBar = new CAnimatedBar(this, IDC_ABOUT_BAR, wxDefaultPosition, wxSize(12, 280));
    row->Add(m_pBar, 0, wxEXPAND);

    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(this, wxID_ANY, "Differential Controlled Impedance Calculator");
    title->SetFont(title->GetFont().Bold());
    column->Add(title, 0, wxALL, 8);
    m_pVersion = new wxStaticText(this, IDC_VERSION, wxString::FromUTF8(AboutVersionLine(ProgramProductVersion())));
    column->Add(m_pVersion, 0, wxLEFT | wxRIGHT, 8);
    column->AddSpacer(8);
    column->Add(new wxStaticText(this, wxID_ANY, "Part of the Corvane module toolbox. Provided as is."), 0,
                wxLEFT | wxRIGHT, 8);
    column->Add(new wxStaticText(this, wxID_ANY, "Kelson Engineering\nTools for module makers"), 0, wxALL, 8);
    // The rule between the two contact blocks; a double-click on it opens the credits.
    wxSizerItem* rule = column->Add(360, 10, 0, wxLEFT | wxRIGHT, 8);
    column->Add(new wxStaticText(this, wxID_ANY, "Questions and reports: through the toolbox's issue tracker"), 0,
                wxALL, 8);
    m_pLink = new CHyperLink(this, IDC_LINK, kWebAddress, kWebAddress);
    m_pLink->SetOpener(opener);
    column->Add(m_pLink, 0, wxLEFT | wxRIGHT, 8);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    column->Add(ok, 0, wxALL | wxALIGN_RIGHT, 8);
    row->Add(column, 1);
    SetSizerAndFit(row);
    // Read after SetSizerAndFit, because a sizer item has no place until the layout has run.
    // Painting and the double-click test both use this rectangle.
    m_rcRule = rule->GetRect();

    Bind(wxEVT_LEFT_DCLICK, &CAboutDlg::OnLButtonDblClk, this);
    Bind(wxEVT_PAINT, &CAboutDlg::OnPaint, this);
    m_pBar->SetAnimation(kAboutTimer, true, 200);
    Centre();
}

wxString CAboutDlg::VersionText() const { return m_pVersion->GetLabel(); }

void CAboutDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    const int y = m_rcRule.y + m_rcRule.height / 2;
    dc.DrawLine(m_rcRule.x, y, m_rcRule.GetRight(), y);
}

void CAboutDlg::OnLButtonDblClk(wxMouseEvent& event)
{
    if (m_rcRule.Contains(event.GetPosition())) {
        CCreditsDlg credits(this);
        credits.ShowModal();
    }
    event.Skip();
}

CCreditsDlg::CCreditsDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Credits"), m_timer(this, kCreditsTimer)
{
    SetBackgroundColour(*wxWHITE);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Trelvik");
    box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY,
                              "Field solvers\n    Kelson Engineering\n\nUser interface\n    Kelson Engineering\n\n"
                              "Cross-section drawings\n    Kelson Engineering"),
             0, wxALL, 10);
    row->Add(box, 1, wxALL | wxEXPAND, 10);
    row->AddSpacer(40);
    SetSizer(row);
    SetClientSize(wxSize(460, 270));
    // Placed by hand and left out of the sizer, so a layout does not pull the wandering bar back.
    // It starts inside the strip from x 420 to 460 that the spacer and the box's border keep free.
    m_pBar = new CAnimatedBar(this, IDC_CREDITS_BAR, wxPoint(440, 10), wxSize(10, 250));

    m_dx = (std::rand() & 1) ? -10 : 10;
    m_dy = 0;
    Bind(wxEVT_TIMER, &CCreditsDlg::OnTimer, this, kCreditsTimer);
    // A double-click anywhere in the dialog closes it, on the names and the bar too.
    BindLeftDoubleClick(this, [this](wxMouseEvent&) { EndModal(wxID_OK); });
    m_timer.Start(100);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Centre();
}

void CCreditsDlg::OnTimer(wxTimerEvent&)
{
    ++m_nTicks;
    // The test sees the value before the decrement: from 60, the first change comes on tick 61,
    // after about six seconds at rest in mode 0.
    if (m_nCountdown-- <= 0) {
        int mode;
        do mode = std::rand() % 3;
        while (mode == m_nMode);
        m_nMode = mode;
        // Mode 2 gets 50 to 299, the others 10 to 49. The tick of the change counts too, so a
        // countdown of 10 makes 11 ticks, or 1.1 seconds.
        m_nCountdown = m_nMode == 2 ? std::rand() % 250 + 50 : std::rand() % 40 + 10;
    }
    // This dialog does not start the bar's own timer, so the shimmer comes from this repaint.
    if (m_nMode == 1) m_pBar->Refresh();
    if (m_nMode == 2) Step();
}

void CCreditsDlg::Step()
{
    const wxRect client(GetClientSize());
    wxRect bar = m_pBar->GetRect();
    if (std::rand() % 100 == 0) {
        Turn();
    } else {
        // A refused move leaves the bar where it is. In a client area 460 wide, a bar 10 wide at x
        // 450 has its corner at 460 and is refused, so x gets no further than 449.
        bar.Offset(m_dx, m_dy);
        // Both corners inside, the right and bottom edges excluded.
        if (client.Contains(bar.GetTopLeft()) && client.Contains(wxPoint(bar.x + bar.width, bar.y + bar.height)))
            m_pBar->SetSize(bar);
        else
            NewDirection();
    }
    m_pBar->Refresh();
}

void CCreditsDlg::NewDirection()
{
    const int a = std::rand(), b = std::rand(), c = std::rand() % 10;
    m_dx = (a & 1) ? -c : c;
    int d;
    // Both steps must not be zero: such a move would fit again and again, and the bar would stand
    // still without choosing a new direction.
    do d = std::rand() % 10;
    while (c == 0 && d == 0);
    m_dy = (b & 1) ? -d : d;
    if (std::rand() % 4 == 0) {
        wxRect bar = m_pBar->GetRect();
        NewSize(bar);
    }
}

void CCreditsDlg::NewSize(wxRect& bar)
{
    const wxSize client = GetClientSize();
    // The longer side stays the longer one. With a client height of 270, an upright bar becomes 81
    // to 269 long and 5 to 14 wide. The max keeps the modulus above zero.
    if (bar.width > bar.height) {
        const int m = static_cast<int>(client.x * 0.3);
        bar.width = m + std::rand() % std::max(1, client.x - m);
        bar.height = std::rand() % 10 + 5;
    } else {
        const int m = static_cast<int>(client.y * 0.3);
        bar.height = m + std::rand() % std::max(1, client.y - m);
        bar.width = std::rand() % 10 + 5;
    }
    Clamp(bar);
}

void CCreditsDlg::Turn()
{
    wxRect bar = m_pBar->GetRect();
    // A bar of 10 by 250 at x 440 becomes 250 by 10 and would reach x 690, so Clamp moves it left
    // to 210.
    if (bar.height >= bar.width) std::swap(bar.width, bar.height);
    Clamp(bar);
}

void CCreditsDlg::Clamp(wxRect bar)
{
    const wxSize client = GetClientSize();
    if (bar.x < 0) bar.x = 0;
    if (bar.y < 0) bar.y = 0;
    // GetRight is the last pixel inside the bar, hence the added 1.
    if (bar.GetRight() + 1 > client.x) bar.x -= bar.GetRight() + 1 - client.x;
    if (bar.GetBottom() + 1 > client.y) bar.y -= bar.GetBottom() + 1 - client.y;
    m_pBar->SetSize(bar);
}

}  // namespace trelvik
