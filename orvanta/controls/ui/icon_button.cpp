/*
 * An owner-drawn button whose input handlers change a few flags and ask for a repaint, while the
 * model turns those flags into colours, image choice and positions. Mouse and space bar both go
 * through NotePress, which remembers the caption the user aimed at, and end in Click, which
 * toggles the check, opens the menu or launches the address and then sends the button event.
 * Render paints background, border, image, caption and focus frame in that order, since the
 * earlier steps adjust the rectangles the later ones use. The caption recorded by OnPaint flows
 * back into NotePress at the next press.
 */
#include "orvanta/controls/ui/icon_button.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/sound.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>

namespace corv::controls {

wxColour ToWx(const Rgb& c) { return wxColour(c.r, c.g, c.b); }
Rgb FromWx(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }

SystemColours DesktopColours()
{
    SystemColours s;
    s.face = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    s.text = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    s.shadow = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    s.highlight = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    s.light3d = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT));
    s.darkShadow3d = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW));
    return s;
}

namespace {

// A grey or dimmed copy of a picture; pixels of the transparent colour stay as they are, so the copy keeps
// the picture's shape. Made from the picture before its mask is applied.
wxBitmap SecondImage(const wxBitmap& active, const wxColour& transparent, int marker)
{
    wxImage image = active.ConvertToImage();
    const bool keyed = transparent.IsOk();
    // wxImage keeps its pixels as packed RGB triples without row padding, so one pointer can walk
    // the whole picture. The step of 3 sits in the loop header so that a skipped pixel advances it
    // too.
    unsigned char* p = image.GetData();
    const long n = static_cast<long>(image.GetWidth()) * image.GetHeight();
    for (long i = 0; i < n; ++i, p += 3) {
        if (keyed && p[0] == transparent.Red() && p[1] == transparent.Green() && p[2] == transparent.Blue())
            continue;
        const Rgb c{p[0], p[1], p[2]};
        const Rgb out = marker == IMG_GREY_COPY ? GreyOf(c) : DimColor(c, 0.25);
        p[0] = out.r;
        p[1] = out.g;
        p[2] = out.b;
    }
    return wxBitmap(image);
}

wxBitmap Masked(const wxBitmap& bitmap, const wxColour& transparent)
{
    // wxBitmap objects share their data when assigned, so the mask goes on a separate copy and the
    // caller's picture stays unmasked. SetMask takes ownership of the new wxMask.
    wxBitmap copy = bitmap.GetSubBitmap(wxRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight()));
    if (transparent.IsOk())
        copy.SetMask(new wxMask(copy, transparent));
    return copy;
}

}  // namespace

CIconButton::CIconButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, bool checkMode, bool defaultLook)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS), m_model(DesktopColours())
{
    // The label must be in place before the size is worked out below, because DoGetBestClientSize
    // measures it. No image is set yet, so that size covers the caption alone.
    SetLabel(label);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_model.m_bCheckMode = checkMode;
    m_model.m_bDefaultLook = defaultLook;
    // A size left open in either direction (wxDefaultSize, or (-1, 26)) takes the caption's size there.
    if (size.x < 0 || size.y < 0) {
        // With a size of (-1, 26) and a best size of 70 by 23, the button becomes 70 by 26.
        const wxSize best = DoGetBestClientSize();
        SetInitialSize(wxSize(size.x < 0 ? best.x : size.x, size.y < 0 ? best.y : size.y));
    }
    Bind(wxEVT_PAINT, &CIconButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &CIconButton::OnEnter, this);
    // Motion shares the enter handler, so hover can begin late, for example once a button held at
    // entry is released, and can end when a captured pointer moves off the button.
    Bind(wxEVT_MOTION, &CIconButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CIconButton::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CIconButton::OnLeftDown, this);
    // A double click acts as a second press, so it gives a second click.
    Bind(wxEVT_LEFT_DCLICK, &CIconButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CIconButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CIconButton::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CIconButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CIconButton::OnKeyUp, this);
    Bind(wxEVT_SET_FOCUS, &CIconButton::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CIconButton::OnFocus, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
        // The captured pixels still show the parent in its old colours. Until CaptureBackground is
        // called again, Render fills a transparent button with the parent's background colour.
        m_background = wxNullBitmap;
        m_model.SetSystemColours(DesktopColours());
        ResetColors(true);
        e.Skip();
    });
}

CIconButton::~CIconButton()
{
    // wxWidgets requires a window to give up the mouse capture before it is destroyed, which
    // matters if the button goes away in the middle of a press.
    if (HasCapture())
        ReleaseMouse();
}

wxSize CIconButton::DoGetBestClientSize() const
{
    wxClientDC dc(const_cast<CIconButton*>(this));
    dc.SetFont(GetFont());
    const wxSize text = dc.GetMultiLineTextExtent(GetLabel());
    // A caption of 60 by 13 gives 76 by 23. With a 32 by 32 image and margins of 4 the width grows
    // to 76 + 32 + 4 = 112, and the height becomes the larger of 23 and 32 + 8, so 40. The result
    // never falls below 24 by 20.
    int w = text.x + 16, h = text.y + 10;
    if (m_images[0].bitmap.IsOk()) {
        w += m_images[0].bitmap.GetWidth() + m_model.m_marginX;
        h = std::max(h, m_images[0].bitmap.GetHeight() + 2 * m_model.m_marginY);
    }
    return wxSize(std::max(w, 24), std::max(h, 20));
}

void CIconButton::Repaint(bool repaint)
{
    if (repaint)
        Refresh();
}

void CIconButton::ReleaseImages()
{
    m_images[0].bitmap = wxNullBitmap;
    m_images[1].bitmap = wxNullBitmap;
}

int CIconButton::SetBitmaps(const wxBitmap& active, const wxColour& transparent, const wxBitmap& normal,
                            const wxColour& normalTransparent)
{
    ReleaseImages();
    // Without a valid active picture the button ends up with no images at all, and a normal
    // picture passed along is ignored.
    if (!active.IsOk()) {
        Repaint(true);
        return IBR_OK;
    }
    m_images[0].bitmap = Masked(active, transparent);
    if (normal.IsOk())
        m_images[1].bitmap = Masked(normal, normalTransparent);
    Repaint(true);
    return IBR_OK;
}

int CIconButton::SetBitmaps(const wxBitmap& active, const wxColour& transparent, int marker)
{
    if (marker != IMG_GREY_COPY && marker != IMG_DIM_COPY)
        return SetBitmaps(active, transparent);
    if (!active.IsOk())
        return SetBitmaps(active, transparent);
    // The same transparent colour can mask the copy because SecondImage leaves pixels of that
    // colour unchanged.
    return SetBitmaps(active, transparent, SecondImage(active, transparent, marker), transparent);
}

int CIconButton::SetIcons(const wxBitmap& active, int marker)
{
    // Icons carry their own transparency (alpha); the copies keep it.
    if (!active.IsOk() || (marker != IMG_GREY_COPY && marker != IMG_DIM_COPY))
        return SetBitmaps(active, wxNullColour);
    wxImage image = active.ConvertToImage();
    // Copy duplicates the pixels, where plain assignment would share them with the source image.
    // Alpha lives in a separate array, so rewriting the RGB bytes below leaves it intact.
    wxImage copy = image.Copy();
    unsigned char* p = copy.GetData();
    const long n = static_cast<long>(copy.GetWidth()) * copy.GetHeight();
    for (long i = 0; i < n; ++i, p += 3) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 0)
            continue;  // black stays black
        const Rgb out = marker == IMG_GREY_COPY ? GreyOf({p[0], p[1], p[2]}) : DimColor({p[0], p[1], p[2]}, 0.25);
        p[0] = out.r;
        p[1] = out.g;
        p[2] = out.b;
    }
    return SetBitmaps(active, wxNullColour, wxBitmap(copy), wxNullColour);
}

int CIconButton::SetFlat(bool flat, bool repaint)
{
    m_model.m_bFlat = flat;
    Repaint(repaint);
    return IBR_OK;
}

int CIconButton::SetAlign(int align, bool repaint)
{
    // The model's return code goes back to the caller, and a repaint follows only on IBR_OK.
    // SetPushedLook, SetColor and ShiftColor work the same way.
    const int r = m_model.SetAlign(align);
    if (r == IBR_OK)
        Repaint(repaint);
    return r;
}

int CIconButton::SetPushedLook(int look, bool repaint)
{
    const int r = m_model.SetPushedLook(look);
    if (r == IBR_OK)
        Repaint(repaint);
    return r;
}

int CIconButton::SetCheck(int check, bool repaint)
{
    // Outside check mode the call changes nothing and still returns IBR_OK. Setting the check from
    // code sends no button event; that comes from Click.
    if (m_model.m_bCheckMode) {
        m_model.m_bChecked = check != 0;
        Repaint(repaint);
    }
    return IBR_OK;
}

int CIconButton::ResetColors(bool repaint)
{
    m_model.ResetColors();
    Repaint(repaint);
    return IBR_OK;
}

int CIconButton::SetTextColor(const wxColour& colour, bool repaint)
{
    m_model.SetTextColor(FromWx(colour));
    Repaint(repaint);
    return IBR_OK;
}

int CIconButton::SetColor(int index, const wxColour& colour, bool repaint)
{
    const int r = m_model.SetColor(index, FromWx(colour));
    if (r == IBR_OK)
        Repaint(repaint);
    return r;
}

int CIconButton::GetColor(int index, wxColour* colour) const
{
    Rgb c;
    const int r = m_model.GetColor(index, &c);
    // The caller's colour is written only on success, so after another return code it still holds
    // its old value.
    if (r == IBR_OK)
        *colour = ToWx(c);
    return r;
}

int CIconButton::ShiftColor(int index, int shade, bool repaint)
{
    const int r = m_model.ShiftColor(index, shade);
    if (r == IBR_OK)
        Repaint(repaint);
    return r;
}

int CIconButton::SetHoverTracking(bool always)
{
    // When false, OnEnter starts hover only while the button's top-level window is active.
    m_trackAlways = always;
    return IBR_OK;
}

int CIconButton::SetButtonCursor(const wxCursor& cursor, bool repaint)
{
    m_cursor = cursor;
    SetCursor(cursor.IsOk() ? cursor : wxNullCursor);
    Repaint(repaint);
    return IBR_OK;
}

int CIconButton::SetDrawBorder(bool draw, bool repaint)
{
    m_model.m_bDrawBorder = draw;
    Repaint(repaint);
    return IBR_OK;
}

int CIconButton::SetDrawFlatFocus(bool draw, bool repaint)
{
    m_model.m_bDrawFlatFocus = draw;
    Repaint(repaint);
    return IBR_OK;
}

void CIconButton::SetTooltipText(const wxString& text, bool activate)
{
    // Empty text keeps the present tooltip rather than removing it; EnableTooltip(false) takes it
    // off and keeps the text for a later EnableTooltip(true).
    if (text.empty())
        return;
    m_tooltip = text;
    EnableTooltip(activate);
}

void CIconButton::EnableTooltip(bool enable)
{
    if (m_tooltip.empty())
        return;
    if (enable)
        SetToolTip(m_tooltip);
    else
        UnsetToolTip();
}

int CIconButton::EnableTransparent(bool repaint)
{
    m_transparent = true;
    m_background = wxNullBitmap;
    Repaint(repaint);
    return IBR_OK;
}

int CIconButton::CaptureBackground(const wxBitmap& parentBackground)
{
    if (!m_transparent || !parentBackground.IsOk())
        return IBR_BADPARAM;
    const wxRect place(GetPosition(), GetClientSize());
    const wxRect inside = place.Intersect(wxRect(0, 0, parentBackground.GetWidth(), parentBackground.GetHeight()));
    m_background = wxNullBitmap;
    // The button must lie wholly inside the picture. At x = 190 and 30 wide, in a picture 200
    // wide, the intersection is just 10 wide, so no background is kept, though the call still
    // returns IBR_OK. The pixels belong to the present position and size, so a move or resize
    // calls for a new capture.
    if (inside == place && !place.IsEmpty())
        m_background = parentBackground.GetSubBitmap(place);
    return IBR_OK;
}

int CIconButton::SetURL(const std::string& url)
{
    // At most the first 259 bytes are kept. The scheme is not checked here but in Click, so any
    // string can be stored.
    m_url = url.substr(0, 259);
    return IBR_OK;
}

int CIconButton::SetMenu(const MenuItem& menu, wxEvtHandler* owner, const CToolBarImageList* images,
                         std::vector<int> imageCommands, bool repaint)
{
    // The tracker was opened on the object m_menu owns, so it is closed before that object is
    // destroyed.
    m_tracker->Close(MenuCloseReason::Cancelled);
    m_menu.reset();
    // Only the front item is considered, and m_menu holds a copy of it. If it is not a popup,
    // m_menu stays null and Click moves on to the address. The owner and image list are kept as
    // plain pointers, so they must outlive their use here.
    if (!menu.items.empty() && menu.items.front().popup)
        m_menu = std::make_unique<MenuItem>(menu.items.front());
    m_menuOwner = m_menu ? owner : nullptr;
    m_menuImages = m_menu ? images : nullptr;
    m_menuImageCommands = std::move(imageCommands);
    m_menuShown = false;
    Repaint(repaint);
    return IBR_OK;
}

int CIconButton::SetMenuNotify(wxEvtHandler* window, wxEventType message, long value)
{
    m_notifyWindow = window;
    m_notifyMessage = message;
    m_notifyValue = value;
    return IBR_OK;
}

int CIconButton::FitToImage()
{
    if (!m_images[0].bitmap.IsOk())
        return 0;
    // The margins stay at zero after the call. Success is reported as 1 and a missing image as 0,
    // not through the IBR codes.
    m_model.m_marginX = m_model.m_marginY = 0;
    SetSize(m_images[0].bitmap.GetSize());
    return 1;
}

int CIconButton::SetSound(const std::string& fileName, bool clickSlot, bool async)
{
    // A slot holds either a file name or wave bytes: each overload clears the other source,
    // because PlaySlot prefers the bytes whenever there are any. The started count carries on
    // across changes.
    Sound& slot = m_sounds[clickSlot ? 1 : 0];
    slot.file = fileName.substr(0, 259);
    slot.wave.clear();
    slot.async = async;
    return IBR_OK;
}

int CIconButton::SetSound(std::vector<unsigned char> wave, bool clickSlot, bool async)
{
    Sound& slot = m_sounds[clickSlot ? 1 : 0];
    slot.file.clear();
    slot.wave = std::move(wave);
    slot.async = async;
    return IBR_OK;
}

void CIconButton::PlaySlot(int slot)
{
    Sound& s = m_sounds[slot];
    if (s.file.empty() && s.wave.empty())
        return;
    ++s.started;
    // Without a sound device the toolkit plays nothing and reports nothing; the button goes on as before.
    wxSound sound;
    const bool loaded =
        s.wave.empty() ? sound.Create(wxString::FromUTF8(s.file)) : sound.Create(s.wave.size(), s.wave.data());
    if (loaded && sound.IsOk())
        sound.Play(s.async ? wxSOUND_ASYNC : wxSOUND_SYNC);
}

std::uint32_t CIconButton::GetPressDuration() const
{
    // A default time point means the left button has not been pressed yet. A press at 1000 ms
    // released at 1250 ms gives 250; presses of the space bar set neither time.
    if (m_pressTime == std::chrono::steady_clock::time_point{})
        return 0;
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_releaseTime - m_pressTime).count());
}

bool CIconButton::Enable(bool enable)
{
    // Hover, capture and press are ended here because a disabled window no longer gets the mouse
    // events that would end them. With m_selected cleared, a late release cannot count as a click.
    if (!enable) {
        if (HasFocus())
            Navigate();  // the focus moves on to the next control
        EndHover();
        if (HasCapture())
            ReleaseMouse();
        m_selected = false;
    }
    const bool changed = wxControl::Enable(enable);
    Refresh();
    return changed;
}

ButtonLook CIconButton::CurrentLook() const
{
    // Worked out from the flags at every call and never stored, so a state change needs only the
    // flag and a Refresh.
    return m_model.LookOf(m_selected, m_hover, HasFocus(), !IsEnabled(), m_menuShown);
}

void CIconButton::EndHover()
{
    if (m_model.m_bFlat && m_hover) {
        m_hover = false;
        Refresh();
    }
}

void CIconButton::OnEnter(wxMouseEvent& event)
{
    event.Skip();
    // While the left button is held from elsewhere nothing changes; a 3-D button does not track hover.
    if ((event.LeftIsDown() && !m_hover) || !m_model.m_bFlat || !IsEnabled())
        return;
    if (!m_trackAlways) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
        if (top && !top->IsActive())
            return;
    }
    // While the mouse is captured, motion also arrives from outside the button, so the position
    // has to be checked and hover ended here.
    if (!GetClientRect().Contains(event.GetPosition())) {
        EndHover();
        return;
    }
    // Motion events keep coming while the pointer is over the button; stopping here makes the
    // hover sound play once per entry instead of at each move.
    if (m_hover)
        return;
    m_hover = true;
    Refresh();
    PlaySlot(0);
}

void CIconButton::OnLeave(wxMouseEvent& event)
{
    event.Skip();
    EndHover();
}

void CIconButton::OnLeftDown(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    m_pressTime = std::chrono::steady_clock::now();
    // Noted before SetFocus, so the caption is recorded before any focus handler can run.
    NotePress(&event);
    SetFocus();
    m_selected = true;
    if (!HasCapture())
        CaptureMouse();
    Refresh();
    event.Skip(false);
}

void CIconButton::OnLeftUp(wxMouseEvent& event)
{
    // Taken before Click, so a handler of the button event can already ask for GetPressDuration.
    m_releaseTime = std::chrono::steady_clock::now();
    const bool wasSelected = m_selected;
    m_selected = false;
    // The capture is given back before Click, which may open a menu or run handlers that need the
    // mouse themselves. A release outside the button drops the press without a click.
    if (HasCapture())
        ReleaseMouse();
    Refresh();
    if (wasSelected && GetClientRect().Contains(event.GetPosition()))
        Click();
}

void CIconButton::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The system has already taken the capture away, so there is nothing to release, and the press
    // ends without a click.
    m_selected = false;
    Refresh();
}

void CIconButton::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE && IsEnabled()) {
        if (!m_selected)  // a held key repeats
            NotePress(nullptr);
        m_selected = true;
        Refresh();
        return;
    }
    event.Skip();
}

void CIconButton::OnKeyUp(wxKeyEvent& event)
{
    // The click comes on release, and only if the press was taken here; a space pressed in another
    // control and released in this one is passed on.
    if (event.GetKeyCode() == WXK_SPACE && m_selected) {
        m_selected = false;
        Refresh();
        Click();
        return;
    }
    event.Skip();
}

void CIconButton::OnFocus(wxFocusEvent& event)
{
    if (event.GetEventType() == wxEVT_KILL_FOCUS)
        EndHover();
    // Both gaining and losing the focus change the look, as CurrentLook asks HasFocus.
    Refresh();
    event.Skip();
}

void CIconButton::NotePress(const wxMouseEvent* event)
{
    // The caption last drawn is what the user saw when pressing, even where the press is handled after a
    // change of the caption (the window was busy): the change is drawn only after the input waiting before it.
    // A double click is one gesture aimed at one caption: its second press keeps what the first one saw,
    // though the caption may have changed and been drawn between the two.
    bool second = false;
    if (event) {
        const long stamp = event->GetTimestamp();
        const long limit = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, this);
        // With a limit of 500 ms, presses stamped 10000 and 10300 are one gesture. The stamp moves
        // on with each press, so a third at 10600 is measured from 10300 and still keeps the first
        // caption. A negative difference counts as a new gesture, and a key press resets the stamp
        // to 0 so that the next mouse press starts afresh.
        second = event->GetEventType() == wxEVT_LEFT_DCLICK ||
                 (m_lastPressStamp != 0 && stamp - m_lastPressStamp >= 0 && stamp - m_lastPressStamp <= limit);
        m_lastPressStamp = stamp;
    } else {
        m_lastPressStamp = 0;
    }
    // Before the first paint there is no shown caption, so the current label stands in for it.
    if (!second || m_pressedLabel.empty())
        m_pressedLabel = m_shownLabel.empty() ? GetLabel() : m_shownLabel;
}

void CIconButton::Click()
{
    PlaySlot(1);
    // The first matching action wins: check mode, then the menu, then the address. The button
    // event below follows in each case, and since the check is toggled first, the event carries
    // the new state.
    if (m_model.m_bCheckMode) {
        m_model.m_bChecked = !m_model.m_bChecked;
        Refresh();
    } else if (m_menu) {
        m_menuShown = true;
        Refresh();
        // The window told of the menu adjusts its items before they are shown.
        if (m_notifyWindow) {
            // ProcessEvent runs the handler before it returns, so changes made through the submenu
            // pointer are in place when the menu opens.
            CMenuNotifyEvent notice(m_notifyMessage, m_menu.get(), m_notifyValue);
            notice.SetEventObject(this);
            m_notifyWindow->ProcessEvent(notice);
        }
        PopupMenuStyle style;
        style.images = m_menuImages;
        style.imageCommands = m_menuImageCommands;
        style.rightButton = true;  // either button chooses an item
        CMenuTracker::Hooks hooks;
        hooks.closed = [this](MenuCloseReason reason, int command) {
            m_menuShown = false;
            Refresh();
            // Command 0 is treated as no choice. Posting queues the event, so the owner handles it
            // after this hook has returned.
            if (reason == MenuCloseReason::Chosen && command != 0 && m_menuOwner) {
                wxCommandEvent chosen(wxEVT_MENU, command);
                wxPostEvent(m_menuOwner, chosen);
            }
        };
        // Below the button, from its left edge.
        const wxRect exclude(ClientToScreen(wxPoint(0, 0)), GetSize());
        m_tracker->Open(*m_menu, this, exclude, style, false, std::move(hooks));
    } else if (m_url.starts_with("http://") || m_url.starts_with("https://")) {
        wxLaunchDefaultBrowser(wxString::FromUTF8(m_url));
    }
    wxCommandEvent clicked(wxEVT_BUTTON, GetId());
    clicked.SetEventObject(this);
    clicked.SetInt(GetCheck());
    clicked.SetString(m_pressedLabel.empty() ? GetLabel() : m_pressedLabel);
    ProcessWindowEvent(clicked);
}

void CIconButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
    // Recorded here and not in Render, so drawing into another DC does not count as having shown
    // the caption to the user.
    m_shownLabel = GetLabel();
}

void CIconButton::Render(wxDC& dc)
{
    const ButtonLook look = CurrentLook();
    const wxRect item(GetClientSize());
    // PaintBackground may shrink this rectangle, and PaintBorder then draws inside what is left.
    // Image, caption and focus frame keep using the full item.
    wxRect work = item;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (m_transparent) {
        if (m_background.IsOk())
            dc.DrawBitmap(m_background, 0, 0);
        else {
            dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
            dc.Clear();
        }
    } else {
        PaintBackground(dc, work, look);
    }
    PaintBorder(dc, work, look);

    const wxString caption = GetLabel();
    // Rect's right and bottom lie one past the last pixel, while wxRect's GetRight is the last
    // pixel itself: a width of 100 from x = 0 gives 99, hence the + 1. PaintImage gets this
    // rectangle by pointer and may change it, so it runs before PaintCaption.
    Rect captionRect{item.x, item.y, item.GetRight() + 1, item.GetBottom() + 1};
    if (m_images[0].bitmap.IsOk())
        PaintImage(dc, !caption.empty(), item, &captionRect, look);
    if (!caption.empty())
        PaintCaption(dc, caption, captionRect, look);
    if (look.focused && (!m_model.m_bFlat || m_model.m_bDrawFlatFocus)) {
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(item).Deflate(3));
    }
}

void CIconButton::PaintBackground(wxDC& dc, wxRect& rect, const ButtonLook& look)
{
    if (!m_model.m_bFlat && (look.focused || m_model.m_bDefaultLook)) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
        // Leaves the black frame visible: a button of 100 by 30 goes on with 98 by 28 at (1, 1)
        // for the fill and the border.
        rect.Deflate(1);
    }
    const wxColour back = ToWx(m_model.BackColour(look));
    dc.SetPen(wxPen(back));
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(rect);
}

void CIconButton::PaintBorder(wxDC& dc, const wxRect& rect, const ButtonLook& look)
{
    const SystemColours& s = m_model.System();
    // DrawLine leaves out its end point, so a line drawn to r, one past the edge, finishes on the
    // last pixel r - 1.
    const int l = rect.x, t = rect.y, r = rect.GetRight() + 1, b = rect.GetBottom() + 1;
    auto frame3d = [&](const Rgb& topLeft, const Rgb& bottomRight) {
        dc.SetPen(wxPen(ToWx(topLeft)));
        dc.DrawLine(l, b - 1, l, t);
        dc.DrawLine(l, t, r - 1, t);
        dc.SetPen(wxPen(ToWx(bottomRight)));
        dc.DrawLine(r - 1, t, r - 1, b - 1);
        dc.DrawLine(l, b - 1, r, b - 1);
    };
    auto polyline = [&](const Rgb& c, wxPoint a, wxPoint m, wxPoint e) {
        dc.SetPen(wxPen(ToWx(c)));
        dc.DrawLine(a, m);
        dc.DrawLine(m, e);
    };
    if (look.pressed) {
        if (m_model.m_bFlat) {
            if (m_model.m_bDrawBorder)
                frame3d(s.shadow, s.highlight);
        } else {
            dc.SetPen(wxPen(ToWx(s.shadow)));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(rect);
        }
    } else if (m_model.m_bFlat) {
        if (look.hover && m_model.m_bDrawBorder)
            frame3d(s.highlight, s.shadow);
    } else {
        // Two nested bevels, each one pixel wide. The dark lines come last because they share
        // corner pixels with the light ones, such as (l, b - 1), and should win there.
        polyline(s.highlight, {l, b - 1}, {l, t}, {r, t});
        polyline(s.light3d, {l + 1, b - 1}, {l + 1, t + 1}, {r, t + 1});
        polyline(s.darkShadow3d, {l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1});
        polyline(s.shadow, {l + 1, b - 2}, {r - 2, b - 2}, {r - 2, t});
    }
}

void CIconButton::PaintImage(wxDC& dc, bool hasCaption, const wxRect& item, Rect* caption, const ButtonLook& look)
{
    const int index = m_model.ImageIndex(look, m_images[1].bitmap.IsOk());
    const wxBitmap& bitmap = m_images[index].bitmap;
    const Rect itemRect{item.x, item.y, item.GetRight() + 1, item.GetBottom() + 1};
    const Rect place = m_model.PlaceImage(hasCaption, itemRect, caption, look.pressed, bitmap.GetWidth(),
                                          bitmap.GetHeight());
    if (look.disabled)
        dc.DrawBitmap(bitmap.ConvertToDisabled(), place.left, place.top, true);
    else
        dc.DrawBitmap(bitmap, place.left, place.top, true);
}

void CIconButton::PaintCaption(wxDC& dc, const wxString& caption, const Rect& captionRect, const ButtonLook& look)
{
    Rect box = captionRect;
    // The caption moves with the press except in check mode, where it stays in place.
    if (look.pressed && !m_model.m_bCheckMode)
        box.Offset(m_model.PressedOffsetX(), m_model.PressedOffsetY());
    dc.SetFont(GetFont());
    const wxSize text = dc.GetMultiLineTextExtent(caption);
    const Rect at = m_model.PlaceCaption(box, text.x, text.y);
    if (look.disabled) {
        // Disabled text looks engraved: a highlight copy one pixel down and right, then the shadow
        // copy over it. In the opposite order the highlight would cover the shadow text.
        dc.SetTextForeground(ToWx(m_model.System().highlight));
        dc.DrawText(caption, at.left + 1, at.top + 1);
        dc.SetTextForeground(ToWx(m_model.System().shadow));
    } else {
        dc.SetTextForeground(ToWx(m_model.TextColour(look)));
    }
    dc.DrawText(caption, at.left, at.top);
}

}  // namespace corv::controls
