// The program's own popup menus: a window that draws its items itself (images beside the items, check marks,
// separators, disabled items, accelerator texts right-aligned, an optional side bar), and the tracker that
// opens such popups, cascades into submenus and follows the mouse and the keyboard until an item is chosen
// or the menu is dismissed. The desktop's menus cannot be drawn by a program, so every menu of the command
// bars and of the icon buttons goes through here.
#pragma once

#include <wx/bitmap.h>
#include <wx/eventfilter.h>
#include <wx/font.h>
#include <wx/popupwin.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

#include "orvanta/controls/menu_model.h"

namespace corv::controls {

class CToolBarImageList;

// The state a command's update handler gives it; a command that nobody handles is disabled.
struct CommandState {
    bool handled = false;
    bool enabled = false;
    bool checked = false;
};
CommandState QueryCommandState(wxEvtHandler* target, int command, wxObject* source);
// The font of the menu bar's buttons and of its popups.
wxFont MenuBarFont();
// Sets the enabled and checked state of the popup's own command items from the target's update handlers.
void UpdateItemsFromHandlers(MenuItem& popup, wxEvtHandler* target, wxObject* source);

enum class MenuLook {
    Bar,  // the menu bar's popups: light image strip, blue-grey highlight framed in black, drawn tick
    Xp,   // the side-bar menu: desktop menu colours, sunken boxes for checked items, gradient side bar
    Icon,    // the icon menu: framed icon boxes, etched separators, centred titles of submenu entries
    Orange,  // the plain owner-drawn menu: orange face, blue selection, the text at the top left
    System,  // the desktop's menu colours throughout, the highlight in its selection colours, a tick glyph
};

struct PopupMenuStyle {
    MenuLook look = MenuLook::Bar;
    wxFont font;  // invalid: the look's own
    const CToolBarImageList* images = nullptr;
    std::vector<int> imageCommands;  // command of each image of `images`
    bool showAccel = true;           // underline access keys
    // Side bar of the outermost popup (Xp look): width 0 for none.
    wxString sideBarText;
    int sideBarWidth = 0;
    wxColour sideBarStart{0, 0, 192};
    wxColour sideBarEnd{0, 0, 0};
    int iconSize = 16;  // Xp look: the icon box's picture size, where an entry has no record giving it
    wxFont measureFont;  // Xp look: the entries' texts are measured with it (invalid: with `font`)
    bool rightButton = false;  // the right button chooses items as the left one does
    // Icon look: the images that entries' records name, their size, and the default entry's font (invalid:
    // `font` made bold).
    std::vector<wxBitmap> iconImages;
    wxSize iconImageSize{20, 20};
    wxFont boldFont;
};

class CPopupMenuWindow : public wxPopupWindow {
public:
    CPopupMenuWindow(wxWindow* parent, MenuItem& menu, const PopupMenuStyle& style, bool outermost = true);

    MenuItem& Menu() { return m_menu; }
    const PopupLayout& Layout() const { return m_layout; }
    int Highlighted() const { return m_highlighted; }
    void SetHighlighted(int index);
    // Called with the new index whenever the highlighted item changes.
    void SetHighlightHandler(std::function<void(int index)> handler) { m_onHighlight = std::move(handler); }
    int ItemAt(wxPoint client) const;
    wxRect ItemRect(int index) const;
    wxRect ItemScreenRect(int index) const;
    void Render(wxDC& dc);

private:
    void Measure();
    void OnPaint(wxPaintEvent& event);
    void RenderBarItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted);
    void RenderXpItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted);
    void RenderIconItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted);
    void RenderOrangeItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted);
    void RenderSystemItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted);
    void RenderSideBar(wxDC& dc);
    wxBitmap ImageOf(const MenuItem& item, int state) const;
    void DrawLabel(wxDC& dc, const MenuItem& item, const wxRect& r);
    void DrawLabel(wxDC& dc, const std::string& text, const wxRect& r);
    // Icon look: the text the entry shows (its record's, once it has one) and whether it is a centred title.
    static const std::string& ShownText(const MenuItem& item);
    bool IsTopTitle(const MenuItem& item) const;
    void DrawSubmenuArrow(wxDC& dc, const wxRect& r, const wxColour& colour);

    MenuItem& m_menu;
    PopupMenuStyle m_style;
    PopupLayout m_layout;
    bool m_outermost = true;  // the icon look centres the titles of submenu entries of the outermost popup
    int m_highlighted = -1;
    std::function<void(int index)> m_onHighlight;
};

enum class MenuCloseReason { Chosen, Cancelled, Escape, Left, Right, Switch };

class CMenuTracker : public wxEventFilter {
public:
    struct Hooks {
        // Before a popup shows: adjust its items (enabled and checked states).
        std::function<void(MenuItem& popup)> initPopup;
        // Every key pressed while the menu is open, before the popups handle it: true takes it.
        std::function<bool(int keyCode)> key;
        // The highlighted item of an open popup changed (-1: none).
        std::function<void(MenuItem& popup, int index)> select;
        // Escape or Left in the outermost popup, Right on an item without a submenu: true takes the key
        // (the owner then closes the menu with its reason); false leaves Escape to close the menu.
        std::function<bool(int keyCode)> topKey;
        // The mouse moved or was pressed outside the popups (screen position): true when the owner took it.
        std::function<bool(wxEventType type, wxPoint screen)> outside;
        // After the popups are gone; `command` is the chosen item's for MenuCloseReason::Chosen.
        std::function<void(MenuCloseReason reason, int command)> closed;
        // The event loop has nothing more to do for the moment while the menu is open.
        std::function<void()> idle;
    };

    CMenuTracker() = default;
    ~CMenuTracker() override;
    CMenuTracker(const CMenuTracker&) = delete;
    CMenuTracker& operator=(const CMenuTracker&) = delete;

    // Opens the menu's items below `exclude` (screen coordinates; above it when there is no room below).
    // `selectFirst` highlights the first item, as opening by the keyboard does.
    void Open(MenuItem& menu, wxWindow* parent, const wxRect& exclude, const PopupMenuStyle& style, bool selectFirst,
              Hooks hooks);
    void Close(MenuCloseReason reason, int command = 0);
    bool IsOpen() const { return !m_popups.empty(); }
    int Depth() const { return static_cast<int>(m_popups.size()); }
    CPopupMenuWindow* Popup(int level) const;

    // The tracker whose menu is open, if any: one menu is open at a time.
    static CMenuTracker* Active();

    int FilterEvent(wxEvent& event) override;

private:
    void WatchHighlight(CPopupMenuWindow* popup);
    void OpenSubmenu(int level, bool selectFirst);
    void CloseFrom(int level);
    void Choose(int level, int index);
    int PopupAt(wxPoint screen) const;
    bool OnKey(int keyCode, bool ctrl);
    bool OnMouse(wxMouseEvent& mouse, wxPoint screen);

    std::vector<CPopupMenuWindow*> m_popups;
    wxWeakRef<wxWindow> m_parent;
    PopupMenuStyle m_style;
    Hooks m_hooks;
    wxPoint m_lastMouse{-1, -1};
};

}  // namespace corv::controls
