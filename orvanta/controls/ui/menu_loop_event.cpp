/*
 * Defines the event types the menu loop sends and works out, for a select notice, an item's state
 * bits and the number that identifies it.
 */
#include "orvanta/controls/ui/menu_loop_event.h"

namespace corv::controls {

wxDEFINE_EVENT(EVT_ENTERMENULOOP, CMenuLoopEvent);
wxDEFINE_EVENT(EVT_EXITMENULOOP, CMenuLoopEvent);
wxDEFINE_EVENT(EVT_INITMENUPOPUP, CMenuLoopEvent);
wxDEFINE_EVENT(EVT_MENUSELECT, CMenuLoopEvent);
wxDEFINE_EVENT(EVT_ENTERIDLE, CMenuLoopEvent);

// A checked and disabled command gives 0x0080 + 0x0008 + 0x0001 + 0x0002 = 0x008B.
unsigned MenuSelectFlags(const MenuItem& item)
{
    unsigned flags = CMenuLoopEvent::kHilite;
    if (item.popup)
        flags |= CMenuLoopEvent::kPopup;
    if (item.checked)
        flags |= CMenuLoopEvent::kChecked;
    if (item.disabled)
        flags |= CMenuLoopEvent::kGrayed | CMenuLoopEvent::kDisabled;
    return flags;
}

int MenuSelectItem(const MenuItem& item, int position) { return item.popup ? position : item.id; }

}  // namespace corv::controls
