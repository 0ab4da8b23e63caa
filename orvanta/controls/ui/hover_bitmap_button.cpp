/*
 * Keeps the look and the input state of a button and paints both on demand. The setters store a
 * value and usually ask for a repaint; those returning int give 0 for a refused value, the others
 * return the button for chaining. The mouse and key handlers change the hover and pressed flags
 * and meet in Click, which sends the command. Render reads this state and changes none of it.
 */
#include "orvanta/controls/ui/hover_bitmap_button.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sound.h>

#include "orvanta/controls/hover_button_model.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corv::controls {

CHoverBitmapButton::CHoverBitmapButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                                       const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE), m_font(GetFont())
{
    SetLabel(label);
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CHoverBitmapButton::OnPaint, this);
    // wxWidgets sends a double click in place of the second press, so without it every other click
    // of a fast series would be lost.
    for (auto type : {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK,
                      wxEVT_LEFT_UP})
        Bind(type, &CHoverBitmapButton::OnMouse, this);
    // The space bar presses the focused button and its release clicks it; Enter clicks it at once.
    Bind(wxEVT_KEY_DOWN, &CHoverBitmapButton::OnKey, this);
    Bind(wxEVT_KEY_UP, &CHoverBitmapButton::OnKey, this);
    // The release of the space bar would go to another window, so a key press is dropped here
    // without a click. A press by the mouse stays, as its release still comes through the capture.
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        m_hover = false;
        if (m_spaceDown) {
            m_spaceDown = false;
            m_pressed = false;
        }
        Refresh();
        e.Skip();
    });
}

int CHoverBitmapButton::SetBitmaps(const wxBitmap* normal, const wxBitmap* pressed, const wxBitmap* hover,
                                   const wxBitmap* disabled)
{
    // Clearing first means that a slot not given ends up empty instead of keeping its old picture.
    for (wxBitmap& b : m_bitmaps)
        b = wxNullBitmap;
    const wxBitmap* given[4] = {normal, pressed, hover, disabled};
    // All the bitmaps are checked before the first is copied, so a bad one never leaves a partial
    // set.
    for (const wxBitmap* b : given)
        if (b && (!b->IsOk() || b->GetWidth() <= 0 || b->GetHeight() <= 0)) {
            Refresh();
            return 0;
        }
    // A call without a normal bitmap empties the button and still returns 1.
    if (normal)
        for (int i = 0; i < 4; ++i)
            if (given[i])
                m_bitmaps[i] = *given[i];
    Refresh();
    return 1;
}

int CHoverBitmapButton::FitToBitmap()
{
    // Without a normal bitmap there is no size to take, and the button keeps its own.
    if (!m_bitmaps[0].IsOk())
        return 0;
    SetSize(m_bitmaps[0].GetSize());
    return 1;
}

int CHoverBitmapButton::SetTextColors(const wxColour& normal, const wxColour& pressed, const wxColour& hover,
                                      bool repaint)
{
    m_colours[0] = normal;
    m_colours[1] = pressed;
    m_colours[2] = hover;
    if (repaint)
        Refresh();
    return 1;
}

int CHoverBitmapButton::SetDrawFocus(bool draw, bool repaint)
{
    m_drawFocus = draw;
    if (repaint)
        Refresh();
    return 1;
}

int CHoverBitmapButton::SetFocusMargins(int x, int y)
{
    m_focusX = x;
    m_focusY = y;
    return 1;
}

int CHoverBitmapButton::SetAlign(int align, bool repaint)
{
    if (align < 0 || align > 2)
        return 0;
    m_align = align;
    if (repaint)
        Refresh();
    return 1;
}

int CHoverBitmapButton::SetSound(const std::string& fileName, bool clickSlot, bool)
{
    // Names are cut to 259 bytes, and an empty one silences the slot. The last parameter is
    // ignored: Play does not wait for the sound.
    m_sounds[clickSlot ? 1 : 0] = fileName.substr(0, 259);
    return 1;
}

int CHoverBitmapButton::SetButtonCursor(int cursorId, bool repaint)
{
    // The old cursor goes first, so an unknown id leaves the button with none of its own. Both
    // bounds of the range are excluded, and 0 stops at this reset and counts as success.
    SetCursor(wxNullCursor);
    int result = 1;
    if (cursorId != 0) {
        const wxCursor cursor = cursorId > wxCURSOR_NONE && cursorId < wxCURSOR_MAX
                                    ? wxCursor(static_cast<wxStockCursor>(cursorId))
                                    : wxCursor();
        if (cursor.IsOk())
            SetCursor(cursor);
        else
            result = 0;
    }
    if (repaint)
        Refresh();
    return result;
}

// The macro uses the caller's repaint and this, and expands to several statements, so it must be
// the whole body of a method. A body may hold semicolons, but a bare comma would split it into two
// arguments.
#define CORV_CHAIN(body)   \
    body;                  \
    if (repaint)           \
        Refresh();         \
    return this

CHoverBitmapButton* CHoverBitmapButton::SetDrawCaption(bool draw, bool repaint) { CORV_CHAIN(m_drawCaption = draw); }
CHoverBitmapButton* CHoverBitmapButton::SetBold(bool bold, bool repaint)
{
    CORV_CHAIN(m_font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL));
}
CHoverBitmapButton* CHoverBitmapButton::SetFontName(const wxString& face, bool repaint)
{
    // Face names longer than 31 characters are cut.
    CORV_CHAIN(m_font.SetFaceName(face.Left(31)));
}
CHoverBitmapButton* CHoverBitmapButton::SetUnderline(bool underline, bool repaint)
{
    CORV_CHAIN(m_font.SetUnderlined(underline));
}
CHoverBitmapButton* CHoverBitmapButton::SetItalic(bool italic, bool repaint)
{
    CORV_CHAIN(m_font.SetStyle(italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL));
}
CHoverBitmapButton* CHoverBitmapButton::SetFontSize(int points, bool repaint) { CORV_CHAIN(m_font.SetPointSize(points)); }
CHoverBitmapButton* CHoverBitmapButton::SetLogFont(wxFont font, bool repaint) { CORV_CHAIN(m_font = std::move(font)); }
CHoverBitmapButton* CHoverBitmapButton::SetShadow(bool shadow, int dx, int dy, bool repaint)
{
    CORV_CHAIN(m_shadow = shadow; m_shadowDx = dx; m_shadowDy = dy);
}
CHoverBitmapButton* CHoverBitmapButton::SetShadowColor(const wxColour& colour, bool repaint)
{
    CORV_CHAIN(m_shadowColour = colour);
}
// This governs the caption only. With it off, a disabled button's caption takes the same colours
// as an enabled one's.
CHoverBitmapButton* CHoverBitmapButton::SetEmbossDisabled(bool emboss, bool repaint) { CORV_CHAIN(m_emboss = emboss); }

#undef CORV_CHAIN

void CHoverBitmapButton::Play(int slot)
{
    if (m_sounds[slot].empty())
        return;
    // Counted before the file is opened, so a sound that fails to load counts too, while an empty
    // slot does not.
    ++m_started[slot];
    wxSound sound(wxString::FromUTF8(m_sounds[slot]));
    if (sound.IsOk())
        sound.Play(wxSOUND_ASYNC);
}

void CHoverBitmapButton::Click()
{
    SetFocus();
    Play(1);
    wxCommandEvent clicked(wxEVT_BUTTON, GetId());
    clicked.SetEventObject(this);
    // The handlers run inside this call, so Click returns only after they have finished.
    ProcessWindowEvent(clicked);
}

void CHoverBitmapButton::OnKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool down = event.GetEventType() == wxEVT_KEY_DOWN;
    const bool plain = !event.HasAnyModifiers();
    if (key == WXK_SPACE && plain) {
        // A held key repeats its down event, and the flag lets only the first one count. A release
        // without the flag, from a press begun in another window, does not click.
        if (down && !m_spaceDown) {
            m_spaceDown = true;
            m_pressed = true;
            Refresh();
        } else if (!down && m_spaceDown) {
            // Both flags are cleared before Click, so the handlers find the button already
            // released.
            m_spaceDown = false;
            m_pressed = false;
            Refresh();
            Click();
        }
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && plain) {
        if (down)
            Click();
        return;
    }
    event.Skip();
}

void CHoverBitmapButton::OnMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    // A leave event counts as outside even if its position still lies within the client area.
    const bool inside = GetClientRect().Contains(event.GetPosition()) && type != wxEVT_LEAVE_WINDOW;
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
        m_pressed = true;
        SetFocus();
        // Capture brings the release here even when the pointer has left the button; there it ends
        // the press without a click.
        if (!HasCapture())
            CaptureMouse();
    } else if (type == wxEVT_LEFT_UP) {
        const bool click = m_pressed && inside;
        m_pressed = false;
        // The capture is given up before Click, so a handler that opens a dialog does not run with
        // the mouse still held.
        if (HasCapture())
            ReleaseMouse();
        if (click)
            Click();
    } else if (!(event.LeftIsDown() && !m_hover)) {
        // The sound plays only on the change from outside to inside, not on each move within.
        if (inside && !m_hover) {
            m_hover = true;
            Play(0);
        } else if (!inside) {
            m_hover = false;
        }
    }
    Refresh();
    // Presses stop here, as focus and capture are already dealt with; the other events go on to
    // default handling.
    event.Skip(type != wxEVT_LEFT_DOWN && type != wxEVT_LEFT_DCLICK);
}

void CHoverBitmapButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void CHoverBitmapButton::Render(wxDC& dc)
{
    const wxRect item(GetClientSize());
    // The parent's colour shows through wherever the bitmap is transparent or does not reach.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const bool disabled = !IsEnabled();
    const bool have[4] = {m_bitmaps[0].IsOk(), m_bitmaps[1].IsOk(), m_bitmaps[2].IsOk(), m_bitmaps[3].IsOk()};
    if (have[0]) {
        // The choice covers slots without a bitmap, and may ask for a shift of one pixel or a
        // greyed copy instead of a picture of its own.
        const HoverBitmapChoice choice = ChooseHoverBitmap(m_pressed, m_hover, disabled, have);
        const wxBitmap& b = m_bitmaps[choice.index];
        const int offset = choice.offset ? 1 : 0;
        dc.DrawBitmap(choice.embossed ? b.ConvertToDisabled() : b, offset, offset, true);
    }
    Rect caption{0, 0, item.width, item.height};
    if (m_pressed)
        caption.Offset(1, 1);
    if (m_drawCaption && !GetLabel().empty()) {
        // The font must be set before wrapping, since the lines are measured through this device
        // context.
        dc.SetFont(m_font);
        const std::vector<std::string> lines =
            WrapHoverCaption(GetLabel().utf8_string(), caption.Width(),
                             [&dc](std::string_view line) { return dc.GetTextExtent(wxString::FromUTF8(line.data(), line.size())).x; });
        // One line takes its own width; wrapped lines take the caption's (or their widest, when a word is
        // wider) and stand centred in it.
        const int lineHeight = dc.GetCharHeight();
        int textWidth = 0;
        std::vector<int> widths;
        for (const std::string& line : lines) {
            widths.push_back(dc.GetTextExtent(wxString::FromUTF8(line)).x);
            textWidth = std::max(textWidth, widths.back());
        }
        if (lines.size() > 1)
            textWidth = std::max(textWidth, caption.Width());
        const Rect at = PlaceHoverCaption(caption, textWidth, lineHeight * static_cast<int>(lines.size()), m_align);
        const auto draw = [&](int dx, int dy) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                dc.DrawText(wxString::FromUTF8(lines[i]), at.left + dx + (textWidth - widths[i]) / 2,
                            at.top + dy + lineHeight * static_cast<int>(i));
        };
        // The embossed look is a light copy one pixel right and down with a dark one over it. Each
        // branch leaves its main colour set for the shared draw at the end. The shadow appears
        // only when the caption is neither embossed nor pressed.
        if (disabled && m_emboss) {
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
            draw(1, 1);
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
        } else if (m_pressed) {
            dc.SetTextForeground(m_colours[1]);
        } else {
            if (m_shadow) {
                dc.SetTextForeground(m_shadowColour);
                draw(m_shadowDx, m_shadowDy);
            }
            dc.SetTextForeground(m_hover ? m_colours[2] : m_colours[0]);
        }
        draw(0, 0);
    }
    if (m_drawFocus && HasFocus()) {
        // With margins of 3, a button of 80 by 24 gets a rectangle of 74 by 18 at 3, 3, or at 4, 4
        // while pressed, moving with the caption.
        wxRect focus = item.Deflate(m_focusX, m_focusY);
        if (m_pressed)
            focus.Offset(1, 1);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(focus);
    }
}

}  // namespace corv::controls
