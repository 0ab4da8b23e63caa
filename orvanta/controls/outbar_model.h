// The outlook bar's folders and items, its layout and hit test, apart from any window: folder bands stacked at
// the top (the selected one and those before it) and at the bottom (those after it), the selected folder's
// items between them as icons with labels, scroll buttons, and where a dragged item lands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

inline constexpr std::uint32_t OBF_SMALL_ICONS = 0x001;
inline constexpr std::uint32_t OBF_RENAME_FOLDERS = 0x004;
inline constexpr std::uint32_t OBF_RENAME_ITEMS = 0x008;
inline constexpr std::uint32_t OBF_DELETE_FOLDERS = 0x010;
inline constexpr std::uint32_t OBF_DELETE_ITEMS = 0x020;
inline constexpr std::uint32_t OBF_RESERVED_40 = 0x040;
inline constexpr std::uint32_t OBF_DRAG_ITEMS = 0x080;
inline constexpr std::uint32_t OBF_ANIMATE_FOLDERS = 0x100;
inline constexpr std::uint32_t OBF_SELECTION_FRAME = 0x200;
inline constexpr std::uint32_t kOutBarDefaultFlags = 0x3FC;

// Notification codes the bar sends to its owner.
inline constexpr int OUTBAR_ITEM_CLICKED = 1;
inline constexpr int OUTBAR_ITEM_EDITED = 2;
inline constexpr int OUTBAR_FOLDER_EDITED = 3;
inline constexpr int OUTBAR_ITEM_DRAGGED = 4;
inline constexpr int OUTBAR_FOLDER_CHANGED = 5;

// Hit kinds.
inline constexpr int OBH_NOTHING = -1;
inline constexpr int OBH_FOLDER = 0;
inline constexpr int OBH_ITEM = 1;
inline constexpr int OBH_UP = 2;
inline constexpr int OBH_DOWN = 3;

struct OutBarEventInfo {
    int nIndex = -1;
    std::string pszText;
    int nFolder = -1;
    int nItem = -1;
};

struct COutBarItem {
    int image = -1;  // negative: no icon
    std::string label;
    std::uint32_t value = 0;
};

struct COutBarFolder {
    std::string name;
    std::uint32_t value = 0;
    std::vector<COutBarItem> items;
};

// The measured parts of one item: its icon (0 x 0 without one) and its label.
struct OutBarItemParts {
    int iconWidth = 0;
    int iconHeight = 0;
    int labelWidth = 0;
    int labelHeight = 0;
};

struct OutBarMetrics {
    int folderHeight = 22;
    int smallLabelGap = 4;
    int largeLabelGap = 3;
    int smallSpacing = 10;
    int largeSpacing = 8;
    int leftMargin = 5;
    int topMargin = 5;
    int scrollButton = 16;  // side of the up and down buttons
};

class OutBarModel {
public:
    std::uint32_t Flags() const { return m_dwFlags; }
    void ModifyFlags(std::uint32_t remove, std::uint32_t add) { m_dwFlags = (m_dwFlags & ~remove) | add; }
    bool SmallIcons() const { return (m_dwFlags & OBF_SMALL_ICONS) != 0; }

    int AppendFolder(const std::string& name, std::uint32_t value);
    // -1 when the folder does not exist; an index below 0 or beyond the count appends.
    int InsertFolderItem(int folder, int index, const std::string& label, int image, std::uint32_t value);
    // The folder goes; when it was the selected one or lay above it, the selection moves to the folder just
    // above the deleted one (the first when there is none above). Returns the folder to select (-1: none
    // left), or -2 for an invalid index.
    int DeleteFolder(int index);
    // An item of the selected folder; the selected item keeps its identity (cleared when it is the one deleted).
    bool DeleteFolderItem(int index);
    // Makes f the selected folder and resets the scroll position and the item selection.
    void SelectFolder(int f);

    int FolderCount() const { return static_cast<int>(m_folders.size()); }
    int SelectedFolder() const { return m_nSelFolder; }
    const COutBarFolder* Folder(int f) const;
    // Items of the selected folder (0 when it names no folder).
    int ItemCount() const;
    const COutBarItem* Item(int index) const;
    bool SetItemLabel(int index, const std::string& label);
    bool SetFolderName(int folder, const std::string& name);
    bool SetItemValue(int index, std::uint32_t value);
    bool SetItemIcon(int index, int image);

    int SelectedItem() const { return m_nSelItem; }
    void SetSelectedItem(int item) { m_nSelItem = item; }
    int FirstItem() const { return m_nFirstItem; }
    void SetFirstItem(int first) { m_nFirstItem = first; }

    // Moves the dragged item before the drop position (count: to the end).
    bool MoveItem(int from, int position);

    // Geometry, in client coordinates; parts holds the measured parts of the selected folder's items.
    Rect BandRect(int folder, const Rect& client) const;
    Rect InsideRect(const Rect& client) const;
    Rect ItemRect(int item, const Rect& client, const std::vector<OutBarItemParts>& parts) const;
    Rect IconRect(int item, const Rect& client, const std::vector<OutBarItemParts>& parts) const;
    Rect LabelRect(int item, const Rect& client, const std::vector<OutBarItemParts>& parts) const;
    int LastVisibleItem(const Rect& client, const std::vector<OutBarItemParts>& parts) const;
    bool UpShown() const { return m_nFirstItem >= 1; }
    bool DownShown(const Rect& client, const std::vector<OutBarItemParts>& parts) const;
    Rect UpButtonRect(const Rect& client) const;
    Rect DownButtonRect(const Rect& client) const;
    int HitTest(int x, int y, const Rect& client, const std::vector<OutBarItemParts>& parts, int& index) const;
    // Where a dragged item dropped at a point would go: an item index (before it), the item count (after the
    // last), or -1 for nowhere.
    int DropPosition(int x, int y, const Rect& client, const std::vector<OutBarItemParts>& parts) const;
    // Scroll steps of the buttons; false when the step is refused.
    bool ScrollUp();
    bool ScrollDown(const Rect& client, const std::vector<OutBarItemParts>& parts);

    const OutBarMetrics& Metrics() const { return m_metrics; }

private:
    int ItemWidth(const OutBarItemParts& p) const;
    int ItemHeight(const OutBarItemParts& p) const;
    int ItemY(int item, const Rect& inside, const std::vector<OutBarItemParts>& parts) const;
    int Offset(const std::vector<OutBarItemParts>& parts) const;
    bool HasSelectedFolder() const { return m_nSelFolder >= 0 && m_nSelFolder < FolderCount(); }

    std::vector<COutBarFolder> m_folders;
    std::uint32_t m_dwFlags = kOutBarDefaultFlags;
    int m_nSelFolder = 1;  // the owner selects a folder after adding its folders
    int m_nSelItem = -1;
    int m_nFirstItem = 0;
    OutBarMetrics m_metrics;
};

}  // namespace corv::controls
