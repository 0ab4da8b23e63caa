/*
 * Turns the top-level items of a menu into bar buttons and opens one item's popup at a time below
 * them. A click goes straight to TrackPopup, while access keys, Left and Right, and mouse slides
 * set m_nCurItem and post the opening. TrackPopup hands the tracker a set of hooks, through which
 * keys, highlights, outside mouse events and the closing come back to the bar. The hooks pass
 * notices to the owner, and OnClosed queues the chosen command. The bar with an open popup is kept
 * in one file-wide pointer.
 */
#include "orvanta/controls/ui/menu_xp_bar.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>

#include "orvanta/controls/ui/toolbar_image_list.h"

namespace corv::controls {

namespace {

CMenuXPBar* g_pTrackingXPBar = nullptr;

constexpr int kXpIconSize = 16;
constexpr int kXpButtonPadX = 4;
constexpr int kXpButtonPadY = 3;
constexpr int kXpImageGap = 3;

// The position of `popup` among the items of the menu that holds it, searched from `menu` down; -1 when it
// is not there.
int PositionOf(const MenuItem& menu, const MenuItem* popup)
{
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        if (&menu.items[i] == popup)
            return static_cast<int>(i);
        if (menu.items[i].popup) {
            const int inner = PositionOf(menu.items[i], popup);
            if (inner >= 0)
                return inner;
        }
    }
    return -1;
}

// The font a side-bar menu measures its entries with.
wxFont ToWxFont(const MenuFont& font)
{
    if (font.face.empty() && font.height == 0)
        return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // The height's sign is dropped, so -12 and 12 both give a font 12 pixels high; 0 keeps the
    // default size.
    wxFontInfo info = font.height != 0 ? wxFontInfo(wxSize(0, std::abs(font.height))) : wxFontInfo();
    if (!font.face.empty())
        info.FaceName(wxString::FromUTF8(font.face));
    wxFont made(info.Italic(font.italic));
    made.SetNumericWeight(std::clamp(font.weight, 1, 1000));
    return made;
}

}  // namespace

CMenuXPBar::~CMenuXPBar()
{
    if (g_pTrackingXPBar == this)
        g_pTrackingXPBar = nullptr;
}

CMenuXPBar* CMenuXPBar::TrackingBar() { return g_pTrackingXPBar; }

bool CMenuXPBar::SetMenu(std::unique_ptr<CMenuXP> menu)
{
    if (!GetHandle() || !menu)
        return false;
    // An open popup shows an item of the old menu, which the assignment below destroys, so it has
    // to close first.
    if (m_tracker.IsOpen())
        m_tracker.Close(MenuCloseReason::Cancelled);
    m_pMenu = std::move(menu);
    const MenuItem& root = m_pMenu->Menu();
    m_nItemCount = static_cast<int>(root.items.size());
    m_ownStates = true;
    m_textBesideImage = true;
    m_hotImages = false;
    m_buttons.clear();
    m_hot = -1;
    m_imageList.Create(kXpIconSize, kXpIconSize, 1, 0);

    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int textHeight = dc.GetCharHeight();
    const std::vector<XpBarButton> entries = XpBarButtons(root);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const XpBarButton& entry = entries[i];
        if (entry.icon) {
            wxImage icon = ToWxImage(*entry.icon, std::nullopt);
            if (icon.GetWidth() != kXpIconSize || icon.GetHeight() != kXpIconSize)
                icon.Rescale(kXpIconSize, kXpIconSize, wxIMAGE_QUALITY_HIGH);
            m_imageList.AddBitmap(icon);
        }
        Button button;
        // This is the entry's index, not the id of a menu command.
        button.command = static_cast<int>(i);
        button.image = entry.image;
        button.text = wxString::FromUTF8(entry.text);
        button.enabled = true;
        const wxSize text = dc.GetTextExtent(wxString::FromUTF8(StripAccessMarks(entry.text).text));
        textHeight = std::max(textHeight, text.y);
        // With an image, a text 30 wide gives 8 + 30 + 19 = 57; without one, 38.
        button.width = 2 * kXpButtonPadX + text.x + (entry.image >= 0 ? kXpIconSize + kXpImageGap : 0);
        m_buttons.push_back(button);
    }
    const int content = m_imageList.GetImageCount() > 0 ? std::max(kXpIconSize, textHeight) : textHeight;
    // Text 13 high beside images gives 16 + 6 = 22, and 19 when no entry has an icon.
    m_buttonSize = wxSize(0, content + 2 * kXpButtonPadY);
    InvalidateBestSize();
    SetMinSize(GetBestSize());
    Refresh();
    return true;
}

// True means that an item has the key; the popup opens later, and not at all if the item has no
// submenu.
bool CMenuXPBar::OpenMenuByAccessKey(char key)
{
    if (!m_pMenu)
        return false;
    std::vector<std::string> texts;
    for (const MenuItem& item : m_pMenu->Menu().items)
        texts.push_back(XpBarItemText(item));
    const int index = FindAccessKeyItem(texts, key);
    if (index < 0)
        return false;
    m_nCurItem = index;
    PostOpenPopup();
    return true;
}

void CMenuXPBar::PressButton(int index, bool pressed)
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return;
    m_buttons[static_cast<std::size_t>(index)].pressed = pressed;
    Refresh();
}

void CMenuXPBar::Notify(wxEventType type, MenuItem* menu, int item, unsigned flags)
{
    wxWindow* owner = Owner();
    if (!owner)
        return;
    CMenuLoopEvent event(type, menu, item, flags);
    event.SetEventObject(this);
    // The owner's handlers run before this returns, so they can change a popup's items during the
    // init notice.
    owner->GetEventHandler()->ProcessEvent(event);
}

void CMenuXPBar::PostOpenPopup()
{
    // Deferred so that the hook which closes the present popup can return before the next one
    // opens.
    CallAfter([this] { OnOpenPopup(); });
}

void CMenuXPBar::OnOpenPopup()
{
    // Left on the first item leaves -1 here and Right on the last leaves m_nItemCount; TrackPopup
    // would refuse both.
    m_nCurItem = WrapMenuIndex(m_nCurItem, m_nItemCount);
    TrackPopup();
}

void CMenuXPBar::OnLeftDown(wxMouseEvent& event)
{
    const int hit = HitTest(event.GetPosition());
    if (hit < 0)
        return;
    m_nCurItem = hit;
    TrackPopup();
}

void CMenuXPBar::TrackPopup()
{
    if (!m_pMenu || m_nCurItem < 0 || m_nCurItem >= m_nItemCount)
        return;
    MenuItem& popup = m_pMenu->Menu().items[static_cast<std::size_t>(m_nCurItem)];
    if (!popup.popup)
        return;
    m_bTracking = true;
    // Kept apart from m_nCurItem, which may already name the next button when this popup's closing
    // is handled.
    m_trackedItem = m_nCurItem;
    PressButton(m_nCurItem, true);
    // Paints the pressed button now instead of at the next paint event.
    Update();

    // The popup keeps clear of its button, as far as the button lies on the screen.
    wxRect exclude = GetButtonRect(m_nCurItem);
    exclude.SetPosition(ClientToScreen(exclude.GetPosition()));
    const int display = wxDisplay::GetFromWindow(this);
    exclude.Intersect(wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetGeometry());

    PopupMenuStyle style;
    style.look = MenuLook::Xp;
    style.rightButton = true;
    style.measureFont = ToWxFont(m_pMenu->GetMenuFont());
    CMenuTracker::Hooks hooks;
    hooks.initPopup = [this](MenuItem& menu) { OnInitPopup(menu); };
    hooks.key = [this](int keyCode) { return OnKey(keyCode); };
    hooks.select = [this](MenuItem& menu, int index) { OnSelect(menu, index); };
    hooks.outside = [this](wxEventType type, wxPoint screen) { return OnOutside(type, screen); };
    hooks.closed = [this](MenuCloseReason reason, int command) { OnClosed(reason, command); };
    // Set before the notice, so a handler of it already finds this bar through TrackingBar.
    g_pTrackingXPBar = this;
    Notify(EVT_ENTERMENULOOP, nullptr, 1, 0);
    m_tracker.Open(popup, this, exclude, style, false, std::move(hooks));
}

void CMenuXPBar::OnInitPopup(MenuItem& popup)
{
    Notify(EVT_INITMENUPOPUP, &popup, PositionOf(m_pMenu->Menu(), &popup), 0);
}

void CMenuXPBar::OnSelect(MenuItem& popup, int index)
{
    if (index < 0 || index >= static_cast<int>(popup.items.size()))
        return;
    const MenuItem& item = popup.items[static_cast<std::size_t>(index)];
    Notify(EVT_MENUSELECT, &popup, MenuSelectItem(item, index), MenuSelectFlags(item));
}

bool CMenuXPBar::OnKey(int keyCode)
{
    switch (keyCode) {
    case WXK_ESCAPE:
        m_bTracking = false;
        m_tracker.Close(MenuCloseReason::Cancelled);
        return true;
    case WXK_LEFT:
    case WXK_RIGHT:
        PressButton(m_nCurItem, false);
        m_nCurItem += keyCode == WXK_LEFT ? -1 : +1;
        m_tracker.Close(MenuCloseReason::Switch);
        PostOpenPopup();
        return true;
    default:
        return false;
    }
}

bool CMenuXPBar::OnOutside(wxEventType type, wxPoint screen)
{
    const wxPoint client = ScreenToClient(screen);
    const int hit = HitTest(client);
    if (type == wxEVT_MOTION) {
        // A motion event without real movement is swallowed; otherwise a mouse resting on another
        // button would undo a switch made by Left or Right.
        if (client == m_ptLastMouse)
            return true;
        m_ptLastMouse = client;
        if (hit < 0 || hit == m_nCurItem)
            return false;
        PressButton(m_nCurItem, false);
        m_tracker.Close(MenuCloseReason::Switch);
        m_nCurItem = hit;
        PostOpenPopup();
        return true;
    }
    if (type != wxEVT_LEFT_DOWN && type != wxEVT_LEFT_DCLICK)
        return false;
    if (hit < 0) {
        m_bTracking = false;
        return false;  // the menu closes as for any click outside it
    }
    // A second click on the open popup's button closes it, and true reports the click as taken.
    if (hit == m_nCurItem) {
        m_bTracking = false;
        m_tracker.Close(MenuCloseReason::Cancelled);
        return true;
    }
    return false;
}

void CMenuXPBar::OnClosed(MenuCloseReason reason, int command)
{
    // Sent on a switch as well, so sliding to a neighbour gives the owner a complete exit and a
    // new enter.
    Notify(EVT_MENUSELECT, nullptr, 0, CMenuLoopEvent::kMenuClosed);
    Notify(EVT_EXITMENULOOP, nullptr, 1, 0);
    PressButton(m_trackedItem, false);
    m_trackedItem = -1;
    m_bTracking = false;
    if (g_pTrackingXPBar == this)
        g_pTrackingXPBar = nullptr;
    wxWindow* owner = Owner();
    if (reason == MenuCloseReason::Chosen && command != 0 && owner) {
        auto* chosen = new wxCommandEvent(wxEVT_MENU, command);
        chosen->SetEventObject(this);
        // Queued, so the command runs after this closing is done; the queue takes ownership of the
        // event.
        owner->GetEventHandler()->QueueEvent(chosen);
    }
}

}  // namespace corv::controls
