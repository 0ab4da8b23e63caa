// "About Dravon": the program's icon, name and version, its picture and an OK button.
#pragma once

#include <wx/dialog.h>

namespace corv::dravon {

class CAboutDlg : public wxDialog {
public:
    enum { IDC_VERSION = 1039, IDC_PICTURE = 1041 };
    explicit CAboutDlg(wxWindow* parent);
};

}  // namespace corv::dravon
