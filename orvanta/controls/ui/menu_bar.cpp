/*
 * Runs a menu bar drawn by the program: it lays out one button per top item, opens their popups
 * through a shared tracker and reports selection, idling and closing to a target. Frame events,
 * mouse presses and keys on the focused bar all lead to TrackPopup, directly or through a posted
 * call. While a popup is open, the tracker's hooks call back here to switch between items. The
 * current item, the hot and pressed buttons and a few flags carry the state from one popup to the
 * next, and the focus is borrowed from a window and later returned.
 */
#include "orvanta/controls/ui/menu_bar.h"

#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/textentry.h>

#include "orvanta/controls/ui/band_background.h"

namespace corv::controls {

namespace {

const wxColour kButtonFace(249, 248, 247);
constexpr int kButtonPadX = 7;
constexpr int kButtonPadY = 4;

}  // namespace

CMenuBar::CMenuBar()
    : m_pMenu(std::make_unique<MenuItem>()),
      m_font(MenuBarFont())
{
}

CMenuBar::~CMenuBar()
{
    // This handler is bound on the frame and not on the bar, so it is taken off there when the bar
    // goes.
    if (m_frame)
        m_frame->Unbind(wxEVT_CHILD_FOCUS, &CMenuBar::OnChildFocus, this);
}

bool CMenuBar::Create(wxWindow* parent, wxWindowID id)
{
    // The style lets Enter and the arrow keys reach OnKeyDown while the bar has the focus.
    if (!wxControl::Create(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_target = wxGetTopLevelParent(parent);
    Bind(wxEVT_PAINT, &CMenuBar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CMenuBar::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CMenuBar::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CMenuBar::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CMenuBar::OnLeave, this);
    Bind(wxEVT_KEY_DOWN, &CMenuBar::OnKeyDown, this);
    Bind(wxEVT_KILL_FOCUS, &CMenuBar::OnKillFocus, this);
    // The bar has the focus in the toolkit's books only: the desktop does not move its own focus to it, so it
    // reports no loss either. Another window of the frame getting the focus is that loss.
    m_frame = wxGetTopLevelParent(parent);
    if (m_frame)
        m_frame->Bind(wxEVT_CHILD_FOCUS, &CMenuBar::OnChildFocus, this);
    return true;
}

// Starts over with an empty image list and no image commands, so LoadCommandImages has to be
// called after this and not before.
bool CMenuBar::LoadMenuBar(MenuItem menu, int trueColour)
{
    *m_pMenu = std::move(menu);
    // The root is marked as a popup whatever the caller passed, since it stands for the whole menu
    // in the select notifications.
    m_pMenu->popup = true;
    if (!m_imageList.Create(24, 22, trueColour, 0))
        return false;
    m_arrImageCommands.clear();
    m_nItemCount = static_cast<int>(m_pMenu->items.size());
    m_bShowAccel = ApplyShowAccel(m_bShowAccel, m_bKeyboardCues, m_bKeyboardCues);
    SetFont(m_font);
    LayoutButtons();
    return true;
}

// Exchanges the items but keeps the loaded images, unlike LoadMenuBar. An empty menu is refused
// before the present one is touched.
bool CMenuBar::AttachMenu(MenuItem menu)
{
    if (menu.items.empty())
        return false;
    *m_pMenu = std::move(menu);
    m_pMenu->popup = true;
    m_nItemCount = static_cast<int>(m_pMenu->items.size());
    m_bShowAccel = ApplyShowAccel(m_bShowAccel, m_bKeyboardCues, m_bKeyboardCues);
    SetFont(m_font);
    LayoutButtons();
    return true;
}

bool CMenuBar::LoadSecondMenu(MenuItem menu)
{
    m_pSecondMenu = std::make_unique<MenuItem>(std::move(menu));
    m_pSecondMenu->popup = true;
    return true;
}

// Only a popup item of the second menu can be tracked; a plain command, a bad position or no
// second menu gives false.
bool CMenuBar::TrackSecondPopup(int position, wxPoint screen)
{
    if (!m_pSecondMenu || position < 0 || position >= static_cast<int>(m_pSecondMenu->items.size()) ||
        !m_pSecondMenu->items[static_cast<std::size_t>(position)].popup)
        return false;
    TrackSecond(position, screen);
    return true;
}

bool CMenuBar::TrackSecondPopup(const std::string& itemText, wxPoint screen)
{
    if (!m_pSecondMenu)
        return false;
    // Access marks are removed from both sides, so the caller may give the label with or without
    // them. The first item with the same text is the one used.
    const std::string wanted = StripAccessMarks(itemText).text;
    for (std::size_t i = 0; i < m_pSecondMenu->items.size(); ++i)
        if (StripAccessMarks(m_pSecondMenu->items[i].text).text == wanted)
            return TrackSecondPopup(static_cast<int>(i), screen);
    return false;
}

void CMenuBar::TrackSecond(int position, wxPoint screen)
{
    MenuItem& popup = m_pSecondMenu->items[static_cast<std::size_t>(position)];
    PopupMenuStyle style;
    style.look = MenuLook::System;
    style.font = m_font;
    style.showAccel = m_bShowAccel;
    CMenuTracker::Hooks hooks;
    hooks.initPopup = [this](MenuItem& menu) { UpdateItemsFromHandlers(menu, m_target, this); };
    hooks.select = [this](MenuItem& menu, int index) { OnMenuSelect(menu, index); };
    hooks.idle = [this] { Notify(EVT_ENTERIDLE, nullptr, CMenuLoopEvent::kIdleInMenu, 0); };
    hooks.closed = [this](MenuCloseReason reason, int command) {
        m_trackingSecond = false;
        if (reason == MenuCloseReason::Chosen && command != 0 && m_target) {
            auto* event = new wxCommandEvent(wxEVT_MENU, command);
            event->SetEventObject(this);
            m_target->QueueEvent(event);
        }
    };
    // Set before Open, because the closed hook clears it again.
    m_trackingSecond = true;
    // One pixel just above the point takes the place of a menu button: for (300, 200) it lies in
    // row 199.
    m_tracker.Open(popup, this, wxRect(screen.x, screen.y - 1, 1, 1), style, false, std::move(hooks));
}

// Gives true only for a key that opens a menu here, which tells the frame to go no further with
// it. Alt, activation and colour changes are noted and left to the frame as well.
bool CMenuBar::TranslateFrameEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_UP) {
        auto& key = static_cast<wxKeyEvent&>(event);
        const int code = key.GetKeyCode();
        if (code == WXK_ALT) {
            // Once Alt with a letter opened an item, the popup (or the bar holding the keyboard) has the keys:
            // the release of Alt no longer reaches the frame.
            if (type == wxEVT_KEY_UP && (m_tracker.IsOpen() || m_bOpenedByKey || HasFocus()))
                return false;
            // Holding Alt shows the underlines and letting it go hides them.
            SetShowAccel(type != wxEVT_KEY_UP);
            return false;
        }
        if (type == wxEVT_KEY_UP)
            return false;
        if (code == WXK_F10 && !key.HasAnyModifiers()) {
            m_nCurItem = 0;
            m_bOpenedByKey = true;
            SetShowAccel(true);
            PostOpenPopup();
            return true;
        }
        // Ctrl is excluded because AltGr arrives as Ctrl with Alt on some keyboards, and typing
        // such a character must not open a menu. The range 33 to 126 keeps the cast to char within
        // printable ASCII.
        if (key.AltDown() && !key.ControlDown() && code > 32 && code < 127)
            return OpenMenuByAccessKey(static_cast<char>(code));
        return false;
    }
    if (type == wxEVT_ACTIVATE) {
        m_bActive = static_cast<wxActivateEvent&>(event).GetActive();
        Refresh();
        return false;
    }
    if (type == wxEVT_SYS_COLOUR_CHANGED) {
        if (m_cuesSource)
            m_bKeyboardCues = m_cuesSource();
        // The font and the text widths may have changed with the system settings, so the buttons
        // are measured again.
        m_bShowAccel = ApplyShowAccel(m_bShowAccel, m_bKeyboardCues, m_bKeyboardCues);
        m_font = MenuBarFont();
        SetFont(m_font);
        LayoutButtons();
        return false;
    }
    return false;
}

// Commands and images are appended in the same order, and a popup gets both lists: the position of
// a command among the commands is meant to be that of its image.
void CMenuBar::LoadCommandImages(const ToolbarResource& toolbar, const wxImage& strip)
{
    for (int command : controls::ImageCommands(toolbar))
        m_arrImageCommands.push_back(command);
    if (strip.IsOk())
        m_imageList.AddBitmap(strip);
}

// Has to run after each change of the items or the font, as drawing and hit testing use these
// rectangles. A text of 30 by 13 gives a button of 30 + 2 * 7 = 44 by 13 + 2 * 4 = 21, and the
// next button starts at x 44. Lower texts still get 20 rows.
void CMenuBar::LayoutButtons()
{
    m_buttons.clear();
    wxScreenDC dc;
    dc.SetFont(m_font);
    int x = 0;
    for (const MenuItem& item : m_pMenu->items) {
        const wxSize text = dc.GetTextExtent(wxString::FromUTF8(StripAccessMarks(item.text).text));
        const wxRect button(x, 0, text.x + 2 * kButtonPadX, std::max(text.y + 2 * kButtonPadY, 20));
        m_buttons.push_back(button);
        x += button.width;
    }
    InvalidateBestSize();
    SetMinSize(GetBestSize());
    SetSize(GetBestSize());
    Refresh();
}

wxSize CMenuBar::DoGetBestClientSize() const
{
    if (m_buttons.empty())
        return wxSize(1, 20);
    // GetRight and GetBottom name the last pixel inside the rectangle, hence the added 1: buttons
    // ending at pixel 43 need a width of 44.
    return wxSize(m_buttons.back().GetRight() + 1, m_buttons.back().GetBottom() + 1);
}

void CMenuBar::SetBandBackground(std::vector<Rgb> rows, int offset)
{
    m_band = std::move(rows);
    m_bandOffset = offset;
    Refresh();
}

void CMenuBar::SetKeyboardCues(bool always)
{
    m_bKeyboardCues = always;
    m_bShowAccel = ApplyShowAccel(m_bShowAccel, always, always);
    Refresh();
}

void CMenuBar::SetPopupLook(MenuLook look, const wxString& sideBarText, int sideBarWidth)
{
    m_look = look;
    m_sideBarText = sideBarText;
    m_sideBarWidth = sideBarWidth;
}

wxRect CMenuBar::GetButtonRect(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return wxRect();
    return m_buttons[static_cast<std::size_t>(index)];
}

int CMenuBar::HitTest(wxPoint client) const
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].Contains(client))
            return static_cast<int>(i);
    return -1;
}

void CMenuBar::SetShowAccel(bool show)
{
    const bool shown = ApplyShowAccel(m_bShowAccel, show, m_bKeyboardCues);
    if (shown != m_bShowAccel) {
        m_bShowAccel = shown;
        Refresh();
        // Paints at once instead of waiting for the next paint event, so the underlines follow the
        // key without delay.
        Update();
    }
}

void CMenuBar::SetHot(int index)
{
    if (index != m_hot) {
        m_hot = index;
        Refresh();
    }
}

bool CMenuBar::OpenMenuByAccessKey(char key)
{
    std::vector<std::string> texts;
    for (const MenuItem& item : m_pMenu->items)
        texts.push_back(item.text);
    const int index = FindAccessKeyItem(texts, key);
    if (index < 0)
        return false;
    m_nCurItem = index;
    // Makes TrackPopup open with the first entry selected. Until then it also keeps the release of
    // Alt from hiding the underlines in TranslateFrameEvent.
    m_bOpenedByKey = true;
    PostOpenPopup();
    SetShowAccel(true);
    return true;
}

// Opening waits until the present event is done. The tracker's hooks call this while the old popup
// is closing, and a new one must not open from within them.
void CMenuBar::PostOpenPopup()
{
    CallAfter([this] { OnOpenPopup(); });
}

void CMenuBar::OnOpenPopup()
{
    // Arrow keys may have moved the index one step past either end; it is brought into range here,
    // and a negative result opens nothing.
    m_nCurItem = WrapMenuIndex(m_nCurItem, m_nItemCount);
    if (m_nCurItem >= 0)
        TrackPopup();
}

void CMenuBar::TakeFocus()
{
    wxWindow* focus = FindFocus();
    // When the bar already has the focus, the saved window stays as it is; saving again would make
    // the bar its own return address.
    if (focus != this) {
        m_pSavedFocus = focus;
        m_savedCaret = SavedCaret{};
        // Caret and selection are read before SetFocus, while the field still has them as the user
        // left them.
        if (const wxTextEntry* field = dynamic_cast<const wxTextEntry*>(focus)) {
            m_savedCaret.valid = true;
            m_savedCaret.insertion = field->GetInsertionPoint();
            field->GetSelection(&m_savedCaret.from, &m_savedCaret.to);
        }
    }
    SetFocus();
    m_holdsFocus = true;
}

void CMenuBar::GiveFocusBack()
{
    // Cleared first, so that OnChildFocus ignores the focus change caused below. The saved window
    // is moved to a local for a like reason: the handlers of that change may clear the member.
    m_holdsFocus = false;
    wxWindow* saved = m_pSavedFocus.get();
    m_pSavedFocus = nullptr;
    if (saved) {
        saved->SetFocus();
        // A one-line field selects its whole text when it gets the focus; the user gets back the caret and
        // the selection the field had when the bar took the focus.
        wxTextEntry* field = dynamic_cast<wxTextEntry*>(saved);
        if (field && m_savedCaret.valid) {
            // A caret at the start of the selection means it was made backwards, so the ends are
            // passed in reverse: 2 to 5 with the caret at 2 becomes SetSelection(5, 2). With
            // nothing selected, only the caret is set.
            if (m_savedCaret.from == m_savedCaret.to)
                field->SetInsertionPoint(m_savedCaret.insertion);
            else if (m_savedCaret.insertion == m_savedCaret.from)
                field->SetSelection(m_savedCaret.to, m_savedCaret.from);
            else
                field->SetSelection(m_savedCaret.from, m_savedCaret.to);
        }
    }
    m_savedCaret = SavedCaret{};
    // What losing the focus does, also when the toolkit reports the change late or not at all.
    SetHot(-1);
    SetShowAccel(false);
}

// Opens the popup of the current item. Focus goes back first, then the flags of the previous popup
// are cleared, and the button is painted as pressed before the tracker starts.
void CMenuBar::TrackPopup()
{
    if (m_nCurItem < 0 || m_nCurItem >= m_nItemCount)
        return;
    // Only while the bar holds the focus is there a window to give it back to: once the user went elsewhere,
    // the focus stays where the user put it.
    if (HasFocus()) {
        // GiveFocusBack hides the underlines, yet a popup opened from the keyboard should show
        // them, so the flag is put back afterwards.
        const bool accel = m_bShowAccel;
        GiveFocusBack();
        m_bShowAccel = accel;
    }
    m_bKeepAccel = false;
    m_bSwitching = false;
    m_trackingSecond = false;
    MenuItem& popup = m_pMenu->items[static_cast<std::size_t>(m_nCurItem)];
    // A top item without a popup opens nothing and sends no command from here.
    if (!popup.popup)
        return;
    m_hot = -1;
    m_pressed = m_nCurItem;
    Refresh();
    Update();
    Notify(EVT_MENUSELECT, m_pMenu.get(), m_nCurItem,
           CMenuLoopEvent::kPopup | CMenuLoopEvent::kHilite | CMenuLoopEvent::kMouseSelect);

    wxRect exclude = GetButtonRect(m_nCurItem);
    // The tracker is given the button in screen coordinates, the same kind TrackSecond passes.
    exclude.SetPosition(ClientToScreen(exclude.GetPosition()));
    PopupMenuStyle style;
    style.look = m_look;
    style.font = m_look == MenuLook::Bar ? m_font : wxFont();
    style.images = &m_imageList;
    style.imageCommands = m_arrImageCommands;
    style.showAccel = m_bShowAccel;
    style.sideBarText = m_sideBarText;
    style.sideBarWidth = m_sideBarWidth;
    style.rightButton = true;  // either button chooses an item

    CMenuTracker::Hooks hooks;
    hooks.initPopup = [this](MenuItem& menu) { UpdateItemsFromHandlers(menu, m_target, this); };
    hooks.select = [this](MenuItem& menu, int index) { OnMenuSelect(menu, index); };
    hooks.topKey = [this](int keyCode) { return OnTopKey(keyCode); };
    hooks.outside = [this](wxEventType type, wxPoint screen) { return OnOutside(type, screen); };
    hooks.closed = [this](MenuCloseReason reason, int command) { OnClosed(reason, command); };
    hooks.idle = [this] { Notify(EVT_ENTERIDLE, nullptr, CMenuLoopEvent::kIdleInMenu, 0); };
    // Taken into a local and cleared before Open, so that the flag holds for one popup only and a
    // hook may set it anew for the next.
    const bool selectFirst = m_bOpenedByKey;
    m_bOpenedByKey = false;
    m_tracker.Open(popup, this, exclude, style, selectFirst, std::move(hooks));
}

// Both flags have to be set before Close, because OnClosed reads them: the underlines stay, and
// the target is not told that the whole menu has closed.
void CMenuBar::CloseForSwitching()
{
    m_bKeepAccel = true;
    m_bSwitching = true;
    m_tracker.Close(MenuCloseReason::Switch);
}

// Handles the keys that concern the bar instead of the open popup; false leaves a key to the
// tracker.
bool CMenuBar::OnTopKey(int keyCode)
{
    switch (keyCode) {
    case WXK_ESCAPE:
        // Forgets the last pointer position, so the next motion over a later popup is not taken
        // for a repeat.
        m_ptLastMouse = wxPoint(-1, -1);
        m_bKeepAccel = true;
        m_tracker.Close(MenuCloseReason::Escape);
        // The closed item stays hot while the bar takes the focus, so Enter or an up or down arrow
        // opens it again through PreTranslateKey.
        SetHot(m_nCurItem);
        TakeFocus();
        return true;
    case WXK_LEFT:
    case WXK_RIGHT:
        CloseForSwitching();
        // From item 0, left gives -1, which OnOpenPopup passes through WrapMenuIndex before it is
        // used.
        m_nCurItem += keyCode == WXK_LEFT ? -1 : +1;
        m_bOpenedByKey = true;
        PostOpenPopup();
        return true;
    default:
        return false;
    }
}

bool CMenuBar::OnOutside(wxEventType type, wxPoint screen)
{
    const wxPoint client = ScreenToClient(screen);
    const int hit = HitTest(client);
    if (type == wxEVT_MOTION) {
        // A motion event without movement is swallowed. After the arrow keys moved to another
        // item, a pointer resting on the old button would otherwise switch straight back.
        if (client == m_ptLastMouse)
            return true;
        m_ptLastMouse = client;
        if (hit < 0 || hit == m_nCurItem)
            return false;
        // Moving onto another button switches to its popup; the open popup's own button and places
        // off the bar are left to the tracker.
        CloseForSwitching();
        m_nCurItem = hit;
        m_bOpenedByKey = false;
        PostOpenPopup();
        return true;
    }
    if (hit < 0)
        return false;
    CloseForSwitching();  // a press on the open popup's button closes it
    // A press on a different button opens that item, with no entry selected in advance.
    if (hit != m_nCurItem) {
        m_nCurItem = hit;
        m_bOpenedByKey = false;
        PostOpenPopup();
    }
    return true;
}

void CMenuBar::Notify(wxEventType type, MenuItem* menu, int item, unsigned flags)
{
    if (!m_target)
        return;
    CMenuLoopEvent event(type, menu, item, flags);
    event.SetEventObject(this);
    // Handled before the call returns, so the event can live on the stack and its menu pointer
    // need hold only that long.
    m_target->ProcessEvent(event);
}

void CMenuBar::OnMenuSelect(MenuItem& menu, int index)
{
    // No item, such as index -1, is not reported.
    if (index < 0 || index >= static_cast<int>(menu.items.size()))
        return;
    const MenuItem& item = menu.items[static_cast<std::size_t>(index)];
    Notify(EVT_MENUSELECT, &menu, MenuSelectItem(item, index), MenuSelectFlags(item));
}

void CMenuBar::OnClosed(MenuCloseReason reason, int command)
{
    m_pressed = -1;
    Refresh();
    if (!m_bKeepAccel)
        SetShowAccel(false);
    // While one popup closes for the next to open, the menu as a whole is not closed.
    if (!m_bSwitching)
        Notify(EVT_MENUSELECT, m_pMenu.get(), m_nCurItem, CMenuLoopEvent::kMenuClosed);
    // The chosen command is queued and not processed here, so it runs after the closing notice
    // above and after the tracker has finished.
    if (reason == MenuCloseReason::Chosen && command != 0 && m_target) {
        auto* event = new wxCommandEvent(wxEVT_MENU, command);
        event->SetEventObject(this);
        m_target->QueueEvent(event);
    }
}

// Draws from the stored button rectangles; the button at index i shows the text of item i, so
// LayoutButtons must have run for the present menu.
void CMenuBar::Render(wxDC& dc)
{
    PaintBandRows(dc, GetClientSize(), m_band, m_bandOffset, GetParent()->GetBackgroundColour());
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(m_bActive ? wxSystemSettings::GetColour(wxSYS_COLOUR_MENUTEXT)
                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i) {
        const wxRect r = m_buttons[static_cast<std::size_t>(i)];
        if (i == m_pressed) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kButtonFace));
            dc.DrawRectangle(r);
            dc.SetPen(*wxBLACK_PEN);
            // Only the left, top and right sides are drawn, so the pressed button stays open
            // towards the popup. The side lines run to GetBottom() + 1 because DrawLine leaves out
            // its end point. A hot button has a closed frame instead.
            dc.DrawLine(r.x, r.GetBottom() + 1, r.x, r.y);
            dc.DrawLine(r.x, r.y, r.GetRight(), r.y);
            dc.DrawLine(r.GetRight(), r.y, r.GetRight(), r.GetBottom() + 1);
        } else if (i == m_hot) {
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(wxBrush(kButtonFace));
            dc.DrawRectangle(r);
        }
        const ShownLabel label = StripAccessMarks(m_pMenu->items[static_cast<std::size_t>(i)].text);
        // An underline position of -1 draws the label without one.
        dc.DrawLabel(wxString::FromUTF8(label.text), r, wxALIGN_CENTER, m_bShowAccel ? label.underline : -1);
    }
}

void CMenuBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void CMenuBar::OnLeftDown(wxMouseEvent& event)
{
    const int hit = HitTest(event.GetPosition());
    if (hit < 0)
        return;
    m_nCurItem = hit;
    m_bOpenedByKey = false;
    TrackPopup();
}

void CMenuBar::OnMotion(wxMouseEvent& event)
{
    // With a popup open or the focus on the bar, the hot item belongs to the keyboard, and the
    // pointer does not change it.
    if (!m_tracker.IsOpen() && !HasFocus())
        SetHot(HitTest(event.GetPosition()));
    event.Skip();
}

void CMenuBar::OnLeave(wxMouseEvent& event)
{
    if (!HasFocus())
        SetHot(-1);
    event.Skip();
}

void CMenuBar::OnKeyDown(wxKeyEvent& event)
{
    if (!PreTranslateKey(event))
        event.Skip();
}

// Gives true for a key the bar has used up. Enter and the up and down arrows are used up even when
// no item is hot.
bool CMenuBar::PreTranslateKey(const wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_UP:
    case WXK_DOWN:
        if (m_hot >= 0) {
            m_nCurItem = m_hot;
            m_bOpenedByKey = true;
            TrackPopup();
        }
        return true;
    case WXK_ESCAPE:
        GiveFocusBack();
        return true;
    default:
        break;
    }
    const int code = event.GetKeyCode();
    // With the focus on the bar, a letter opens its item without Alt; special keys have codes
    // above 126 and fall outside the range.
    return code > 32 && code < 127 && OpenMenuByAccessKey(static_cast<char>(code));
}

void CMenuBar::OnKillFocus(wxFocusEvent& event)
{
    SetHot(-1);
    SetShowAccel(false);
    // The focus went where the user put it: there is nothing to give back any more. A late notice of an
    // earlier loss, come after the bar took the focus again, changes nothing.
    if (FindFocus() != this) {
        m_pSavedFocus = nullptr;
        m_holdsFocus = false;
    }
    event.Skip();
}

void CMenuBar::OnChildFocus(wxChildFocusEvent& event)
{
    event.Skip();
    // Focus changes among other windows are ignored while the bar does not hold the focus, and so
    // is the notice of the bar's own SetFocus.
    if (m_holdsFocus && event.GetWindow() != this) {
        m_holdsFocus = false;
        m_pSavedFocus = nullptr;
        SetHot(-1);
        SetShowAccel(false);
    }
}

}  // namespace corv::controls
