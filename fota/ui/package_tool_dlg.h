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
        IDC_BUTTON_MD5_GENERATE = 1001,  // the "MD5 generate" group: hidden and disabled
        IDC_BUTTON_BIN_FILE = 1002,
        IDC_EDIT_MD5_SUM = 1003,
        IDC_EDIT_BIN_PATH = 1004,
        IDC_BUTTON_BIN_PATH = 1005,
        IDC_BUTTON_MD5_FILE = 1006,
        IDC_EDIT_MD5_FILE = 1007,
        IDC_BUTTON_CHECK = 1008,
        IDC_EDIT_PACKAGE_PATH = 1009,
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
    // The hidden "MD5 generate" group: the BIN file's digest into edit 1003, a file choice into edit 1004.
    void OnGenerateMd5();
    void OnSelectBinPath();

    wxTextCtrl* BinEdit() const { return m_bin; }
    wxTextCtrl* Md5Edit() const { return m_md5; }
    wxTextCtrl* PackageEdit() const { return m_package; }
    wxWindow* Md5GenerateGroup() const { return m_md5Group; }

private:
    // The file choice of both "..." buttons; empty when cancelled.
    std::string ChooseFile();
    void Say(const std::string& text);

    wxTextCtrl* m_bin = nullptr;
    wxTextCtrl* m_md5 = nullptr;
    wxTextCtrl* m_package = nullptr;
    wxWindow* m_md5Group = nullptr;
    wxTextCtrl* m_md5Sum = nullptr;
    wxTextCtrl* m_binPath = nullptr;
};

}  // namespace corv::fota
