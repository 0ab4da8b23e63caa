// A menu bar over a side-bar menu: a flat toolbar with a button per top-level entry, showing the entry's
// text and icon. A click on a button, or its access key handed to OpenMenuByAccessKey, opens the entry's
// popup below the button, drawn in the side-bar menu's look. While it is open, Left and Right move to the
// neighbouring popups, the pointer slides from button to button, and Escape or a click on the open button
// closes it. The owner (the bar's parent window) hears of the menu as the desktop tells a window of its own
// menus: the loop begins and ends, a popup is about to show, an item is highlighted; a chosen command reaches
// it as a menu event.
#pragma once

#include <memory>

#include "orvanta/controls/menu_xp.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/menu_loop_event.h"
#include "orvanta/controls/ui/popup_menu.h"

namespace corv::controls {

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
