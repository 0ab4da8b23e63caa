// The package tool's one dialog: choose the BIN file and its MD5 text file, check the one against the other,
// choose where the package goes and write it.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxTextCtrl;

namespace corv::fota {

class CPackageToolDlg : public wxDialog {
public:
    enum {
        IDC_EDIT_BIN_FILE = 1000,
        IDC_BUTTON_BIN_FILE = 1002,
        IDC_BUTTON_MD5_FILE = 1006,
        IDC_EDIT_MD5_FILE = 1007,
        IDC_BUTTON_CHECK = 1008,
        IDC_BUTTON_GENERATE = 1010,
        IDC_EDIT_PACKAGE_FILE = 1011,
        IDC_BUTTON_PACKAGE_FOLDER = 1012,
        IDM_ABOUTBOX = 16,
    };

    explicit CPackageToolDlg(wxWindow* parent = nullptr);

    void OnSelectBinFile();
    void OnSelectMd5File();
    void OnCheckMd5();
    void OnSelectOutputFolder();
    void OnGeneratePackage();
    void OnAbout();

    wxTextCtrl* BinEdit() const { return m_bin; }
    wxTextCtrl* Md5Edit() const { return m_md5; }
    wxTextCtrl* PackageEdit() const { return m_package; }

private:
    // The file choice of both "..." buttons; empty when cancelled.
    std::string ChooseFile();
    void Say(const std::string& text);

    wxTextCtrl* m_bin = nullptr;
    wxTextCtrl* m_md5 = nullptr;
    wxTextCtrl* m_package = nullptr;
};

}  // namespace corv::fota
