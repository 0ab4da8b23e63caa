// The menu as a row of flat text buttons that can sit in a band beside the toolbar. A click, Alt with an
// item's access key, or Enter, Up and Down while the bar holds the focus open the item's popup below its
// button; while a popup is open, Left and Right and the mouse slide to the neighbouring popups, Escape in a
// popup leaves its button hot with the keyboard focus on the bar. Chosen commands go to the frame as menu
// events; before a popup shows, the frame's update handlers set its items' enabled and checked states. The
// frame hears of the menu as of its own (CMenuLoopEvent): a popup opening (its position, as a popup item
// highlighted by the mouse), each item highlighted in it, the menu closing (not while one popup gives way to
// the next), and each time the loop goes idle while a popup is open.
#pragma once

#include <wx/control.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/ui/menu_loop_event.h"
#include "orvanta/controls/ui/popup_menu.h"
#include "orvanta/controls/ui/toolbar_image_list.h"

namespace corv::controls {

class CMenuBar : public wxControl {
public:
    CMenuBar();
    ~CMenuBar() override;

    bool Create(wxWindow* parent, wxWindowID id = 0);
    // A button per top-level item of the menu; `trueColour` for the item images.
    bool LoadMenuBar(MenuItem menu, int trueColour);
    // The images beside the popup items: the n-th non-separator command of the toolbar gets the strip's
    // n-th image.
    void LoadCommandImages(const ToolbarResource& toolbar, const wxImage& strip);
    MenuItem& GetMenu() { return *m_pMenu; }
    // A menu made elsewhere shown instead of one loaded: the same buttons as LoadMenuBar makes. False for a
    // menu without items.
    bool AttachMenu(MenuItem menu);
    // The menu shown, as the handle others keep.
    MenuItem* GetMenuHandle() { return m_pMenu.get(); }
    // A second menu, whose popups open anywhere on the screen: one by its position or by its item's text
    // (access marks ignored), with its top-left corner at a screen point. Its items are measured and drawn from
    // that menu, in the desktop's menu colours with a tick glyph; a chosen command goes to the frame as the
    // bar's own do. False when there is no such popup.
    bool LoadSecondMenu(MenuItem menu);
    bool TrackSecondPopup(int position, wxPoint screen);
    bool TrackSecondPopup(const std::string& itemText, wxPoint screen);
    bool IsTrackingSecond() const { return m_trackingSecond && m_tracker.IsOpen(); }
    // Frame events as the bar wants them: Alt pressed or released shows or hides the underlines, activation
    // of the frame draws the buttons in the menu text colour and deactivation in grey, a change of the
    // desktop's settings re-reads the underline setting and the font, F10 opens the first item by keyboard
    // and Alt with a letter the item of that access key. True when the event was taken (the frame handles it
    // no further).
    bool TranslateFrameEvent(wxEvent& event);
    bool IsActive() const { return m_bActive; }
    // Where the bar reads the desktop's underline setting from (true: always show); none: it keeps its own.
    void SetKeyboardCuesSource(std::function<bool()> source) { m_cuesSource = std::move(source); }
    // Opens the item whose access key is the character; false when none has it.
    bool OpenMenuByAccessKey(char key);

    void SetCommandTarget(wxEvtHandler* target) { m_target = target; }
    void SetBandBackground(std::vector<Rgb> rows, int offset);
    // The desktop asks for access-key underlines to be shown always.
    void SetKeyboardCues(bool always);
    // Popups in the side-bar look (with the side bar's text and width) instead of the bar's own.
    void SetPopupLook(MenuLook look, const wxString& sideBarText = wxString(), int sideBarWidth = 0);

    int GetItemCount() const { return m_nItemCount; }
    wxRect GetButtonRect(int index) const;
    int HitTest(wxPoint client) const;
    int CurrentItem() const { return m_nCurItem; }
    int HotItem() const { return m_hot; }
    bool IsTracking() const { return m_tracker.IsOpen(); }
    bool ShowsAccel() const { return m_bShowAccel; }
    CMenuTracker& Tracker() { return m_tracker; }
    const CToolBarImageList& Images() const { return m_imageList; }
    const std::vector<int>& ImageCommands() const { return m_arrImageCommands; }

    // Keys while the bar holds the focus: Enter, Up and Down open the hot item's popup, Escape gives the
    // focus back, other keys are tried as access keys. True when the key was taken.
    bool PreTranslateKey(const wxKeyEvent& event);

    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
    void Render(wxDC& dc);

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void LayoutButtons();
    void TrackSecond(int position, wxPoint screen);
    void TrackPopup();
    void OnOpenPopup();
    void PostOpenPopup();
    void CloseForSwitching();
    void SetShowAccel(bool show);
    void SetHot(int index);
    void TakeFocus();
    void GiveFocusBack();
    bool OnTopKey(int keyCode);
    bool OnOutside(wxEventType type, wxPoint screen);
    void OnClosed(MenuCloseReason reason, int command);
    void OnMenuSelect(MenuItem& menu, int index);
    void Notify(wxEventType type, MenuItem* menu, int item, unsigned flags);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);

    std::unique_ptr<MenuItem> m_pMenu;
    wxFont m_font;
    int m_nItemCount = 0;
    int m_nCurItem = -1;
    wxPoint m_ptLastMouse{-1, -1};
    bool m_bOpenedByKey = false;
    wxWeakRef<wxWindow> m_pSavedFocus;
    // Where the caret and the selection of m_pSavedFocus were, when it is a text field.
    struct SavedCaret {
        bool valid = false;
        long insertion = 0;
        long from = 0;
        long to = 0;
    } m_savedCaret;
    bool m_holdsFocus = false;  // the bar took the focus (Escape in a popup) and has not lost it since
    wxWeakRef<wxWindow> m_frame;  // the top-level window whose focus changes the bar watches
    bool m_bShowAccel = true;
    bool m_bKeepAccel = false;
    bool m_bSwitching = false;
    CToolBarImageList m_imageList;
    std::vector<int> m_arrImageCommands;
    bool m_bKeyboardCues = false;
    bool m_bActive = true;

    std::vector<wxRect> m_buttons;
    int m_hot = -1;
    int m_pressed = -1;
    wxEvtHandler* m_target = nullptr;
    std::vector<Rgb> m_band;
    int m_bandOffset = 0;
    MenuLook m_look = MenuLook::Bar;
    wxString m_sideBarText;
    int m_sideBarWidth = 0;
    CMenuTracker m_tracker;
    std::unique_ptr<MenuItem> m_pSecondMenu;
    bool m_trackingSecond = false;
    std::function<bool()> m_cuesSource;
};

}  // namespace corv::controls
