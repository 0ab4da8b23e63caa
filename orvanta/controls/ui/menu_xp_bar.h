// A menu bar over a side-bar menu: a flat toolbar with a button per top-level entry, showing the entry's
// text and icon. A click on a button, or its access key handed to OpenMenuByAccessKey, opens the entry's
// popup below the button, drawn in the side-bar menu's look. While it is open, Left and Right move to the
// neighbouring popups, the pointer slides from button to button, and Escape or a click on the open button
// closes it. The owner (the bar's parent window) hears of the menu as the desktop tells a window of its own
// menus: the loop begins and ends, a popup is about to show, an item is highlighted; a chosen command reaches
// it as a menu event.
#pragma once

#include <wx/event.h>

#include <memory>

#include "orvanta/controls/menu_xp.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/popup_menu.h"

namespace corv::controls {

// A notice of the menu loop. Enter and exit: item 1 (the loop of a tracked popup). Init popup: the popup
// about to show and its position in the menu that holds it. Select: the highlighted item's command (its
// position for an item that opens a submenu), the flags below and the menu that holds it; when the menu
// closes, flags kMenuClosed and no menu.
class CMenuLoopEvent : public wxEvent {
public:
    enum : unsigned {
        kGrayed = 0x0001,
        kDisabled = 0x0002,
        kChecked = 0x0008,
        kPopup = 0x0010,
        kHilite = 0x0080,
        kMenuClosed = 0xFFFF,
    };

    explicit CMenuLoopEvent(wxEventType type = wxEVT_NULL, MenuItem* menu = nullptr, int item = 0, unsigned flags = 0)
        : wxEvent(0, type), m_menu(menu), m_item(item), m_flags(flags)
    {
    }
    wxEvent* Clone() const override { return new CMenuLoopEvent(*this); }

    MenuItem* GetMenu() const { return m_menu; }
    int GetItem() const { return m_item; }
    unsigned GetFlags() const { return m_flags; }

private:
    MenuItem* m_menu;
    int m_item;
    unsigned m_flags;
};

wxDECLARE_EVENT(EVT_ENTERMENULOOP, CMenuLoopEvent);
wxDECLARE_EVENT(EVT_EXITMENULOOP, CMenuLoopEvent);
wxDECLARE_EVENT(EVT_INITMENUPOPUP, CMenuLoopEvent);
wxDECLARE_EVENT(EVT_MENUSELECT, CMenuLoopEvent);

class CMenuXPBar : public CFlatToolBarCtrl {
public:
    CMenuXPBar() = default;
    ~CMenuXPBar() override;

    // Shows the menu, in place of the one shown before; false without a window or a menu.
    bool SetMenu(std::unique_ptr<CMenuXP> menu);
    CMenuXP* GetMenu() const { return m_pMenu.get(); }
    // Opens the entry whose access key is the character (the first "&" of its text, compared upper-cased);
    // false when none has it.
    bool OpenMenuByAccessKey(char key);

    int GetItemCount() const { return m_nItemCount; }
    int CurrentItem() const { return m_nCurItem; }
    bool IsTracking() const { return m_tracker.IsOpen(); }
    CMenuTracker& Tracker() { return m_tracker; }
    // The bar whose popup is open, if any.
    static CMenuXPBar* TrackingBar();

protected:
    void OnLeftDown(wxMouseEvent& event) override;

private:
    wxWindow* Owner() const { return GetParent(); }
    void Notify(wxEventType type, MenuItem* menu, int item, unsigned flags);
    void PressButton(int index, bool pressed);
    void TrackPopup();
    void PostOpenPopup();
    void OnOpenPopup();
    bool OnKey(int keyCode);
    bool OnOutside(wxEventType type, wxPoint screen);
    void OnInitPopup(MenuItem& popup);
    void OnSelect(MenuItem& popup, int index);
    void OnClosed(MenuCloseReason reason, int command);

    std::unique_ptr<CMenuXP> m_pMenu;
    int m_nItemCount = 0;
    int m_nCurItem = -1;
    wxPoint m_ptLastMouse{-1, -1};
    bool m_bTracking = false;
    int m_trackedItem = -1;  // the button pressed for the popup being tracked
    CMenuTracker m_tracker;
};

}  // namespace corv::controls
