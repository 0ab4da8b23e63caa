/*
 * Edits the folders and items and derives the bar's rectangles from the client area, the measured
 * parts and two shared indexes: the selected folder and the first visible item. InsideRect finds
 * the space between the bands, ItemY stacks item heights in it, and the item, icon and label
 * rectangles shift that stack up by Offset. HitTest and DropPosition search those rectangles, so
 * drawing and clicking agree only if both use the same client and parts. The parts must follow the
 * selected folder's items in order. DeleteFolder leaves the selected index alone; the caller
 * passes its result to SelectFolder.
 */
#include "orvanta/controls/outbar_model.h"

#include <algorithm>

namespace corv::controls {
namespace {

// The right and bottom edges are excluded, so of two bands that share an edge only one claims a
// point on it.
bool Contains(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

int OutBarModel::AppendFolder(const std::string& name, std::uint32_t value)
{
    m_folders.push_back(COutBarFolder{name, value, {}});
    return FolderCount() - 1;
}

int OutBarModel::InsertFolderItem(int folder, int index, const std::string& label, int image, std::uint32_t value)
{
    if (folder < 0 || folder >= FolderCount())
        return -1;
    auto& items = m_folders[static_cast<std::size_t>(folder)].items;
    if (index < 0 || index > static_cast<int>(items.size()))
        index = static_cast<int>(items.size());
    items.insert(items.begin() + index, COutBarItem{image, label, value});
    // An item inserted at or before the selected one pushes it down: with item 2 selected,
    // inserting at 2 makes it 3. A selection of -1 stays, because index is at least 0 here.
    if (folder == m_nSelFolder && m_nSelItem >= index)
        ++m_nSelItem;
    return index;
}

int OutBarModel::DeleteFolder(int index)
{
    if (index < 0 || index >= FolderCount())
        return -2;
    m_folders.erase(m_folders.begin() + index);
    // Deleting the selected folder or one above it selects the folder just above the deleted one.
    int select = m_nSelFolder;
    if (m_nSelFolder >= index)
        select = index - 1;
    // Deleting folder 0 while it or a later one is selected gives -1, which becomes 0 as long as a
    // folder remains.
    if (select < 0 && FolderCount() > 0)
        select = 0;
    return select;
}

bool OutBarModel::DeleteFolderItem(int index)
{
    if (!HasSelectedFolder())
        return false;
    auto& items = m_folders[static_cast<std::size_t>(m_nSelFolder)].items;
    if (index < 0 || index >= static_cast<int>(items.size()))
        return false;
    items.erase(items.begin() + index);
    if (m_nSelItem == index)
        m_nSelItem = -1;
    else if (m_nSelItem > index)
        --m_nSelItem;
    // Keeps the scroll position on an existing item: with five items and the last one first in
    // view, deleting one lowers it from 4 to 3. An emptied folder gives 0.
    m_nFirstItem = std::min(m_nFirstItem, std::max(static_cast<int>(items.size()) - 1, 0));
    return true;
}

// The index is not checked; one that names no folder makes ItemCount return 0 and Item return
// null. Scroll position and selection are reset because they index the previous folder's items.
void OutBarModel::SelectFolder(int f)
{
    m_nSelFolder = f;
    m_nFirstItem = 0;
    m_nSelItem = -1;
}

const COutBarFolder* OutBarModel::Folder(int f) const
{
    return f >= 0 && f < FolderCount() ? &m_folders[static_cast<std::size_t>(f)] : nullptr;
}

int OutBarModel::ItemCount() const
{
    return HasSelectedFolder() ? static_cast<int>(m_folders[static_cast<std::size_t>(m_nSelFolder)].items.size()) : 0;
}

const COutBarItem* OutBarModel::Item(int index) const
{
    // ItemCount is 0 without a selected folder, so this one test also covers that case, and the
    // setters below rely on it before they index.
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return &m_folders[static_cast<std::size_t>(m_nSelFolder)].items[static_cast<std::size_t>(index)];
}

bool OutBarModel::SetItemLabel(int index, const std::string& label)
{
    if (!Item(index))
        return false;
    m_folders[static_cast<std::size_t>(m_nSelFolder)].items[static_cast<std::size_t>(index)].label = label;
    return true;
}

bool OutBarModel::SetFolderName(int folder, const std::string& name)
{
    if (!Folder(folder))
        return false;
    m_folders[static_cast<std::size_t>(folder)].name = name;
    return true;
}

bool OutBarModel::SetItemValue(int index, std::uint32_t value)
{
    if (!Item(index))
        return false;
    m_folders[static_cast<std::size_t>(m_nSelFolder)].items[static_cast<std::size_t>(index)].value = value;
    return true;
}

bool OutBarModel::SetItemIcon(int index, int image)
{
    if (!Item(index))
        return false;
    m_folders[static_cast<std::size_t>(m_nSelFolder)].items[static_cast<std::size_t>(index)].image = image;
    return true;
}

bool OutBarModel::MoveItem(int from, int position)
{
    const int count = ItemCount();
    if (from < 0 || from >= count || position < 0 || position > count)
        return false;
    auto& items = m_folders[static_cast<std::size_t>(m_nSelFolder)].items;
    COutBarItem moved = items[static_cast<std::size_t>(from)];
    items.erase(items.begin() + from);
    // The position counts gaps in the list before the removal, so a gap after the item moves down
    // by one. In A B C D, moving 0 to position 3 inserts at 2 and gives B C A D; positions from
    // and from + 1 leave the order as it was.
    const int at = position == count ? count - 1 : (position > from ? position - 1 : position);
    items.insert(items.begin() + at, std::move(moved));
    return true;
}

// With bands 22 high, a client from 0 to 400, four folders and folder 1 selected, the bands run -1
// to 21, 21 to 43, 356 to 378 and 378 to 400.
Rect OutBarModel::BandRect(int folder, const Rect& client) const
{
    const int n = FolderCount();
    const int h = m_metrics.folderHeight;
    Rect band{client.left, 0, client.right, 0};
    if (folder <= m_nSelFolder) {
        band.top = client.top + folder * h - 1;
        band.bottom = band.top + h;
    } else {
        band.top = client.bottom - h * (n - folder);
        band.bottom = client.bottom - h * (n - folder - 1);
    }
    return band;
}

Rect OutBarModel::InsideRect(const Rect& client) const
{
    if (FolderCount() == 0)
        return client;
    Rect inside = client;
    // Top and bottom meet the neighbouring bands of BandRect: in its example the items get 43 to
    // 356. A change to the band arithmetic, including the -1, has to be made in both.
    inside.top += (m_nSelFolder + 1) * m_metrics.folderHeight - 1;
    inside.bottom -= (FolderCount() - m_nSelFolder - 1) * m_metrics.folderHeight;
    return inside;
}

int OutBarModel::ItemWidth(const OutBarItemParts& p) const
{
    return SmallIcons() ? p.labelWidth + 4 + p.iconWidth : std::max(p.iconWidth, p.labelWidth);
}

// Small icons sit beside the label, so the taller part decides; large ones are stacked. A 32 pixel
// icon over a 13 pixel label takes 32 + 3 + 13 + 8 = 56.
int OutBarModel::ItemHeight(const OutBarItemParts& p) const
{
    return SmallIcons() ? std::max(p.iconHeight, p.labelHeight)
                        : p.iconHeight + m_metrics.largeLabelGap + p.labelHeight + 8;
}

// The unscrolled top of an item, before any margin: each earlier item adds its height and one
// spacing, so with large items 56 high, item 2 starts 2 * 64 = 128 below the top. The loop also
// stops at the end of parts, which bounds an index that is too large.
int OutBarModel::ItemY(int item, const Rect& inside, const std::vector<OutBarItemParts>& parts) const
{
    const int spacing = SmallIcons() ? m_metrics.smallSpacing : m_metrics.largeSpacing;
    int y = inside.top;
    for (int i = 0; i < item && i < static_cast<int>(parts.size()); ++i)
        y += ItemHeight(parts[static_cast<std::size_t>(i)]) + spacing;
    return y;
}

// The scroll distance in pixels is the height of the items above the first visible one, measured
// from an empty rectangle. Subtracting it puts that item at the top.
int OutBarModel::Offset(const std::vector<OutBarItemParts>& parts) const
{
    return ItemY(m_nFirstItem, Rect{}, parts);
}

Rect OutBarModel::ItemRect(int item, const Rect& client, const std::vector<OutBarItemParts>& parts) const
{
    if (item < 0 || item >= static_cast<int>(parts.size()))
        return Rect{};
    const Rect inside = InsideRect(client);
    const OutBarItemParts& p = parts[static_cast<std::size_t>(item)];
    // Items before the first visible one get rectangles above the inside area rather than empty
    // ones.
    const int top = ItemY(item, inside, parts) + m_metrics.topMargin - Offset(parts);
    if (SmallIcons())
        return Rect{inside.left + m_metrics.leftMargin, top, inside.left + ItemWidth(p), top + ItemHeight(p)};
    return Rect{inside.left, top, inside.right, top + ItemHeight(p)};
}

Rect OutBarModel::IconRect(int item, const Rect& client, const std::vector<OutBarItemParts>& parts) const
{
    if (item < 0 || item >= static_cast<int>(parts.size()))
        return Rect{};
    const Rect inside = InsideRect(client);
    const OutBarItemParts& p = parts[static_cast<std::size_t>(item)];
    const int spacing = SmallIcons() ? m_metrics.smallSpacing : m_metrics.largeSpacing;
    // The spacing stands in for the top margin here. By default 10 - 5 for small icons and 8 - 3
    // for large ones both equal topMargin, so the icon starts level with ItemRect; changing one
    // metric alone separates them.
    const int y = ItemY(item, inside, parts) + spacing;
    const int offset = Offset(parts);
    if (SmallIcons()) {
        const int top = y - 5 - offset;
        return Rect{inside.left + 7, top, inside.left + 7 + p.iconWidth, top + p.iconHeight};
    }
    const int left = inside.left + (inside.Width() - p.iconWidth) / 2;
    return Rect{left, y - offset - 3, left + p.iconWidth, y + p.iconHeight - offset - 2};
}

Rect OutBarModel::LabelRect(int item, const Rect& client, const std::vector<OutBarItemParts>& parts) const
{
    if (item < 0 || item >= static_cast<int>(parts.size()))
        return Rect{};
    const Rect inside = InsideRect(client);
    const OutBarItemParts& p = parts[static_cast<std::size_t>(item)];
    const int spacing = SmallIcons() ? m_metrics.smallSpacing : m_metrics.largeSpacing;
    const int y = ItemY(item, inside, parts) + spacing;
    const int offset = Offset(parts);
    const int width = ItemWidth(p);
    if (SmallIcons())
        return Rect{inside.left + 7, y - offset, inside.left + 7 + width, y - offset + ItemHeight(p)};
    const int left = inside.left + (inside.Width() - width) / 2;
    // Worked back from the item's height. For the 56 pixel item the label runs from 41 to 54 below
    // ItemY and the icon from 5 to 38, which leaves largeLabelGap between them.
    const int bottom = y + ItemHeight(p) - offset - 2 - 8;
    return Rect{left, bottom - p.labelHeight, left + width, bottom};
}

int OutBarModel::LastVisibleItem(const Rect& client, const std::vector<OutBarItemParts>& parts) const
{
    const Rect inside = InsideRect(client);
    // Only items that fit completely count, but the first one is returned even when it does not
    // fit or there are none.
    int last = m_nFirstItem;
    for (int i = m_nFirstItem; i < static_cast<int>(parts.size()); ++i) {
        if (ItemRect(i, client, parts).bottom > inside.bottom)
            break;
        last = i;
    }
    return last;
}

bool OutBarModel::DownShown(const Rect& client, const std::vector<OutBarItemParts>& parts) const
{
    // The empty test is needed because LastVisibleItem never returns -1 for an empty list scrolled
    // to 0, which would show the button.
    return !parts.empty() && LastVisibleItem(client, parts) != static_cast<int>(parts.size()) - 1;
}

Rect OutBarModel::UpButtonRect(const Rect& client) const
{
    const Rect inside = InsideRect(client);
    const int side = m_metrics.scrollButton;
    const int left = inside.right - side - 5;
    return Rect{left, inside.top + 5, left + side, inside.top + 5 + side};
}

Rect OutBarModel::DownButtonRect(const Rect& client) const
{
    const Rect inside = InsideRect(client);
    const int side = m_metrics.scrollButton;
    const int left = inside.right - side - 5;
    return Rect{left, inside.bottom - side - 5, left + side, inside.bottom - 5};
}

int OutBarModel::HitTest(int x, int y, const Rect& client, const std::vector<OutBarItemParts>& parts,
                         int& index) const
{
    index = -1;
    // The order decides overlaps: the scroll buttons lie over the items, and an item cut off at
    // the bottom can reach under the lower bands, so both are tested before the items.
    if (UpShown() && Contains(UpButtonRect(client), x, y))
        return OBH_UP;
    if (DownShown(client, parts) && Contains(DownButtonRect(client), x, y))
        return OBH_DOWN;
    for (int f = 0; f < FolderCount(); ++f) {
        if (Contains(BandRect(f, client), x, y)) {
            index = f;
            return OBH_FOLDER;
        }
    }
    if (!HasSelectedFolder())
        return OBH_NOTHING;
    const Rect inside = InsideRect(client);
    for (int i = m_nFirstItem; i < static_cast<int>(parts.size()); ++i) {
        // Tops only increase from here, so no later item can be in view.
        if (ItemRect(i, client, parts).top > inside.bottom)
            break;
        bool hit = false;
        if (SmallIcons()) {
            hit = Contains(ItemRect(i, client, parts), x, y);
        } else {
            Rect label = LabelRect(i, client, parts);
            // Closes the default 3 pixel gap between icon and label, so that a point there still
            // hits the item.
            label.top -= 3;
            hit = Contains(IconRect(i, client, parts), x, y) || Contains(label, x, y);
        }
        if (hit) {
            index = i;
            return OBH_ITEM;
        }
    }
    return OBH_NOTHING;
}

int OutBarModel::DropPosition(int x, int y, const Rect& client, const std::vector<OutBarItemParts>& parts) const
{
    int index = -1;
    if (HitTest(x, y, client, parts, index) == OBH_ITEM)
        return index;
    if (parts.empty() || !HasSelectedFolder())
        return -1;
    const Rect inside = InsideRect(client);
    const Rect last = ItemRect(static_cast<int>(parts.size()) - 1, client, parts);
    // Only the free space below the last item means the end of the list; a point in a gap between
    // items falls through to -1.
    if (x >= inside.left && x < inside.right && y >= last.bottom && y < inside.bottom)
        return static_cast<int>(parts.size());
    return -1;
}

bool OutBarModel::ScrollUp()
{
    if (m_nFirstItem <= 0)
        return false;
    --m_nFirstItem;
    return true;
}

bool OutBarModel::ScrollDown(const Rect& client, const std::vector<OutBarItemParts>& parts)
{
    // Scrolling ends once the last item fits completely; each step before that takes one whole
    // item off the top.
    if (parts.empty() || ItemRect(static_cast<int>(parts.size()) - 1, client, parts).bottom <= InsideRect(client).bottom)
        return false;
    ++m_nFirstItem;
    return true;
}

}  // namespace corv::controls
