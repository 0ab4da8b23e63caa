#include "orvanta/controls/ui/skin_dialog.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/nonownedwnd.h>
#include <wx/toplevel.h>

#include "orvanta/controls/skin_layout.h"

namespace corv::controls {

CSkinDialog::CSkinDialog(wxWindow* parent, wxWindowID id) : wxPanel(parent, id)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSkinDialog::OnPaint, this);
    Bind(wxEVT_SIZE, &CSkinDialog::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CSkinDialog::OnLeftDown, this);
    // A press soon after another is reported as a double click alone: it starts a drag all the same.
    Bind(wxEVT_LEFT_DCLICK, &CSkinDialog::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSkinDialog::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSkinDialog::OnLeftUp, this);
}

int CSkinDialog::SetBitmapHandle(const wxBitmap& bitmap, const wxColour& transparent)
{
    m_bitmap = wxNullBitmap;
    m_shaped = false;
    m_shape.clear();
    m_region = wxRegion();
    int result = 0;
    if (bitmap.IsOk() && (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0)) {
        result = 1;
    } else if (bitmap.IsOk()) {
        m_bitmap = bitmap;
        if (transparent.IsOk()) {
            // A bitmap that is transparent throughout leaves an empty shape: the page shows nothing.
            m_shaped = true;
            const wxImage image = bitmap.ConvertToImage();
            m_shape = ShapeRuns(image.GetData(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 3,
                                {transparent.Red(), transparent.Green(), transparent.Blue()});
            for (const Rect& run : m_shape)
                m_region.Union(run.left, run.top, run.Width(), run.Height());
        }
    }
    ApplyShape();
    Refresh();
    return result;
}

bool CSkinDialog::InShape(const wxPoint& client) const
{
    return !m_shaped || m_region.Contains(client) == wxInRegion;
}

void CSkinDialog::ApplyShape()
{
    auto* top = dynamic_cast<wxNonOwnedWindow*>(GetParent());
    // Only a window made to take a shape can be cut, and only a page that covers all of it may cut it: a
    // smaller one would cut away the window's other controls.
    bool fills = false;
    if (top && top->HasFlag(wxFRAME_SHAPED) && top->GetClientAreaOrigin() == wxPoint(0, 0) &&
        GetPosition() == wxPoint(0, 0)) {
        const wxSize client = top->GetClientSize(), size = GetSize();
        fills = size.x >= client.x && size.y >= client.y;
    }
    if (m_shaped && fills) {
        // An empty shape takes the cut off: a window with nothing left keeps a single pixel beyond its corner.
        m_shapedTop = top->SetShape(m_region.IsEmpty() ? wxRegion(-1, -1, 1, 1) : m_region);
    } else if (m_shapedTop && top) {
        top->SetShape(wxRegion());
        m_shapedTop = false;
    }
}

int CSkinDialog::SetLayoutMode(int layout, int repaint)
{
    if (CheckSkinLayout(layout) != 0)
        return 2;
    m_layout = layout;
    if (repaint == 1)
        Refresh();
    return 0;
}

int CSkinDialog::EnableDrag(bool drag)
{
    m_drag = drag;
    return 0;
}

int CSkinDialog::FitToBitmap(bool repaint)
{
    m_layout = 1;
    if (m_bitmap.IsOk())
        SetClientSize(m_bitmap.GetSize());
    if (repaint)
        Refresh();
    return 0;
}

wxBitmap CSkinDialog::ComposeBackground() const
{
    const wxSize client = GetClientSize();
    if (client.x <= 0 || client.y <= 0)
        return wxNullBitmap;
    wxBitmap composed(client.x, client.y);
    wxMemoryDC dc(composed);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_bitmap.IsOk()) {
        for (const Rect& r : SkinPlacements(m_layout, client.x, client.y, m_bitmap.GetWidth(), m_bitmap.GetHeight())) {
            if (r.Width() == m_bitmap.GetWidth() && r.Height() == m_bitmap.GetHeight()) {
                dc.DrawBitmap(m_bitmap, r.left, r.top, false);
            } else {
                wxMemoryDC source;
                source.SelectObjectAsSource(m_bitmap);
                dc.StretchBlit(r.left, r.top, r.Width(), r.Height(), &source, 0, 0, m_bitmap.GetWidth(),
                               m_bitmap.GetHeight());
            }
        }
    }
    dc.SelectObject(wxNullBitmap);
    return composed;
}

void CSkinDialog::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    if (!m_bitmap.IsOk()) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        return;
    }
    // Composed off-screen and copied in one go, so tiles never flicker.
    const wxBitmap composed = ComposeBackground();
    if (!composed.IsOk())
        return;
    if (m_shaped) {
        // Outside the shape the parent's colour shows.
        dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
        dc.Clear();
        if (!m_region.IsEmpty()) {
            dc.SetDeviceClippingRegion(m_region);
            dc.DrawBitmap(composed, 0, 0, false);
            dc.DestroyClippingRegion();
        }
    } else {
        dc.DrawBitmap(composed, 0, 0, false);
    }
    const Composition now{composed.GetSize(), m_layout, m_bitmap.GetRefData(), GetBackgroundColour()};
    if (now == m_handed)
        return;
    m_handed = now;
    OnSkinPainted(composed);
}

void CSkinDialog::OnSize(wxSizeEvent& event)
{
    if (m_shaped || m_shapedTop)
        ApplyShape();  // the page may have come to fill its window, or left it
    if (m_bitmap.IsOk())
        Refresh();
    event.Skip();
}

void CSkinDialog::OnLeftDown(wxMouseEvent& event)
{
    if (m_drag && InShape(event.GetPosition())) {
        m_dragging = true;
        m_dragStart = ClientToScreen(event.GetPosition());
        CaptureMouse();
    }
    event.Skip();
}

void CSkinDialog::OnMotion(wxMouseEvent& event)
{
    if (m_dragging && event.LeftIsDown()) {
        const wxPoint now = ClientToScreen(event.GetPosition());
        wxWindow* top = wxGetTopLevelParent(this);
        top->Move(top->GetPosition() + (now - m_dragStart));
        m_dragStart = now;
    }
    event.Skip();
}

void CSkinDialog::OnLeftUp(wxMouseEvent& event)
{
    if (m_dragging) {
        m_dragging = false;
        if (HasCapture())
            ReleaseMouse();
    }
    event.Skip();
}

}  // namespace corv::controls
