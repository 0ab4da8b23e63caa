// The "APN list" dialog: the editor of the APN catalogue. It lists every row in a list that sorts on a header
// click, copies a clicked row into the line of edits below the list, and adds, deletes, modifies and imports
// rows. Delete and Modify act on the row last clicked, wherever a sort has moved it, addressed by its rowid.
#pragma once

#include "orvanta/controls/ui/sort_list_ctrl.h"
#include "orvanta/core/ui/grey_dialog.h"
#include "orvanta/databases/apn_table.h"
#include "orvanta/databases/ui/catalogue_dialog.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxChoice;
class wxListEvent;
class wxTextCtrl;

namespace corv {

namespace controls {
class CShadeButton;
}

struct ApnListContext {
    DbLocation db;
    std::FILE* log = nullptr;  // the temporary log for open failures
    // A message box with an OK button; null: the desktop's own message box.
    std::function<void(const std::string& text)> message;
    // The import file the user picks; nullopt when the choice is cancelled. Null: a file dialog.
    std::function<std::optional<std::filesystem::path>()> chooseImportFile;
};

class CApnListDlg : public CGreyDialog {
public:
    enum {
        IDD = 347,
        IDC_APN_LIST = 1128,
        IDC_APN_TYPE = 1030,
        IDC_ADD = 1055,
        IDC_DELETE = 1056,
        IDC_MODIFY = 1057,
        IDC_IMPORT = 1123,
        IDC_ID = 1449,
        IDC_MCC = 1027,
        IDC_MNC = 1450,
        IDC_DIAL_NO = 1029,
        IDC_APN = 1169,
        IDC_USER_NAME = 1031,
        IDC_PASSWORD = 1338,
        IDC_URL = 1339,
        IDC_PROXY = 1340,
        IDC_PORT = 1341,
        IDC_PROFILE = 1033,
        IDC_COUNTRY = 1034,
        IDC_AUTHORITY_CODE = 1457,
    };
    static constexpr int kColumns = 13;

    static constexpr const char* kIncompleteText = "Please input the information completely!";
    static constexpr const char* kAddFailedText = "Fail to add a record!";
    static constexpr const char* kAddDoneText = "Success to add a record!";
    static constexpr const char* kDeleteSelectText = "Please select an item that you want to delete!";
    static constexpr const char* kDeleteFailedText = "Fail to delete a record!";
    static constexpr const char* kDeleteDoneText = "Success to delete a record!";
    static constexpr const char* kModifySelectText = "Please select an item that you want to modify!";
    static constexpr const char* kModifyFailedText = "Fail to modify a record!";
    static constexpr const char* kModifyDoneText = "Success to modify a record!";
    static constexpr const char* kRowGoneText = "The record is no longer in the APN list!";

    CApnListDlg(wxWindow* parent, ApnListContext context);

    void LoadList();

    controls::CFlatSortListCtrl* List() const { return m_list; }
    wxChoice* TypeCombo() const { return m_type; }
    // The edit of a list column 0..12 (column 5, the type, has the combo instead: null).
    wxTextCtrl* Edit(int column) const { return m_edits[static_cast<std::size_t>(column)]; }
    wxWindow* Button(int id) const;
    // Where the row last clicked is now in the list, -1 for none.
    int HotItem() const { return m_rows.HotItem(); }

private:
    void OnInitDialog();
    void OnClickList(wxListEvent& event);
    void OnAdd();
    void OnDelete();
    void OnModify();
    void OnImport();

    void Message(const std::string& text);
    // The eleven edits and the type combo as a record; the type is the combo's index, -1 with none chosen.
    ApnRecord RecordFromEdits() const;
    bool EditsComplete(const ApnRecord& record);
    // Tells how a change to the hot row went; reloads the list where the catalogue changed or lost the row.
    void ReportHotRowChange(ApnOutcome outcome, const char* failedText, const char* doneText);

    ApnListContext m_context;
    controls::CFlatSortListCtrl* m_list = nullptr;
    wxChoice* m_type = nullptr;
    std::array<wxTextCtrl*, kColumns> m_edits{};
    std::array<controls::CShadeButton*, 4> m_buttons{};
    CListedRows<ApnRow> m_rows;
};

}  // namespace corv
