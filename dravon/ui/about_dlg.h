// "About Dravon": the program's name and version with an OK button.
#pragma once

#include <wx/dialog.h>

namespace corv::dravon {

class CAboutDlg : public wxDialog {
public:
    enum { IDC_VERSION = 1039 };
    explicit CAboutDlg(wxWindow* parent);
};

}  // namespace corv::dravon
