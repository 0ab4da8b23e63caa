// A button drawn from up to five state bitmaps (normal, pushed, hover, disabled, focus) with an optional mask
// that makes them transparent and gives the button its shape (it is pressed only inside it); it can act as a
// check box or a radio button of a group.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/region.h>

#include "orvanta/controls/bitmap_skin_model.h"

namespace corv::controls {

class CBitmapSkinButton : public wxControl {
public:
    // kind: BSB_PUSH, BSB_CHECKBOX or BSB_RADIO; a radio button with groupStart begins a new group among its
    // siblings.
    CBitmapSkinButton(wxWindow* parent, wxWindowID id, const wxString& label, int kind = BSB_PUSH,
                      bool groupStart = false, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);

    // A missing disabled bitmap is the normal one. Returns 0 (the shape comes from the mask: white is outside).
    int LoadBitmaps(const wxBitmap& normal, const wxBitmap& pushed, const wxBitmap& hover, const wxBitmap& disabled,
                    const wxBitmap& focus, const wxBitmap& mask, int drawMode, bool drawEdge, int focusInset);
    wxColour SetTextColor(const wxColour& colour);
    void SetTooltip(const wxString& text);
    int SetCheck(bool checked);
    // Ends a press under way: the mouse is let go, the button shows released, and the release that follows
    // clicks nothing. 0.
    int CancelTracking();
    bool IsTracking() const { return m_tracking; }
    int GetCheck() const { return m_checked ? 1 : 0; }
    int DrawMode() const { return m_drawMode; }
    bool IsGroupStart() const { return m_groupStart; }
    int Kind() const { return m_kind; }
    bool AcceptsFocus() const override { return true; }
    // Whether a point of the client area belongs to the button: with a mask, only where the mask is not white
    // (the mask at its own size from the top-left corner); without one, the whole client area.
    bool InShape(const wxPoint& client) const;

private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void Toggle();
    void Click();
    void DrawSkin(wxDC& dc, const wxBitmap& bitmap, const wxRect& rect);

    int m_kind;
    bool m_groupStart;
    bool m_checked = false;
    bool m_hover = false;
    bool m_tracking = false;
    bool m_pushed = false;
    bool m_spaceDown = false;  // Space went down on the button: its release clicks
    wxBitmap m_bitmaps[5];
    wxBitmap m_mask;
    wxRegion m_region;  // the mask's shape; the button takes the mouse only there and paints only there
    int m_drawMode = BSB_DRAW_STRETCH;
    bool m_drawEdge = false;
    int m_focusInset = 0;
    wxColour m_textColour;
};

}  // namespace corv::controls
