// The user's favourite AT commands: a list of the commands kept in ModuleName_null.ini with their
// send-with-enter flag and a comment, edits to add, delete and modify entries, and a double click on a row
// that closes the dialog with that command.
#pragma once

#include "orvanta/core/at_favourites.h"

#include <wx/dialog.h>

#include <filesystem>
#include <functional>
#include <string>

class wxCheckBox;
class wxListEvent;
class wxTextCtrl;

namespace corv {

namespace controls {
class CFlatHeaderListCtrl;
class CShadeButton;
}  // namespace controls

class CAtCommandSelectDlg : public wxDialog {
public:
    enum {
        IDC_LIST = 1052,
        IDC_COMMAND = 1053,
        IDC_WITH_ENTER = 1054,
        IDC_COMMENT = 1028,
        IDC_ADD = 1055,
        IDC_DELETE = 1056,
        IDC_MODIFY = 1057,
        IDC_IMPORT_2 = 1004,  // hidden and disabled, no handler
        IDC_IMPORT = 1001,    // hidden and disabled, no handler
    };
    static constexpr const char* kSelectFirstText = "Please select a command first!";

    CAtCommandSelectDlg(wxWindow* parent, const std::filesystem::path& iniPath);

    // Where refusals go; a message box unless set.
    void SetMessageSink(std::function<void(const std::string&)> sink) { m_message = std::move(sink); }

    std::string m_strCommand;
    int m_nWithEnter = 0;
    int m_nSelectedRow = -1;
    std::filesystem::path m_strIniPath;

    controls::CFlatHeaderListCtrl* List() const { return m_list; }
    wxWindow* Edit(int id) const;
    const AtFavouriteList& Favourites() const { return m_favourites; }

private:
    void LoadList();
    void AppendRow(const AtFavourite& row);
    void ShowRow(int row, const AtFavourite& favourite);
    AtFavourite FromEdits() const;
    void OnClickList(wxListEvent& event);
    void OnDblClickList(wxListEvent& event);
    void ChooseRow(int row);         // closes with the row's command; nothing for no row
    long RowAt(const wxPoint& point) const;  // the row under a point of the rows' window
    void OnAdd();
    void OnDelete();
    void OnModify();
    void Tell(const std::string& text);
    bool FocusInList() const;

    AtFavouriteList m_favourites;
    controls::CFlatHeaderListCtrl* m_list = nullptr;
    wxTextCtrl* m_command = nullptr;
    wxCheckBox* m_withEnter = nullptr;
    wxTextCtrl* m_comment = nullptr;
    std::function<void(const std::string&)> m_message;
    bool m_doubleClicked = false;  // a double click on the list is being handled
};

}  // namespace corv
