// Report lists of texts. CFlatHeaderListCtrl only moves the header's sort mark on a header click (and not even
// that when its header is not sortable). The two sorting lists keep a copy of every row's texts with an
// application value and sort their rows when a header is clicked: CFlatSortListCtrl gets its columns from its
// owner, CSortListCtrl from a definition text, and keeps its column widths in the per-user profile. Row
// operations check the row index; a sort carries each row's selection with it.
#pragma once

#include "orvanta/controls/sort_list_logic.h"

#include <wx/listctrl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corv {
class Registry;
}

namespace corv::controls {

class CFlatHeaderListCtrl : public wxListCtrl {
public:
    CFlatHeaderListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = 0);
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }

private:
    void OnColumnClick(wxListEvent& event);
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
};

class CSortableList : public wxListCtrl {
public:
    struct ListRowData {
        std::vector<std::string> texts;
        std::uint32_t dwData = 0;
    };

    CSortableList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

    // Appends a row of m_nColumns texts (missing ones empty); returns its index.
    int AddItem(const std::vector<std::string>& texts);
    bool SetItemText(int row, int column, const std::string& text);
    bool SetItemData(int row, std::uint32_t value);
    // 0 for a row that does not exist.
    std::uint32_t GetItemData(int row) const;
    // Null for a row that does not exist.
    const std::vector<std::string>* GetItemTexts(int row) const;
    // The row whose application value is `value` where it is now, -1 for none.
    int FindItemData(std::uint32_t value) const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    int RowCount() const { return static_cast<int>(m_rows.size()); }

    // Sorts on a column as a header click does (the direction follows the clicks).
    void SortOnColumn(int column);
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }

    // Column widths in the profile's section "ListCtrls", under the list's id.
    void SaveColumnState(Registry& registry) const;
    void LoadColumnState(const Registry& registry);

protected:
    int m_nColumns = 0;
    virtual bool StoresWidths() const { return false; }
    // While a sort puts the selection back on the rows it moved, the list's selection notices stay inside:
    // the owner hears of the user's clicks, not of rows changing places.
    bool TryBefore(wxEvent& event) override;

private:
    void OnColumnClick(wxListEvent& event);
    void ShowRow(int row);
    bool m_bRestoringSelection = false;

    std::vector<ListRowData> m_rows;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
};

class CFlatSortListCtrl : public CSortableList {
public:
    CFlatSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = 0)
        : CSortableList(parent, id, pos, size, style)
    {
    }
    // The number of texts each row carries; the owner inserts the columns.
    void SetColumnCount(int columns) { m_nColumns = columns; }
};

class CSortListCtrl : public CSortableList {
public:
    CSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0)
        : CSortableList(parent, id, pos, size, style)
    {
    }
    // "Name,120;Command,200": inserts the columns; false when an insertion failed.
    bool SetColumns(const std::string& definition);

protected:
    bool StoresWidths() const override { return true; }
};

}  // namespace corv::controls
