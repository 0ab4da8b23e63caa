// The outlook bar: a stack of folder bands with the selected folder's items between them as icons with
// labels. Hover marks, a selection frame and pulse, up and down scroll buttons, dragging items to a new place,
// a context menu (icon style, delete, rename) and renaming folders and items in place. A folder may show a
// window of its own instead of items; a change of the selected folder slides the new folder in or the old one
// out. Clicks, renames, drags and folder changes go to the owner's notify handler; for renames and drags its
// nonzero answer lets the bar make the change.
#pragma once

#include <wx/imaglist.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <memory>

#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/outbar_model.h"

namespace corv::controls {

class CMenuTracker;
class CGfxOutBarCtrl;

// The in-place editor of a folder name or an item label. Enter ends the edit, Escape cancels it, and so does
// an empty text; losing the focus ends it too. An item's editor widens to its text as it is typed.
class COutBarLabelEdit : public wxTextCtrl {
public:
    COutBarLabelEdit(CGfxOutBarCtrl* bar, int kind, int index, const wxString& text, const wxRect& rect,
                     long style);
    int Kind() const { return m_kind; }
    int Index() const { return m_index; }

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void Finish(bool cancelled);
    void GrowToText();

    CGfxOutBarCtrl* m_bar;
    int m_kind;
    int m_index;
    bool m_done = false;
};

class CGfxOutBarCtrl : public wxWindow {
public:
    using NotifyHandler = std::function<long(int code, const OutBarEventInfo& info)>;

    static constexpr int ID_SMALL_ICONS = 50000;
    static constexpr int ID_LARGE_ICONS = 50001;
    static constexpr int ID_RENAME = 50002;
    static constexpr int ID_DELETE = 50003;
    // The toolbar resource whose images the context menu takes.
    static constexpr int kContextMenuToolbar = 128;

    CGfxOutBarCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, std::uint32_t flags = kOutBarDefaultFlags);
    ~CGfxOutBarCtrl() override;

    // The inside colour every bar made from now on starts with: the program sets the colour its settings
    // keep for the bar; RGB(66, 92, 132) until it does.
    static void SetDefaultBackground(const wxColour& colour);
    static wxColour DefaultBackground();

    void SetNotifyHandler(NotifyHandler handler) { m_notify = std::move(handler); }
    std::uint32_t GetFlags() const { return m_model.Flags(); }
    void ModifyFlags(std::uint32_t remove, std::uint32_t add);

    int AppendFolder(const wxString& name, std::uint32_t value);
    // A folder that shows the window `child` (a child of the bar) on the inside area in place of items: the
    // window is shown while the folder is selected and hidden otherwise.
    int AppendWindowFolder(const wxString& name, wxWindow* child, std::uint32_t value);
    // The folder's window (a negative index: the selected folder's); null for an item folder or no folder.
    wxWindow* GetFolderWindow(int folder) const;
    int InsertFolderItem(int folder, int index, const wxString& label, int image, std::uint32_t value);
    // Asks first while delete confirmation is on (the default); anything but Yes keeps the folder.
    void DeleteFolder(int index);
    void DeleteFolderItem(int index);
    void SetConfirmDelete(bool confirm) { m_bConfirmDelete = confirm; }
    void SelectFolder(int index);
    int GetSelectedFolder() const { return m_model.SelectedFolder(); }
    int GetFolderCount() const { return m_model.FolderCount(); }
    int GetItemCount() const { return m_model.ItemCount(); }
    int GetSelectedItem() const { return m_model.SelectedItem(); }
    // Marks an item of the selected folder as selected, as a click does, without telling the owner.
    void SetSelectedItem(int index);
    void SetSmallIconStyle(bool small);
    bool IsSmallIconStyle() const { return m_model.SmallIcons(); }
    // kind 1: the small-icon list, 2: the large-icon list; returns the previous one (null for another kind).
    wxImageList* SetIconList(wxImageList* list, int kind);
    wxImageList* GetIconList(int kind) const;
    // A folder's own list of the kind, used in place of the bar's for its items (null: the bar's); returns the
    // previous one, null for another kind or a folder that does not exist.
    wxImageList* SetFolderIconList(int folder, wxImageList* list, int kind);
    wxString GetItemLabel(int index) const;
    std::uint32_t GetItemValue(int index) const;
    void SetItemValue(int index, std::uint32_t value);
    int GetItemIcon(int index) const;
    void SetItemIcon(int index, int image);
    std::uint32_t GetFolderValue(int folder) const;
    wxString GetFolderName(int folder) const;
    void SetSelectionPulse(int interval);
    using wxWindow::SetBackgroundColour;
    void SetBackgroundColour(int red, int green, int blue);
    void SetLabelColour(const wxColour& colour);

    void BeginFolderRename(int index);
    void BeginItemRename(int index);
    COutBarLabelEdit* LabelEditor() const { return m_editor; }

    int HitTest(const wxPoint& point, int& index) const;
    // Client rectangles of the layout, for those who need to point at them.
    Rect ClientRect() const;
    Rect ItemRect(int index) const { return m_model.ItemRect(index, ClientRect(), Parts()); }
    Rect IconRect(int index) const { return m_model.IconRect(index, ClientRect(), Parts()); }
    Rect BandRect(int folder) const { return m_model.BandRect(folder, ClientRect()); }
    Rect UpButtonRect() const { return m_model.UpButtonRect(ClientRect()); }
    Rect DownButtonRect() const { return m_model.DownButtonRect(ClientRect()); }
    int FirstItem() const { return m_model.FirstItem(); }
    bool IsDragging() const { return m_dragging; }
    // While the selected folder changes with the sliding picture: the top of the sliding part, in client
    // coordinates. The selection changes once the slide has ended.
    bool IsAnimating() const { return m_anim.active; }
    int AnimationTop() const { return m_anim.y; }
    int HotItem() const { return m_nHotItem; }
    bool IsMenuOpen() const;

    void Render(wxDC& dc);
    // Called by the label editor when an edit ends with a text.
    void EndLabelEdit(int kind, int index, const wxString& text);
    void EditorGone(COutBarLabelEdit* editor);

private:
    // What a folder carries beside its items: the window it shows and its own image lists.
    struct FolderExtras {
        wxWeakRef<wxWindow> window;
        wxImageList* smallImages = nullptr;
        wxImageList* largeImages = nullptr;
    };
    // The sliding picture of a change of the selected folder: the part that stays, the part that slides, where
    // the sliding part is and where it stops.
    struct Animation {
        bool active = false;
        int target = -1;
        wxBitmap still;
        wxBitmap moving;
        int y = 0;
        int end = 0;
        int step = 0;
    };

    const FolderExtras* Extras(int folder) const;
    wxWindow* SelectedWindow() const;
    void PlaceFolderWindows();
    bool StartAnimation(int folder);
    void OnAnimationTimer();
    void FinishSelect(int folder);
    void EndAnimation();
    wxBitmap Picture(int folder);
    void RenderBar(wxDC& dc);
    std::vector<OutBarItemParts> Parts() const;
    wxImageList* ListForStyle() const;
    long Notify(int code, const OutBarEventInfo& info);
    void DrawBand(wxDC& dc, int folder);
    void DrawItem(wxDC& dc, int item, const std::vector<OutBarItemParts>& parts);
    void DrawDragMark(wxDC& dc, const std::vector<OutBarItemParts>& parts);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnHoverTimer();
    void OnScrollTimer();
    void OnPulseTimer();
    void ScrollStep();
    void EndPress();
    void OnMenuCommand(int command);

    OutBarModel m_model;
    std::vector<FolderExtras> m_extras;  // one per folder, in the folders' order
    NotifyHandler m_notify;
    wxFont m_font;
    wxColour m_crBack{66, 92, 132};
    wxColour m_crShadow{181, 178, 173};
    wxColour m_crText{255, 255, 255};
    wxColour m_crFace{236, 233, 216};
    wxColour m_crHilight;
    wxColour m_crDarkEdge{181, 178, 173};
    wxImageList* m_pLargeImages = nullptr;
    wxImageList* m_pSmallImages = nullptr;
    bool m_bConfirmDelete = true;

    int m_nHotFolder = -1;
    int m_nHotItem = -1;
    bool m_bHotPressed = false;
    int m_pressedItem = -1;   // the item pressed with the left button, while the button is down
    bool m_dragging = false;
    int m_nDragMark = -1;
    int m_pressedButton = 0;  // OBH_UP or OBH_DOWN while a scroll button is held
    bool m_buttonPushed = false;
    int m_nPulseInterval = 0;
    int m_nPulseStep = 0;
    int m_nAnimDelay = 10;  // milliseconds between the steps of the sliding picture
    Animation m_anim;
    int m_nMenuHit = OBH_NOTHING;
    int m_nMenuIndex = -1;
    COutBarLabelEdit* m_editor = nullptr;
    std::unique_ptr<CMenuTracker> m_menu;
    MenuItem m_contextMenu;  // the open context menu's items
    wxTimer m_hoverTimer;
    wxTimer m_scrollTimer;
    wxTimer m_pulseTimer;
    wxTimer m_animTimer;
};

}  // namespace corv::controls
