// The "AT commands manager" dialog and its two helpers: the "AT classification manage" dialog that edits the
// classes, and the small "Export file select" dialog that asks for a workbook's path. The manager lists every
// command with its class; its editing buttons stay locked until the edit password is verified. Both lists sort
// on a header click; their row operations follow the row clicked wherever a sort moves it. The classes' list
// keeps its column widths in the user's profile from one opening to the next.
#pragma once

#include "orvanta/controls/ui/sort_list_ctrl.h"
#include "orvanta/core/ui/grey_dialog.h"
#include "orvanta/databases/atc_table.h"
#include "orvanta/databases/ui/catalogue_dialog.h"
#include "platform/registry.h"

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class wxChoice;
class wxListEvent;
class wxTextCtrl;

namespace corv {

namespace controls {
class CShadeButton;
}

struct AtcManageContext {
    DbLocation db;
    std::FILE* log = nullptr;   // the temporary log for open failures
    std::string editPassword;   // unlocks the editing buttons
    // A message box with an OK button and the icon given (wxICON_WARNING, ...; 0 none); null: the desktop's
    // own message box.
    std::function<void(const std::string& text, long icon)> message;
    // The user's profile, where the classes' list keeps its column widths; none: they are not kept.
    std::optional<Registry> profile = std::nullopt;
};

// Asks for a workbook path: typed into the edit or chosen with "...".
class CExportFileDlg : public wxDialog {
public:
    enum { IDD = 277, IDC_PATH = 1027, IDC_BROWSE = 1368, IDC_FILE_NAME = 1109 };
    static constexpr const char* kEmptyPathText = "File path is empty!";

    // import: caption "Import file select" and the button "Import"; else "Export file select" and "Export".
    CExportFileDlg(wxWindow* parent, bool import, std::function<void(const std::string&)> message);

    std::string m_strPath;  // the chosen path, after OK
    int m_bImport = 0;
    std::string m_replaceAgreed;  // the export path whose replacement the file dialog already agreed to

    wxTextCtrl* PathEdit() const { return m_path; }

private:
    void OnBrowse();
    void OnOK();

    std::function<void(const std::string&)> m_message;
    wxTextCtrl* m_path = nullptr;
};

class CAtcManageDlg_class : public CGreyDialog {
public:
    enum { IDD = 264, IDC_LIST = 1306, IDC_INDEX = 1307, IDC_NAME = 1308, IDC_ADD = 1055, IDC_DELETE = 1138,
           IDC_MODIFY = 1057 };
    static constexpr const char* kEmptyText = "Edit content should not be empty!";
    static constexpr const char* kNotNumberText = "The index should be a whole number!";
    static constexpr const char* kIndexExistsText = "The number of index has exist!";
    static constexpr const char* kAddFailedText = "Fail to add a record!";
    static constexpr const char* kAddDoneText = "Success to add a record!";
    static constexpr const char* kDeleteFailedText = "Fail to delete a record!";
    static constexpr const char* kSelectRowText = "Please select a row!";
    static constexpr const char* kIndexChangedText =
        "The name of index should not be changed!\r\nYou can click \"Add\" button to add a new index record!";
    static constexpr const char* kModifyFailedText = "Fail to modify a record!";
    static constexpr const char* kRowGoneText = "The classification is no longer in the database!";

    static constexpr const char* kColumnDefinition = "Index,50;Classification,200";

    CAtcManageDlg_class(wxWindow* parent, const AtcManageContext& context);
    ~CAtcManageDlg_class() override;

    void LoadList();
    controls::CSortListCtrl* List() const { return m_list; }
    wxTextCtrl* IndexEdit() const { return m_index; }
    wxTextCtrl* NameEdit() const { return m_name; }
    // Where the row last clicked is now in the list, -1 for none.
    int HotItem() const { return m_rows.HotItem(); }

private:
    void OnClickList(wxListEvent& event);
    void OnAdd();
    void OnDelete();
    void OnModify();
    void Message(const std::string& text);

    const AtcManageContext& m_context;
    controls::CSortListCtrl* m_list = nullptr;
    wxTextCtrl* m_index = nullptr;
    wxTextCtrl* m_name = nullptr;
    CListedRows<AtcClassRow> m_rows;
};

class CAtcManageDlg : public CGreyDialog {
public:
    // A catalogue text as one list cell: each line break shown as a return arrow between blanks.
    static std::string ListCellText(std::string_view text);

    enum {
        IDD = 263,
        IDC_LIST = 1302,
        IDC_CLASS = 1303,
        IDC_ATC = 1304,
        IDC_REFER = 1305,
        IDC_FUNC = 1001,
        IDC_ADD = 1055,
        IDC_DELETE = 1138,
        IDC_MODIFY = 1057,
        IDC_MANAGE = 1043,
        IDC_IMPORT = 1367,
        IDC_EXPORT = 1368,
        IDC_PASSWORD = 1338,
        IDC_VERIFY = 1339,
    };
    static constexpr const char* kWrongPasswordText = "Password is wrong!";
    static constexpr const char* kVerifiedText = "OK!";
    static constexpr const char* kSelectClassText = "Please select classification!";
    static constexpr const char* kEmptyCommandText = "AT command should not be empty!";
    static constexpr const char* kAddQueryFailedText = "Fail to add a record_1!";
    static constexpr const char* kAddNoClassText = "Fail to add a record_2!";
    static constexpr const char* kAddFailedText = "Fail to add a record_3!";
    static constexpr const char* kAddDoneText = "Success to add a record!";
    static constexpr const char* kDeleteFailedText = "Fail to delete a record_1!";
    static constexpr const char* kDeleteDoneText = "Success to delete a record!";
    static constexpr const char* kSelectRowText = "Please select a row!";
    static constexpr const char* kRenameText =
        "The name of AT command should not be modified!You can add a new AT command by using \"Add\" button!";
    static constexpr const char* kModifyQueryFailedText =
        "Fail to modify a record,query the ID of this classification is failed!";
    static constexpr const char* kModifyNoClassText =
        "Fail to modify a record, the classification is not exist in the database!";
    static constexpr const char* kModifyFailedText = "Fail to modify a record!";
    static constexpr const char* kCommandGoneText = "The AT command is no longer in the database!";
    static constexpr const char* kFinishedText = "Finished";

    CAtcManageDlg(wxWindow* parent, AtcManageContext context);

    void LoadClasses();
    void LoadList();

    controls::CFlatSortListCtrl* List() const { return m_list; }
    wxChoice* ClassCombo() const { return m_class; }
    wxTextCtrl* PasswordEdit() const { return m_password; }
    wxTextCtrl* ReferEdit() const { return m_refer; }
    wxTextCtrl* FuncEdit() const { return m_func; }
    wxWindow* Button(int id) const;
    // Where the row last clicked is now in the list, -1 for none.
    int HotItem() const { return m_rows.HotItem(); }

private:
    void OnInitDialog();
    void OnClickList(wxListEvent& event);
    void OnVerify();
    void OnAdd();
    void OnDelete();
    void OnModify();
    void OnManage();
    void OnImport();
    void OnExport();
    void Message(const std::string& text, long icon = 0);
    AtcListRow RowFromEdits() const;

    AtcManageContext m_context;
    controls::CFlatSortListCtrl* m_list = nullptr;
    wxChoice* m_class = nullptr;
    wxTextCtrl* m_atc = nullptr;
    wxTextCtrl* m_refer = nullptr;
    wxTextCtrl* m_func = nullptr;
    wxTextCtrl* m_password = nullptr;
    std::array<controls::CShadeButton*, 7> m_buttons{};
    CListedRows<AtcListRow> m_rows;
};

}  // namespace corv
