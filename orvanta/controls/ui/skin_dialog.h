// A page or dialog painted from a bitmap in one of 13 layouts, optionally draggable by its background. The
// composed background is handed to derived pages (OnSkinPainted) so their transparent buttons can take it.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/region.h>

#include <string_view>
#include <vector>

#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

class CSkinDialog : public wxPanel {
public:
    explicit CSkinDialog(wxWindow* parent, wxWindowID id = wxID_ANY);

    // 0; 1 when the bitmap cannot be used (no bitmap kept).
    // With a transparent colour the page takes the bitmap's shape (Shape(), from its top-left corner; empty
    // when every pixel is transparent): it paints and takes presses only inside it, and shows its parent's
    // colour outside. A page that covers the whole client area of a top-level window of its own, made with
    // wxFRAME_SHAPED, also cuts that window to the shape; any other window keeps its rectangle (a child
    // window cannot be cut on this desktop).
    int SetBitmapHandle(const wxBitmap& bitmap, const wxColour& transparent = wxNullColour);
    // 2 above 12 (unchanged), else 0; repaints only when repaint is exactly 1.
    int SetLayoutMode(int layout, int repaint = 1);
    // The layout mode (named apart from wxWindow::Layout, which it would hide from every derived page).
    int LayoutMode() const { return m_layout; }
    int EnableDrag(bool drag);
    int FitToBitmap(bool repaint = true);
    const std::vector<Rect>& Shape() const { return m_shape; }
    // Whether a point of the client area lies inside the shape (everywhere without one).
    bool InShape(const wxPoint& client) const;

    // The composed background of the current client size (what a paint draws).
    wxBitmap ComposeBackground() const;
    // Received lines reach every page; the base ignores them.
    virtual int OnRxLine(std::string_view) { return 1; }

protected:
    // Called after a background paint with the composed background, when that background differs from the one
    // it was last called with (size, layout, bitmap or colour); empty in the base. A page that refreshes its
    // children here is not painted again for it, which would repaint it at every frame.
    virtual void OnSkinPainted(const wxBitmap&) {}

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    // Sets the shape on the top-level window the page fills, or takes it off (an empty shape).
    void ApplyShape();

    // What the background last handed to OnSkinPainted was composed from.
    struct Composition {
        wxSize size;
        int layout = -1;
        const wxObjectRefData* bitmap = nullptr;
        wxColour colour;
        bool operator==(const Composition&) const = default;
    };

    wxBitmap m_bitmap;
    Composition m_handed;
    std::vector<Rect> m_shape;
    wxRegion m_region;  // m_shape as a region
    bool m_shaped = false;     // a transparent colour gives the page a shape (m_shape, m_region)
    bool m_shapedTop = false;  // the top-level window the page fills carries the shape
    int m_layout = 0;
    bool m_drag = false;
    bool m_dragging = false;
    wxPoint m_dragStart;
};

}  // namespace corv::controls
