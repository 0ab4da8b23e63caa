/*
 * Keeps report lists sorted by header clicks, with m_rows as the model and the wxListCtrl as its
 * display. Row n of one is row n of the other, so additions, deletions and sorts have to change
 * both. A click reaches SortOnColumn, which works out a new order, rearranges the model, rewrites
 * the cells through ShowRow and puts selection and focus back. Column widths travel to and from
 * the Registry as hex text under the window id.
 */
#include "orvanta/controls/ui/sort_list_ctrl.h"

#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace corv::controls {

namespace {

constexpr const char* kStateSection = "ListCtrls";

// Writes two lowercase digits per byte: the bytes 10 and 255 become "0aff".
std::string ToHex(const std::vector<std::uint8_t>& blob)
{
    std::string text;
    char pair[3];
    for (std::uint8_t b : blob) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// Reverses ToHex. An odd last digit is ignored, and a pair that cannot be read discards the whole
// result, so no partial blob reaches the decoder.
std::vector<std::uint8_t> FromHex(const std::string& text)
{
    std::vector<std::uint8_t> blob;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &v) != 1)
            return {};
        blob.push_back(static_cast<std::uint8_t>(v));
    }
    return blob;
}

}  // namespace

CFlatHeaderListCtrl::CFlatHeaderListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                         long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT)
{
    Bind(wxEVT_LIST_COL_CLICK, &CFlatHeaderListCtrl::OnColumnClick, this);
}

void CFlatHeaderListCtrl::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    // A header that is not sortable is no button: a click on it changes nothing.
    if (column < 0 || HasFlag(wxLC_NO_SORT_HEADER))
        return;
    // The previous column is an input here, so m_nSortColumn may change only afterwards.
    m_bSortAscending = NextSortAscending(column, m_nSortColumn, m_bSortAscending);
    m_nSortColumn = column;
    ShowSortIndicator(column, m_bSortAscending);
}

CSortableList::CSortableList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT)
{
    Bind(wxEVT_LIST_COL_CLICK, &CSortableList::OnColumnClick, this);
}

// The row goes to the end whatever the current sort. With 3 columns, two texts are padded with an
// empty third; with 2 columns, a third text is dropped. The index returned holds until a sort or
// deletion moves the row.
int CSortableList::AddItem(const std::vector<std::string>& texts)
{
    ListRowData row;
    row.texts.resize(static_cast<std::size_t>(std::max(m_nColumns, 1)));
    for (std::size_t i = 0; i < row.texts.size() && i < texts.size(); ++i)
        row.texts[i] = texts[i];
    const int index = static_cast<int>(m_rows.size());
    m_rows.push_back(std::move(row));
    InsertItem(index, wxString());
    ShowRow(index);
    return index;
}

// Bounded by both counts, because the owner of a CFlatSortListCtrl inserts columns separately from
// setting the number of texts.
void CSortableList::ShowRow(int row)
{
    const ListRowData& data = m_rows[static_cast<std::size_t>(row)];
    for (std::size_t c = 0; c < data.texts.size() && static_cast<int>(c) < GetColumnCount(); ++c)
        wxListCtrl::SetItem(row, static_cast<int>(c), wxString::FromUTF8(data.texts[c]));
}

// Rows keep the length AddItem gave them while the check uses m_nColumns, so the column count must
// be settled before rows are added.
bool CSortableList::SetItemText(int row, int column, const std::string& text)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= m_nColumns)
        return false;
    // The display goes first: if it refuses the text, the model stays unchanged and the two still
    // agree.
    if (!wxListCtrl::SetItem(row, column, wxString::FromUTF8(text)))
        return false;
    m_rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)] = text;
    return true;
}

// The value lives in the model alone, so it moves with its row in a sort; the control's own item
// data is not set.
bool CSortableList::SetItemData(int row, std::uint32_t value)
{
    if (row < 0 || row >= RowCount())
        return false;
    m_rows[static_cast<std::size_t>(row)].dwData = value;
    return true;
}

std::uint32_t CSortableList::GetItemData(int row) const
{
    if (row < 0 || row >= RowCount())
        return 0;
    return m_rows[static_cast<std::size_t>(row)].dwData;
}

// The pointer goes into m_rows: do not keep it across an addition, a deletion or a sort.
const std::vector<std::string>* CSortableList::GetItemTexts(int row) const
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)].texts;
}

// Among duplicates the topmost row wins. Rows start with the value 0, so a search for 0 also finds
// rows never given one.
int CSortableList::FindItemData(std::uint32_t value) const
{
    for (int row = 0; row < RowCount(); ++row)
        if (m_rows[static_cast<std::size_t>(row)].dwData == value)
            return row;
    return -1;
}

bool CSortableList::DeleteItem(int row)
{
    if (row < 0 || row >= RowCount())
        return false;
    m_rows.erase(m_rows.begin() + row);
    return wxListCtrl::DeleteItem(row);
}

void CSortableList::DeleteAllItems()
{
    m_rows.clear();
    wxListCtrl::DeleteAllItems();
}

void CSortableList::OnColumnClick(wxListEvent& event)
{
    if (event.GetColumn() >= 0)
        SortOnColumn(event.GetColumn());
}

void CSortableList::SortOnColumn(int column)
{
    if (column < 0 || column >= m_nColumns)
        return;
    m_bSortAscending = NextSortAscending(column, m_nSortColumn, m_bSortAscending);
    m_nSortColumn = column;
    ShowSortIndicator(column, m_bSortAscending);
    const auto col = static_cast<std::size_t>(column);
    // Views into the rows' strings, used only before the rows are moved below.
    std::vector<std::string_view> cells;
    for (const ListRowData& row : m_rows)
        cells.push_back(row.texts[col]);
    // One kind is chosen from the whole column, so that all pairs are compared by the same rule.
    const SortKind kind = ColumnSortKind(cells);
    const bool ascending = m_bSortAscending;
    // The rows' new order as their old positions, so the selection and the focus go where their rows go.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending order flips the test instead of reversing the result, so rows with equal cells
    // keep their relative order in both directions.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = CompareCells(kind, m_rows[static_cast<std::size_t>(a)].texts[col],
                                   m_rows[static_cast<std::size_t>(b)].texts[col]);
        return ascending ? c < 0 : c > 0;
    });
    constexpr long kMarks = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    std::vector<ListRowData> rows;
    std::vector<long> marks;
    rows.reserve(m_rows.size());
    for (int from : order) {
        rows.push_back(std::move(m_rows[static_cast<std::size_t>(from)]));
        // The control still shows the old order here, so `from` is the right index for its state.
        // Example: for "b", "a", "c" with "b" selected, ascending order is 1, 0, 2 and the
        // selection mark lands at row 1.
        marks.push_back(GetItemState(from, kMarks));
    }
    m_rows = std::move(rows);
    Freeze();
    m_bRestoringSelection = true;
    for (int row = 0; row < RowCount(); ++row) {
        ShowRow(row);
        // The mask covers both states, so marks left by the row formerly at this place are cleared
        // as well.
        SetItemState(row, marks[static_cast<std::size_t>(row)], kMarks);
    }
    m_bRestoringSelection = false;
    Thaw();
}

// Runs ahead of the event's handlers; returning true counts the notice as processed and ends its
// journey.
bool CSortableList::TryBefore(wxEvent& event)
{
    if (m_bRestoringSelection) {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LIST_ITEM_SELECTED || type == wxEVT_LIST_ITEM_DESELECTED ||
            type == wxEVT_LIST_ITEM_FOCUSED)
            return true;
    }
    return wxListCtrl::TryBefore(event);
}

// The window id is the key, so it must be the same on each run, and lists sharing an id share an
// entry. A list that does not store widths blanks its entry.
void CSortableList::SaveColumnState(Registry& registry) const
{
    const std::string name = std::to_string(GetId());
    if (!StoresWidths()) {
        (void)registry.WriteString(kStateSection, name, "");
        return;
    }
    std::vector<int> widths;
    for (int c = 0; c < GetColumnCount(); ++c)
        widths.push_back(GetColumnWidth(c));
    (void)registry.WriteString(kStateSection, name, ToHex(EncodeColumnState(widths)));
}

// Call it once the columns exist: their count goes into the decoding. Empty or undecodable text
// leaves the widths as they are.
void CSortableList::LoadColumnState(const Registry& registry)
{
    if (!StoresWidths())
        return;
    const std::string text = registry.GetString(kStateSection, std::to_string(GetId()));
    if (text.empty())
        return;
    if (auto widths = DecodeColumnState(FromHex(text), GetColumnCount())) {
        for (std::size_t c = 0; c < widths->size(); ++c)
            SetColumnWidth(static_cast<int>(c), (*widths)[c]);
        Refresh();
    }
}

// Columns are appended, so a second call adds to the first. "Name,120;Command,200" on an empty
// list inserts at 0 and 1 and leaves m_nColumns at 2. After a failure the columns already inserted
// stay.
bool CSortListCtrl::SetColumns(const std::string& definition)
{
    for (const ColumnDefinition& column : ParseColumnDefinition(definition)) {
        ++m_nColumns;
        if (InsertColumn(m_nColumns - 1, wxString::FromUTF8(column.name), wxLIST_FORMAT_LEFT, column.width) < 0)
            return false;
    }
    return true;
}

}  // namespace corv::controls
