// The About box: the product name with the version of this build.
#pragma once

#include <wx/dialog.h>

#include <string>

namespace corv {

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    // "CorvaneWirelessKit_V<major>.<minor>"
    static std::string ProductText();
};

}  // namespace corv
