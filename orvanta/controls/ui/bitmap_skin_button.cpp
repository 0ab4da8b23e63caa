/*
 * Implements a button that paints itself from up to five bitmaps, one per state, and may be
 * limited to the shape given by a mask. LoadBitmaps stores the skins and derives the shape region;
 * InShape then tests mouse positions against it and OnPaint clips to it. The mouse and key
 * handlers only change the flags m_tracking, m_pushed, m_spaceDown and m_hover and ask for a
 * repaint, and OnPaint turns the flags into a bitmap and a caption position. A completed press
 * from either input ends in Click, which updates the check state and sends wxEVT_BUTTON.
 */
#include "orvanta/controls/ui/bitmap_skin_button.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "orvanta/controls/skin_layout.h"

namespace corv::controls {

namespace {

// The pixels of the mask that are not white, as a region from the mask's top-left corner.
wxRegion ShapeOf(const wxBitmap& mask)
{
    // wxImage holds packed RGB rows without fill, hence a stride of width * 3.
    const wxImage image = mask.ConvertToImage();
    wxRegion region;
    for (const Rect& run : ShapeRuns(image.GetData(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 3,
                                     Rgb{255, 255, 255}))
        region.Union(run.left, run.top, run.Width(), run.Height());
    return region;
}

}  // namespace

CBitmapSkinButton::CBitmapSkinButton(wxWindow* parent, wxWindowID id, const wxString& label, int kind,
                                     bool groupStart, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE), m_kind(kind), m_groupStart(groupStart),
      m_textColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT))
{
    SetLabel(label);
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the system from erasing
    // the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBitmapSkinButton::OnPaint, this);
    for (auto type : {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK,
                      wxEVT_LEFT_UP})
        Bind(type, &CBitmapSkinButton::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CBitmapSkinButton::OnKey, this);
    Bind(wxEVT_KEY_UP, &CBitmapSkinButton::OnKey, this);
    // Losing the focus ends a press begun by mouse or space without a click. The capture must be
    // given back here too, or the mouse would stay tied to this button.
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        if (HasCapture())
            ReleaseMouse();
        m_tracking = m_pushed = m_spaceDown = false;
        Refresh();
        e.Skip();
    });
}

int CBitmapSkinButton::LoadBitmaps(const wxBitmap& normal, const wxBitmap& pushed, const wxBitmap& hover,
                                   const wxBitmap& disabled, const wxBitmap& focus, const wxBitmap& mask,
                                   int drawMode, bool drawEdge, int focusInset)
{
    m_bitmaps[BSB_NORMAL] = normal;
    m_bitmaps[BSB_PUSHED] = pushed;
    m_bitmaps[BSB_HOVER] = hover;
    // Only the disabled skin is replaced by the normal one here. Other absent bitmaps stay
    // invalid, and OnPaint reports them to ChooseSkinBitmap as not available.
    m_bitmaps[BSB_DISABLED] = disabled.IsOk() ? disabled : normal;
    m_bitmaps[BSB_FOCUS] = focus;
    m_drawMode = ClampDrawMode(drawMode);
    m_drawEdge = drawEdge;
    m_focusInset = focusInset < 0 ? 0 : focusInset;
    m_mask = mask;
    // Drops the shape of an earlier load, so that loading without a mask gives a rectangular
    // button again.
    m_region = wxRegion();
    if (m_mask.IsOk()) {
        // A child window cannot be cut to a shape here: the button keeps the shape itself, takes presses only
        // inside it and leaves what lies outside it to the parent's look.
        m_region = ShapeOf(m_mask);
        // White in the mask is outside: the parent shows through there.
        for (wxBitmap& b : m_bitmaps)
            if (b.IsOk() && b.GetSize() == m_mask.GetSize()) {
                // Only bitmaps of the mask's size match it pixel for pixel. Others keep their
                // pixels and are cut by the clipping in OnPaint alone.
                wxImage image = b.ConvertToImage();
                const wxImage shape = m_mask.ConvertToImage();
                image.InitAlpha();
                for (int y = 0; y < image.GetHeight(); ++y)
                    for (int x = 0; x < image.GetWidth(); ++x) {
                        const bool outside = shape.GetRed(x, y) == 255 && shape.GetGreen(x, y) == 255 &&
                                             shape.GetBlue(x, y) == 255;
                        image.SetAlpha(x, y, outside ? 0 : 255);
                    }
                b = wxBitmap(image);
            }
        // Unscaled drawing gives the control the mask's size, so that shape, skin and client area
        // coincide.
        if (m_drawMode == BSB_DRAW_NATURAL)
            SetSize(m_mask.GetSize());
    }
    Refresh();
    return 0;
}

bool CBitmapSkinButton::InShape(const wxPoint& client) const
{
    // The client rectangle limits the shape even where the mask is larger than the control. An
    // entirely white mask gives an empty region, so then no point counts as inside.
    if (!GetClientRect().Contains(client))
        return false;
    return !m_mask.IsOk() || m_region.Contains(client) == wxInRegion;
}

// Returns the previous colour, so a caller can put it back later.
wxColour CBitmapSkinButton::SetTextColor(const wxColour& colour)
{
    const wxColour old = m_textColour;
    m_textColour = colour;
    Refresh();
    return old;
}

void CBitmapSkinButton::SetTooltip(const wxString& text) { SetToolTip(text); }

int CBitmapSkinButton::SetCheck(bool checked)
{
    // A push button never becomes checked, whatever is asked for.
    m_checked = m_kind != BSB_PUSH && checked;
    if (m_kind == BSB_RADIO && m_checked) {
        // The other radio buttons of the group are unchecked once this message is handled.
        std::vector<CBitmapSkinButton*> siblings;
        // Runs parallel to siblings: entry i tells whether siblings[i] starts a group, and self is
        // this button's index in both. OtherGroupMembers returns indices into the same order.
        std::vector<bool> starts;
        std::size_t self = 0;
        for (wxWindow* child : GetParent()->GetChildren())
            if (auto* b = dynamic_cast<CBitmapSkinButton*>(child)) {
                if (b == this)
                    self = siblings.size();
                siblings.push_back(b);
                starts.push_back(b->IsGroupStart());
            }
        for (std::size_t i : OtherGroupMembers(starts, self)) {
            CBitmapSkinButton* other = siblings[i];
            // Until the deferred call runs, the old and the new radio button are both checked. A
            // wxEVT_BUTTON handler called from Click therefore still sees the old one checked.
            CallAfter([other] {
                if (other->m_checked) {
                    other->m_checked = false;
                    other->Refresh();
                }
            });
        }
    }
    Refresh();
    return 0;
}

// Ends a mouse press without a click: with m_tracking cleared, the later button release no longer
// counts as one.
int CBitmapSkinButton::CancelTracking()
{
    if (HasCapture())
        ReleaseMouse();
    m_tracking = m_pushed = false;
    Refresh();
    return 0;
}

// A radio button is only ever switched on here, so clicking a checked one leaves it checked. A
// push button has no state to change.
void CBitmapSkinButton::Toggle()
{
    if (m_kind == BSB_CHECKBOX)
        SetCheck(!m_checked);
    else if (m_kind == BSB_RADIO)
        SetCheck(true);
}

void CBitmapSkinButton::Click()
{
    // Comes before the event, so that handlers read the new check state.
    Toggle();
    wxCommandEvent clicked(wxEVT_BUTTON, GetId());
    clicked.SetEventObject(this);
    ProcessWindowEvent(clicked);
}

// Space shows the button pushed while it is held and clicks when it is let go, as a press of the mouse does.
void CBitmapSkinButton::OnKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    if (event.GetEventType() == wxEVT_KEY_DOWN) {
        // Space with a modifier, during a mouse press or on a disabled button is passed on and
        // starts nothing.
        if (event.HasAnyModifiers() || m_tracking || !IsEnabled()) {
            event.Skip();
            return;
        }
        if (!m_spaceDown) {  // a held key repeats
            m_spaceDown = m_pushed = true;
            Refresh();
        }
    } else if (m_spaceDown) {
        // The flags are cleared before Click, so the button is already released when the handlers
        // run.
        m_spaceDown = m_pushed = false;
        Refresh();
        Click();
    } else {
        // A release without a recorded press, for instance after the focus was lost or the mouse
        // took over, must not click.
        event.Skip();
    }
}

void CBitmapSkinButton::OnMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    // A leave event counts as outside whatever position it carries.
    const bool inside = InShape(event.GetPosition()) && type != wxEVT_LEAVE_WINDOW;
    if ((type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) && !inside) {
        // Outside the mask's shape the press is not the button's.
        if (m_hover) {
            m_hover = false;
            Refresh();
        }
        event.Skip();
        return;
    }
    // wxWidgets reports the second press of a fast pair as a double click instead of a press;
    // treating both alike keeps every click of a quick series.
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
        m_hover = false;
        m_spaceDown = false;  // the press is the mouse's now
        m_tracking = m_pushed = true;
        SetFocus();
        // With the capture, movement and release still arrive when the pointer has left the
        // window, so the press can end properly.
        if (!HasCapture())
            CaptureMouse();
    } else if (type == wxEVT_LEFT_UP) {
        // Must be read before m_tracking is cleared on the next line. Releasing outside the shape
        // cancels the click.
        const bool click = m_tracking && inside;
        m_tracking = m_pushed = false;
        // The capture is given back before Click, since a handler may open a dialog that needs the
        // mouse.
        if (HasCapture())
            ReleaseMouse();
        if (click)
            Click();
    } else if (m_tracking) {
        m_pushed = inside;  // the pushed look follows the pointer while the button is held
    } else {
        m_hover = inside;
    }
    Refresh();
    // Presses inside the shape are consumed here; all other events also go on to the default
    // handling.
    event.Skip(type != wxEVT_LEFT_DOWN && type != wxEVT_LEFT_DCLICK);
}

void CBitmapSkinButton::DrawSkin(wxDC& dc, const wxBitmap& bitmap, const wxRect& rect)
{
    if (m_drawMode == BSB_DRAW_TILE) {
        // The last tiles may reach past the rectangle. With tiles 32 wide on 100 pixels, columns
        // start at 0, 32, 64 and 96, and the last shows only 4 pixels.
        dc.SetClippingRegion(rect);
        for (int y = rect.y; y < rect.GetBottom() + 1; y += bitmap.GetHeight())
            for (int x = rect.x; x < rect.GetRight() + 1; x += bitmap.GetWidth())
                dc.DrawBitmap(bitmap, x, y, true);
        dc.DestroyClippingRegion();
    } else if (m_drawMode == BSB_DRAW_STRETCH && bitmap.GetSize() != rect.GetSize()) {
        // Scales a temporary copy at each paint, so the stored bitmap keeps its full detail when
        // the button changes size again.
        wxImage image = bitmap.ConvertToImage();
        image.Rescale(rect.width, rect.height);
        dc.DrawBitmap(wxBitmap(image), rect.x, rect.y, true);
    } else {
        dc.DrawBitmap(bitmap, rect.x, rect.y, true);
    }
}

void CBitmapSkinButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect item(GetClientSize());
    // The parent's colour goes down first, because it shows through transparent skin pixels and
    // outside the shape.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    if (m_mask.IsOk()) {
        // With nothing inside the shape, only the parent's colour is shown.
        if (m_region.IsEmpty())
            return;
        dc.SetDeviceClippingRegion(m_region);
    }
    const bool disabled = !IsEnabled();
    // Indexed like m_bitmaps, so the number returned by ChooseSkinBitmap can pick the bitmap
    // directly.
    const bool have[5] = {m_bitmaps[0].IsOk(), m_bitmaps[1].IsOk(), m_bitmaps[2].IsOk(), m_bitmaps[3].IsOk(),
                          m_bitmaps[4].IsOk()};
    const int chosen = ChooseSkinBitmap(disabled, m_pushed || m_checked, m_hover, HasFocus(), have);
    if (chosen == BSB_NONE) {
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(item);
    } else {
        DrawSkin(dc, m_bitmaps[chosen], item);
    }
    wxRect caption = item;
    // Narrows the caption on both sides only: an inset of 3 takes 5 pixels from the left and 5
    // from the right.
    caption.Deflate(m_focusInset + 2, 0);
    // A checked button looks held down even when nobody presses it; a disabled one never looks
    // sunken.
    const bool sunken = !disabled && (m_pushed || m_checked);
    if (m_drawEdge)
        wxRendererNative::Get().DrawPushButton(this, dc, item, sunken ? int(wxCONTROL_PRESSED) : 0);
    if (disabled) {
        // Gives the disabled caption an embossed look: a light copy first, then the grey text one
        // pixel up and to the left over it.
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        dc.DrawLabel(GetLabel(), caption, wxALIGN_CENTER);
        caption.Offset(-1, -1);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    } else {
        if (sunken)
            caption.Offset(1, 1);
        // An inset of 0 turns the dotted focus frame off.
        if (HasFocus() && m_focusInset > 0) {
            dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(wxRect(item).Deflate(m_focusInset));
        }
        dc.SetTextForeground(m_textColour);
    }
    // Shared by both branches, which have already set the text colour and any shift of the
    // caption.
    dc.DrawLabel(GetLabel(), caption, wxALIGN_CENTER);
}

}  // namespace corv::controls
