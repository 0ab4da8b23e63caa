/*
 * Builds a panel at the top of a frame with one gradient band for the menu bar and one for the
 * toolbar, and routes the frame's keys to the menu bar. Create computes the gradients and hands
 * them to CreateBars, which makes the bars, places them in their bands and finally hooks the
 * frame's key events. The two flags are set once a bar is fully loaded, and the accessors and key
 * handling rely on them rather than on the raw pointers.
 */
#include "orvanta/controls/ui/command_bar_host.h"

#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "orvanta/controls/ui/band_background.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/menu_bar.h"

namespace corv::controls {

namespace {

// Also leaves room for the two-pixel etched line, which the bar would otherwise cover.
constexpr int kBandMargin = 2;

// One band of the bar area: its gradient, one bar, and an etched line above it when it is not the first.
class CBand : public wxWindow {
public:
    CBand(wxWindow* parent, std::vector<Rgb> rows, bool first)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
          m_rows(std::move(rows)),
          m_first(first)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        if (!m_rows.empty())
            SetBackgroundColour(wxColour(m_rows.front().r, m_rows.front().g, m_rows.front().b));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            PaintBandRows(dc, GetClientSize(), m_rows, 0, GetBackgroundColour());
            if (!m_first) {
                const int w = GetClientSize().x;
                dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
                dc.DrawLine(0, 0, w, 0);
                dc.SetPen(*wxWHITE_PEN);
                dc.DrawLine(0, 1, w, 1);
            }
        });
        SetSizer(new wxBoxSizer(wxHORIZONTAL));
    }
    // Meant for one call per band: the bar keeps its own width at the left, and the spacer takes
    // the rest.
    void Hold(wxWindow* bar)
    {
        GetSizer()->Add(bar, 0, wxTOP | wxBOTTOM | wxLEFT, kBandMargin);
        GetSizer()->AddStretchSpacer();
    }
    const std::vector<Rgb>& Rows() const { return m_rows; }

private:
    std::vector<Rgb> m_rows;
    bool m_first;
};

}  // namespace

std::vector<Rgb> MakeGradientBitmap(int width, int height, Rgb top, Rgb bottom)
{
    // The width is just checked, since the result is a single column; a size below 1 gives no
    // rows, and the band then keeps its default background.
    if (width < 1 || height < 1)
        return {};
    return GradientRows(height, top, bottom);
}

CCommandBarHost::~CCommandBarHost()
{
    // The frame may outlive the host, and the bound handler would then run on a destroyed object.
    // If the frame went first, the weak reference is null.
    if (m_frame)
        m_frame->Unbind(wxEVT_CHAR_HOOK, &CCommandBarHost::OnFrameCharHook, this);
}

bool CCommandBarHost::Create(wxWindow* frame, CommandBarResources resources, Rgb menuTop, Rgb menuBottom,
                             Rgb toolTop, Rgb toolBottom, int bandHeight, int toolbarId)
{
    if (!frame)
        return false;
    m_hbmMenuBand = MakeGradientBitmap(1, bandHeight, menuTop, menuBottom);
    m_hbmToolBand = MakeGradientBitmap(1, bandHeight, toolTop, toolBottom);
    return CreateBars(frame, std::move(resources), m_hbmMenuBand, m_hbmToolBand, toolbarId);
}

bool CCommandBarHost::CreateBars(wxWindow* frame, CommandBarResources resources, const std::vector<Rgb>& menuBand,
                                 const std::vector<Rgb>& toolBand, int /*toolbarId*/)
{
    if (!frame)
        return false;
    if (auto* f = dynamic_cast<wxFrame*>(frame); f && f->GetMenuBar()) {
        wxMenuBar* old = f->GetMenuBar();
        // Detaching does not delete the old menu bar, so ownership passes to this code, which
        // deletes it afterwards.
        f->SetMenuBar(nullptr);
        delete old;
    }
    m_frame = frame;
    auto* rebar = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxCLIP_CHILDREN);
    m_wndReBar = rebar;
    auto* column = new wxBoxSizer(wxVERTICAL);
    rebar->SetSizer(column);
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Insert(0, rebar, 0, wxEXPAND);

    auto* menuBandWindow = new CBand(rebar, menuBand, true);
    auto* toolBandWindow = new CBand(rebar, toolBand, false);
    if (resources.toolbar) {
        m_wndToolBar = new CImageToolBar;
        if (!m_wndToolBar->CreateBar(toolBandWindow, 0xE800))
            return false;
        m_wndToolBar->SetCommandTarget(frame);
        if (!m_wndToolBar->LoadTrueColorToolBar(*resources.toolbar, resources.toolbarStrip, 1, resources.commandString))
            return false;
        // The bar starts kBandMargin below the top of its band, and that offset is passed along
        // with the band's rows.
        m_wndToolBar->SetBandBackground(toolBand, kBandMargin);
        m_bToolBar = 1;
    }
    if (resources.menu) {
        m_wndMenuBar = new CMenuBar;
        if (!m_wndMenuBar->Create(menuBandWindow, 0))
            return false;
        m_wndMenuBar->SetCommandTarget(frame);
        if (!m_wndMenuBar->LoadMenuBar(std::move(*resources.menu), 1))
            return false;
        m_wndMenuBar->SetBandBackground(menuBand, kBandMargin);
        m_bMenuBar = 1;
    }
    // The images beside the menu items are loaded just when there is a toolbar resource as well.
    if (resources.toolbar && m_wndMenuBar)
        m_wndMenuBar->LoadCommandImages(resources.menuImages, resources.menuImagesStrip);
    // The menu band comes first and the toolbar's second, each on a row of its own; a band without its bar
    // cannot be added.
    if (!m_bMenuBar)
        return false;
    menuBandWindow->Hold(m_wndMenuBar);
    column->Add(menuBandWindow, 0, wxEXPAND);
    if (m_bToolBar) {
        toolBandWindow->Hold(m_wndToolBar);
        column->Add(toolBandWindow, 0, wxEXPAND);
    } else {
        // This band is not in the column, so nothing would place it; hiding keeps it from showing
        // over the menu band.
        toolBandWindow->Hide();
    }
    frame->Bind(wxEVT_CHAR_HOOK, &CCommandBarHost::OnFrameCharHook, this);
    frame->Layout();
    return true;
}

void CCommandBarHost::OnFrameCharHook(wxKeyEvent& event)
{
    // The bar holds the focus after Escape in a popup: its keys are looked at before anyone else sees them.
    if (m_bMenuBar && m_wndMenuBar->HasFocus() && m_wndMenuBar->PreTranslateKey(event))
        return;
    if (!TranslateFrameMessage(event))
        event.Skip();
}

bool CCommandBarHost::TranslateFrameMessage(const wxKeyEvent& event)
{
    // Ctrl with Alt is left alone, since AltGr can arrive as that pair while typing a character.
    if (!m_bMenuBar || !event.AltDown() || event.ControlDown())
        return false;
    const int code = event.GetKeyCode();
    // Lets through printable ASCII except the space. Alt+F passes as 70, while Alt+F4 has a key
    // code far above 127 and stays with the system.
    if (code <= 32 || code >= 127)
        return false;
    return m_wndMenuBar->OpenMenuByAccessKey(static_cast<char>(code));
}

bool CCommandBarHost::TranslateFrameEvent(wxEvent& event)
{
    CMenuBar* bar = MenuBar();
    return bar ? bar->TranslateFrameEvent(event) : true;
}

}  // namespace corv::controls
