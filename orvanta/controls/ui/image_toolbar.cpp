/*
 * Draws a row of command buttons over a band background and turns mouse clicks into queued menu
 * events for a target. Loading fills the button list and the image list; painting, hit testing and
 * the best size all derive their geometry from that one list. Mouse handlers only move the hot and
 * pressed indexes, and Render works out each look from these and the button's flags. On idle the
 * flags are refreshed from the target's update handlers, unless the flat variant, which keeps its
 * own states and paints framed faces, has switched that off.
 */
#include "orvanta/controls/ui/image_toolbar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "orvanta/controls/ui/band_background.h"
#include "orvanta/controls/ui/popup_menu.h"

namespace corv::controls {

bool CImageToolBar::CreateBar(wxWindow* parent, wxWindowID id)
{
    // The frame's bar numbers (0xE800) lie above what the toolkit takes as window ids.
    if (!Create(parent, id > 0 && id < 32767 ? id : wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE))
        return false;
    // The buffered paint DC used in OnPaint needs this style: the whole client area is painted
    // there, with no separate erasing before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Creation sets the target anew, so a different one has to be given with SetCommandTarget
    // after this call.
    m_target = wxGetTopLevelParent(parent);
    Bind(wxEVT_PAINT, &CImageToolBar::OnPaint, this);
    Bind(wxEVT_MOTION, &CImageToolBar::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CImageToolBar::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CImageToolBar::OnLeftDown, this);
    // The second press of a quick double click arrives as a double click event; handled as a
    // press, it makes fast clicking send one command per click.
    Bind(wxEVT_LEFT_DCLICK, &CImageToolBar::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CImageToolBar::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CImageToolBar::OnCaptureLost, this);
    // The event is skipped so that other idle handlers still run.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        UpdateButtonStates();
        event.Skip();
    });
    return true;
}

// Rebuilds the buttons, then sizes the bar, then fills the image list. A false from adding the
// strip still leaves the new buttons in place, without their images.
bool CImageToolBar::LoadTrueColorToolBar(const ToolbarResource& toolbar, const wxImage& strip, int trueColour,
                                         const std::function<std::string(int)>& commandString)
{
    if (toolbar.imageWidth < 1 || toolbar.imageHeight < 1 || toolbar.commands.size() > 256)
        return false;
    m_buttons.clear();
    bool anyText = false;
    int image = 0;
    for (int command : toolbar.commands) {
        Button button;
        button.command = command;
        button.separator = command == 0;
        if (command != 0) {
            // Separators use up no image: commands 10, 0, 11 get the images 0, none (-1) and 1.
            button.image = image++;
            const std::string text = commandString ? commandString(command) : std::string();
            // Part 0 is the prompt, which the bar does not use; parts 1 and 2 are the tool tip and
            // the button text. One button with text is enough to make ToolbarButtonSize allow for
            // text on the whole bar.
            button.tip = wxString::FromUTF8(CommandStringPart(text, 1));
            button.text = wxString::FromUTF8(CommandStringPart(text, 2));
            anyText = anyText || !button.text.empty();
        }
        m_buttons.push_back(button);
    }
    int w = 0, h = 0;
    ToolbarButtonSize(toolbar, anyText, &w, &h);
    m_buttonSize = wxSize(w, h);
    if (!m_imageList.Create(toolbar.imageWidth, toolbar.imageHeight, trueColour, static_cast<int>(m_buttons.size())))
        return false;
    const bool added = m_imageList.AddBitmap(strip);
    InvalidateBestSize();
    SetMinSize(GetBestSize());
    UpdateButtonStates();
    Refresh();
    return added;
}

void CImageToolBar::SetBandBackground(std::vector<Rgb> rows, int offset)
{
    m_band = std::move(rows);
    m_bandOffset = offset;
    Refresh();
}

// Runs on each idle event, so it repaints only when some state really differs; an unconditional
// refresh would keep the bar repainting.
void CImageToolBar::UpdateButtonStates()
{
    if (!m_target || m_ownStates)
        return;
    bool changed = false;
    for (Button& button : m_buttons) {
        if (button.separator)
            continue;
        const CommandState state = QueryCommandState(m_target, button.command, this);
        changed = changed || state.enabled != button.enabled || state.checked != button.checked;
        button.enabled = state.enabled;
        button.checked = state.checked;
    }
    if (changed)
        Refresh();
}

// Adds up the same widths as GetButtonRect, plus a margin of one pixel on each side. Three buttons
// of 24 by 22 and one separator give 3 * 24 + 8 + 2 = 82 by 24. The two methods must change
// together.
wxSize CImageToolBar::DoGetBestClientSize() const
{
    int width = 0;
    for (const Button& button : m_buttons)
        width += button.separator ? kSeparatorWidth : button.width > 0 ? button.width : m_buttonSize.x;
    return wxSize(width + 2, m_buttonSize.y + 2);
}

// Walks from the left because widths differ. With 24 pixel buttons the first starts at x 1, the
// second at 25, a separator after them at 49 and the next button at 57. An index outside the list
// gives an empty rectangle.
wxRect CImageToolBar::GetButtonRect(int index) const
{
    int x = 1;
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i) {
        const Button& button = m_buttons[static_cast<std::size_t>(i)];
        const int w = button.separator ? kSeparatorWidth : button.width > 0 ? button.width : m_buttonSize.x;
        if (i == index)
            return wxRect(x, 1, w, m_buttonSize.y);
        x += w;
    }
    return wxRect();
}

// Separators are passed over, so an index from here belongs to a real button; -1 means none.
int CImageToolBar::HitTest(wxPoint client) const
{
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i)
        if (!m_buttons[static_cast<std::size_t>(i)].separator && GetButtonRect(i).Contains(client))
            return i;
    return -1;
}

void CImageToolBar::Render(wxDC& dc)
{
    const wxSize size = GetClientSize();
    PaintBandRows(dc, size, m_band, m_bandOffset, GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour());
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    dc.SetFont(GetFont());
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i) {
        const Button& button = m_buttons[static_cast<std::size_t>(i)];
        const wxRect r = GetButtonRect(i);
        if (button.separator) {
            // The groove is a shadow line with a light line to its right, in the middle of the
            // gap: a separator at x 49, 8 wide, has them at 52 and 53.
            const int x = r.x + r.width / 2 - 1;
            dc.SetPen(wxPen(shadow));
            dc.DrawLine(x, r.y + 2, x, r.GetBottom() - 1);
            dc.SetPen(wxPen(light));
            dc.DrawLine(x + 1, r.y + 2, x + 1, r.GetBottom() - 1);
            continue;
        }
        const bool hot = button.enabled && i == m_hot;
        // A mouse press counts only while the pointer is over the button, so dragging off lifts it
        // again and dragging back sinks it. A press held by the program does not depend on the
        // pointer.
        const bool pressed = button.pressed || (i == m_pressed && hot);
        const bool sunken = button.enabled && (pressed || button.checked);
        if (hot || sunken)
            PaintButtonFace(dc, r, hot, pressed, button.checked);
        const int state = !button.enabled ? CToolBarImageList::STATE_DISABLED
                                          : (hot && m_hotImages ? CToolBarImageList::STATE_HOT
                                                                : CToolBarImageList::STATE_NORMAL);
        const wxBitmap image = m_imageList.Image(state, button.image);
        // Image and text of a sunken button move one pixel right and down together.
        const int shift = sunken ? 1 : 0;
        if (m_textBesideImage) {
            int x = r.x + 4 + shift;
            if (image.IsOk()) {
                dc.DrawBitmap(image, x, r.y + (r.height - image.GetHeight()) / 2 + shift, true);
                x += image.GetWidth() + 3;
            }
            dc.SetTextForeground(button.enabled ? GetForegroundColour() : shadow);
            const ShownLabel label = StripAccessMarks(button.text.utf8_string());
            dc.DrawLabel(wxString::FromUTF8(label.text), wxRect(x, r.y + shift, r.GetRight() - x, r.height),
                         wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL, label.underline);
            continue;
        }
        if (image.IsOk())
            dc.DrawBitmap(image, r.x + (r.width - image.GetWidth()) / 2 + shift, r.y + 3 + shift, true);
        if (!button.text.empty()) {
            dc.SetTextForeground(button.enabled ? GetForegroundColour() : shadow);
            const wxSize extent = dc.GetTextExtent(button.text);
            dc.DrawText(button.text, r.x + (r.width - extent.x) / 2 + shift, r.GetBottom() - extent.y - 2 + shift);
        }
    }
}

// Light edges at the top and left make the button look raised; swapped colours make it look
// sunken.
void CImageToolBar::PaintButtonFace(wxDC& dc, const wxRect& r, bool hot, bool pressed, bool checked)
{
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const bool sunken = pressed || checked;
    (void)hot;
    dc.SetPen(wxPen(sunken ? shadow : light));
    dc.DrawLine(r.x, r.GetBottom(), r.x, r.y);
    dc.DrawLine(r.x, r.y, r.GetRight(), r.y);
    dc.SetPen(wxPen(sunken ? light : shadow));
    dc.DrawLine(r.GetRight(), r.y, r.GetRight(), r.GetBottom());
    // DrawLine leaves out its end point, so the line runs to r.x - 1 in order to cover the bottom
    // left corner. The other three corners are each drawn by the line that starts there.
    dc.DrawLine(r.GetRight(), r.GetBottom(), r.x - 1, r.GetBottom());
}

// Checks everything it can before touching the present buttons, so a refused call leaves the bar
// as it was.
bool CFlatToolBarCtrl::LoadToolBar(const ToolbarResource& toolbar, const wxImage& strip)
{
    if (!GetHandle() || !strip.IsOk() || toolbar.imageWidth < 1 || toolbar.imageHeight < 1 ||
        toolbar.commands.size() > 256)
        return false;
    // Without this the idle update would overwrite the enabled flags set below with the answers of
    // the update handlers.
    m_ownStates = true;
    m_hotImages = false;
    m_buttons.clear();
    int image = 0;
    for (int command : toolbar.commands) {
        Button button;
        button.command = command;
        button.separator = command == 0;
        button.enabled = true;
        if (!button.separator)
            button.image = image++;
        m_buttons.push_back(button);
    }
    int w = 0, h = 0;
    ToolbarButtonSize(toolbar, false, &w, &h);
    m_buttonSize = wxSize(w, h);
    const bool added = m_imageList.Create(toolbar.imageWidth, toolbar.imageHeight, 1,
                                          static_cast<int>(toolbar.commands.size())) &&
                       m_imageList.AddBitmap(strip);
    InvalidateBestSize();
    SetMinSize(GetBestSize());
    Refresh();
    return added;
}

void CFlatToolBarCtrl::PaintButtonFace(wxDC& dc, const wxRect& r, bool hot, bool pressed, bool checked)
{
    // A hot button takes the hot fill even when it is also checked or pressed.
    dc.SetPen(wxPen(m_crFrame));
    // Render passes a mouse press on only together with hot, so the pressed fill shows just for a
    // button the program holds down while the pointer is elsewhere.
    dc.SetBrush(wxBrush(hot ? m_crHotFill : checked ? m_crCheckedFill : m_crPressedFill));
    dc.DrawRectangle(r);
    (void)pressed;
}

void CImageToolBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

// The window has a single tool tip, so it is exchanged whenever the hot button changes. Staying on
// the same button returns early, which keeps the tip and avoids a repaint per mouse move.
void CImageToolBar::SetHot(int index)
{
    if (index == m_hot)
        return;
    m_hot = index;
    UnsetToolTip();
    if (index >= 0 && !m_buttons[static_cast<std::size_t>(index)].tip.empty())
        SetToolTip(m_buttons[static_cast<std::size_t>(index)].tip);
    Refresh();
}

void CImageToolBar::OnMotion(wxMouseEvent& event)
{
    SetHot(HitTest(event.GetPosition()));
    event.Skip();
}

void CImageToolBar::OnLeave(wxMouseEvent& event)
{
    // While the mouse is captured, motion events keep coming from outside the window and OnMotion
    // keeps the hot button right.
    if (!HasCapture())
        SetHot(-1);
    event.Skip();
}

void CImageToolBar::OnLeftDown(wxMouseEvent& event)
{
    const int index = HitTest(event.GetPosition());
    if (index >= 0 && m_buttons[static_cast<std::size_t>(index)].enabled) {
        m_pressed = index;
        SetHot(index);
        if (!HasCapture())
            CaptureMouse();
        Refresh();
    }
}

void CImageToolBar::OnLeftUp(wxMouseEvent& event)
{
    if (HasCapture())
        ReleaseMouse();
    // The pressed index is copied before it is cleared: the button has to be drawn up again even
    // when the release falls elsewhere and no command is sent.
    const int pressed = m_pressed;
    m_pressed = -1;
    Refresh();
    if (pressed < 0 || HitTest(event.GetPosition()) != pressed)
        return;
    const Button& button = m_buttons[static_cast<std::size_t>(pressed)];
    if (!button.enabled || !m_target)
        return;
    auto* command = new wxCommandEvent(wxEVT_MENU, button.command);
    command->SetEventObject(this);
    // The queue takes ownership of the event and delivers it later, after this handler has
    // returned, so the command may rebuild the bar.
    m_target->QueueEvent(command);
}

// The toolkit expects a window that captures the mouse to handle this loss. The press is given up
// without sending its command.
void CImageToolBar::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_pressed = -1;
    Refresh();
}

}  // namespace corv::controls
