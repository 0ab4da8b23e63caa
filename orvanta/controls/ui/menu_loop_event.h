// What a menu tells the window that owns it while it is open, as the desktop tells a window of its own menus:
// the loop begins and ends, a popup is about to show, an item is highlighted or the menu closed, and the loop
// has nothing to do for the moment.
#pragma once

#include <wx/event.h>

#include "orvanta/controls/menu_model.h"

namespace corv::controls {

// A notice of the menu loop. Enter and exit: item 1 (the loop of a tracked popup). Init popup: the popup
// about to show and its position in the menu that holds it. Select: the highlighted item's command (its
// position for an item that opens a submenu), the flags below and the menu that holds it; when the menu
// closes, flags kMenuClosed. Enter idle: the reason (kIdleInMenu) in the item.
class CMenuLoopEvent : public wxEvent {
public:
    enum : unsigned {
        kGrayed = 0x0001,
        kDisabled = 0x0002,
        kChecked = 0x0008,
        kPopup = 0x0010,
        kHilite = 0x0080,
        kMouseSelect = 0x8000,
        kMenuClosed = 0xFFFF,
    };
    // The loop that went idle is a menu's.
    static constexpr int kIdleInMenu = 2;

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
wxDECLARE_EVENT(EVT_ENTERIDLE, CMenuLoopEvent);

// The flags of a select notice for a highlighted item, and the item it names: the command, or for an item
// that opens a submenu its position.
unsigned MenuSelectFlags(const MenuItem& item);
int MenuSelectItem(const MenuItem& item, int position);

}  // namespace corv::controls
