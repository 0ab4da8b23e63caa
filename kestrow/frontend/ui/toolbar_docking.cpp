#include "kestrow/frontend/ui/toolbar_docking.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace corv::kestrow {
namespace {

// How often a floating frame being dragged asks whether the button is still down: the toolkit tells the frame
// of its moves, not of the release that ends a drag by its caption.
constexpr int kReleaseCheckMs = 20;

// How far in from a side of the window a drop still docks a toolbar on that side. Less than where a toolbar
// dragged off its dock comes loose (its thickness and 15 pixels more), so that dragging it off still works.
constexpr int kInsideDockBand = 20;

// The toolkit's layer of docked toolbars, outside the other panes.
constexpr int kToolbarLayer = 10;

// The frame a floating toolbar sits in.
class CFloatingToolbarFrame : public wxAuiFloatingFrame {
public:
    CFloatingToolbarFrame(wxWindow* parent, CToolbarDocking* owner, const wxAuiPaneInfo& pane)
        : wxAuiFloatingFrame(parent, owner, pane), m_owner(owner), m_pane(pane.window), m_caption(pane.caption)
    {
        // Ahead of the toolkit's own handler, which it replaces.
        Bind(wxEVT_MOVE, &CFloatingToolbarFrame::OnMoved, this);
        m_release.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CheckRelease(); });
    }

    ~CFloatingToolbarFrame() override { m_release.Stop(); }

    void SetTitle(const wxString& title) override
    {
        m_caption = title;
        wxAuiFloatingFrame::SetTitle(title);
        // A longer caption widens the frame.
        const wxSize min = GetMinSize();
        const wxSize max = GetMaxSize();
        wxAuiFloatingFrame::DoSetSizeHints(std::max(m_askedMinWidth, CaptionWidth()), min.y, max.x, max.y, -1, -1);
        if (GetSize().x < CaptionWidth())
            SetSize(CaptionWidth(), GetSize().y);
    }

protected:
    // Whatever the toolbar asks for, the frame stays wide enough for its caption.
    void DoSetSizeHints(int minW, int minH, int maxW, int maxH, int incW, int incH) override
    {
        m_askedMinWidth = minW;
        const int caption = CaptionWidth();
        if (maxW >= 0)
            maxW = std::max(maxW, caption);
        wxAuiFloatingFrame::DoSetSizeHints(std::max(minW, caption), minH, maxW, maxH, incW, incH);
    }

private:
    // The frame draws its caption in the system's small font from 6 pixels in, with its close box over the
    // last 18 pixels.
    int CaptionWidth() const
    {
        if (m_caption.empty() || !HasFlag(wxCAPTION))
            return 0;
        int width = 0;
        int height = 0;
        GetTextExtent(m_caption, &width, &height, nullptr, nullptr, wxSMALL_FONT);
        return 6 + width + 4 + (HasFlag(wxCLOSE_BOX) ? 18 : 0);
    }

    // Ours while the manager keeps the toolbar in this frame (not yet while it puts it in, nor once it took it
    // out again).
    bool Holding() const
    {
        if (!m_owner)
            return false;
        const wxAuiPaneInfo& pane = m_owner->GetPane(m_pane);
        return pane.IsOk() && pane.frame == this;
    }

    void OnMoved(wxMoveEvent&)
    {
        if (!Holding())
            return;
        if (!wxGetMouseState().LeftIsDown()) {
            // Moved by the program, or by the keys of a window manager: it stays there.
            m_owner->GetPane(m_pane).floating_pos = GetPosition();
            return;
        }
        const bool started = !m_dragging;
        m_dragging = true;
        if (!m_release.IsRunning())
            m_release.Start(kReleaseCheckMs);
        m_owner->FloatingDragMoved(m_pane, started);
    }

    void CheckRelease()
    {
        if (wxGetMouseState().LeftIsDown())
            return;
        m_release.Stop();
        if (!m_dragging)
            return;
        m_dragging = false;
        // Docking the toolbar takes it out of this frame, which the manager then destroys.
        if (Holding())
            m_owner->FloatingDragEnded(m_pane);
    }

    wxWeakRef<CToolbarDocking> m_owner;  // the window's manager goes before the window's children
    wxWindow* m_pane;
    wxString m_caption;
    int m_askedMinWidth = -1;
    bool m_dragging = false;
    wxTimer m_release;
};

// The place that puts `rect` whole inside `area` (its top left corner when it is larger).
wxPoint Inside(const wxRect& rect, const wxRect& area)
{
    const int x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
    const int y = std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height));
    return {x, y};
}

}  // namespace

wxAuiFloatingFrame* CToolbarDocking::CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane)
{
    return new CFloatingToolbarFrame(parent, this, pane);
}

void CToolbarDocking::KeepFloatingOnScreen()
{
    wxAuiPaneInfoArray& panes = GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i) {
        wxAuiPaneInfo& pane = panes.Item(i);
        if (!pane.IsFloating())
            continue;
        wxRect rect = pane.frame ? pane.frame->GetRect() : wxRect(pane.floating_pos, pane.floating_size);
        if (rect.GetPosition() == wxDefaultPosition)
            continue;  // the toolkit places it
        if (rect.width <= 0 || rect.height <= 0)
            rect.SetSize(pane.best_size.IsFullySpecified() ? pane.best_size : wxSize(1, 1));
        int display = wxDisplay::GetFromPoint(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        if (display == wxNOT_FOUND)
            display = wxDisplay::GetFromWindow(GetManagedWindow());
        if (display == wxNOT_FOUND)
            display = 0;
        const wxPoint placed = Inside(rect, wxDisplay(static_cast<unsigned>(display)).GetClientArea());
        if (placed == rect.GetPosition())
            continue;
        pane.floating_pos = placed;
        if (pane.frame)
            pane.frame->Move(placed);
    }
}

void CToolbarDocking::HoldFloatingBack()
{
    wxAuiPaneInfoArray& panes = GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i) {
        wxAuiPaneInfo& pane = panes.Item(i);
        if (pane.IsFloating() && pane.IsShown()) {
            pane.Hide();
            m_heldBack.push_back(pane.window);
        }
    }
}

void CToolbarDocking::ShowHeldBack()
{
    if (m_heldBack.empty())
        return;
    for (wxWindow* window : m_heldBack)
        if (wxAuiPaneInfo& pane = GetPane(window); pane.IsOk())
            pane.Show();
    m_heldBack.clear();
    Update();
    KeepFloatingOnScreen();
}

void CToolbarDocking::FloatingDragMoved(wxWindow* pane, bool started)
{
    if (started)
        OnFloatingPaneMoveStart(pane);
    OnFloatingPaneMoving(pane, wxALL);
}

bool CToolbarDocking::ProcessDockResult(wxAuiPaneInfo& target, const wxAuiPaneInfo& newPos)
{
    wxWindow* window = GetManagedWindow();
    if (!newPos.IsFloating() || !newPos.IsToolbar() || !window)
        return wxAuiManager::ProcessDockResult(target, newPos);
    // Every drop is decided where the pointer is now.
    const wxPoint screen = wxGetMousePosition();
    const wxPoint pt = window->ScreenToClient(screen);
    const wxSize size = window->GetClientSize();
    if (pt.x < 0 || pt.y < 0 || pt.x >= size.x || pt.y >= size.y)
        return wxAuiManager::ProcessDockResult(target, newPos);
    // The nearest side, when the pointer is on its band.
    const struct {
        int direction;
        int distance;
    } sides[] = {
        {wxAUI_DOCK_LEFT, pt.x},
        {wxAUI_DOCK_RIGHT, size.x - 1 - pt.x},
        {wxAUI_DOCK_TOP, pt.y},
        {wxAUI_DOCK_BOTTOM, size.y - 1 - pt.y},
    };
    const auto* side = std::min_element(std::begin(sides), std::end(sides),
                                        [](const auto& a, const auto& b) { return a.distance < b.distance; });
    if (side->distance >= kInsideDockBand)
        return wxAuiManager::ProcessDockResult(target, newPos);
    // As the toolkit docks one dropped just outside: the toolbar's start where the floating frame's is.
    wxAuiPaneInfo docked = newPos;
    docked.Dock().Direction(side->direction).Layer(kToolbarLayer).Row(0);
    const bool upright = side->direction == wxAUI_DOCK_LEFT || side->direction == wxAUI_DOCK_RIGHT;
    const wxPoint grab = target.frame ? screen - target.frame->GetScreenPosition() : wxPoint(0, 0);
    const int along = upright ? pt.y - grab.y : pt.x - grab.x;
    docked.Position(std::max(0, along - GetDockPixelOffset(docked)));
    return wxAuiManager::ProcessDockResult(target, docked);
}

void CToolbarDocking::FloatingDragEnded(wxWindow* pane)
{
    OnFloatingPaneMoved(pane, wxALL);
}

}  // namespace corv::kestrow
