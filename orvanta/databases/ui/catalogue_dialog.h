// What the catalogue editors (the APN list, the AT commands manager and its classification manager) have in
// common: the rows they show in a sortable list, their message box, their Esc key and their buttons.
#pragma once

#include "orvanta/controls/ui/sort_list_ctrl.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class wxDialog;
class wxString;
class wxWindow;

namespace corv {

namespace controls {
class CShadeButton;
}

// The rows a sortable list shows, kept in load order: each list row's item data is its row's index here, so a
// click finds its row wherever a sort has moved it. The row last clicked (the hot row) is kept as that index;
// a reload forgets it, since the rows it names may be gone: the user has to click a row again.
template <typename Row>
class CListedRows {
public:
    void Attach(controls::CSortableList* list) { m_list = list; }

    // Shows `rows` in place of all the list's rows, each with the texts `texts(index, row)` returns.
    template <typename Texts>
    void Reload(std::vector<Row> rows, Texts texts)
    {
        m_list->DeleteAllItems();
        m_nHotRow = -1;
        m_rows = std::move(rows);
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            m_list->SetItemData(m_list->AddItem(texts(i, m_rows[i])), static_cast<std::uint32_t>(i));
    }

    // The row shown at list position `item` (as a list event gives it) becomes the hot row and is returned;
    // null, with the hot row unchanged, where no row is there.
    const Row* Click(long item)
    {
        if (item < 0 || item >= m_list->RowCount())
            return nullptr;
        const std::size_t row = m_list->GetItemData(static_cast<int>(item));
        if (row >= m_rows.size())
            return nullptr;
        m_nHotRow = static_cast<int>(row);
        return &m_rows[row];
    }

    // Null for none.
    const Row* Hot() const { return m_nHotRow < 0 ? nullptr : &m_rows[static_cast<std::size_t>(m_nHotRow)]; }
    // The hot row's place in load order, -1 for none.
    int HotIndex() const { return m_nHotRow; }
    // Where the hot row is now in the list, -1 for none.
    int HotItem() const
    {
        return m_nHotRow < 0 ? -1 : m_list->FindItemData(static_cast<std::uint32_t>(m_nHotRow));
    }
    const std::vector<Row>& Rows() const { return m_rows; }
    // The rows in the order the list shows them now (after the user's last sort).
    std::vector<const Row*> Shown() const
    {
        std::vector<const Row*> shown;
        shown.reserve(m_rows.size());
        for (int item = 0; item < m_list->RowCount(); ++item) {
            const std::size_t row = m_list->GetItemData(item);
            if (row < m_rows.size())
                shown.push_back(&m_rows[row]);
        }
        return shown;
    }

private:
    controls::CSortableList* m_list = nullptr;
    std::vector<Row> m_rows;
    int m_nHotRow = -1;
};

// The catalogues' UTF-8 text and the controls' text, each way.
wxString FromUtf8(const std::string& text);
std::string ToUtf8(const wxString& text);

// `message` where it is set (a message box with an OK button), else the desktop's own message box over `owner`,
// with the icon given (wxICON_INFORMATION, ...; none by default).
void ShowDialogMessage(const std::function<void(const std::string&)>& message, wxWindow* owner,
                       const std::string& text, long icon = 0);

// Enter ends nothing; Esc and the close box end the dialog (the editors have no Cancel button for Esc to press).
void EscapeCloses(wxDialog* dialog);

// The editors' shade and text colours on a button, at its current size.
void ShadeLook(controls::CShadeButton* button);

// The button among `buttons` with the id `id`; null for none.
wxWindow* FindButton(std::span<controls::CShadeButton* const> buttons, int id);

}  // namespace corv
