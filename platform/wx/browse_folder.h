// The programs' folder browser: a tree of folders starting at "/", captioned "Browse folder", with the
// caller's title above the tree, the selected folder's path as status text below it, and the buttons "OK" and
// "CANCEL". Keys work as in any tree: letters jump to a folder, Right opens it, Down and Up move.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxGenericDirCtrl;
class wxStaticText;

namespace corv {

class CBrowseFolderDialog : public wxDialog {
public:
    CBrowseFolderDialog(wxWindow* parent, const wxString& title, const std::string& startFolder = "/");

    // The folder selected when the dialog ended with OK.
    std::string Folder() const { return m_folder; }
    // The status text: the selected folder's path, empty when the item is no folder of the file system.
    wxString StatusText() const;

private:
    void ShowSelection();

    wxGenericDirCtrl* m_tree = nullptr;
    wxStaticText* m_status = nullptr;
    std::string m_folder;
};

}  // namespace corv
