// CorvFOTA Package Tool: checks a firmware file against its MD5 text file and writes its FOTA package. The
// program is its one dialog and ends when the dialog closes.
#include "platform/wx/reporting_app.h"
#include "fota/ui/package_tool_dlg.h"

#include <wx/app.h>

namespace corv::fota {

class CPackageToolApp : public corv::ReportingApp {
public:
    bool OnInit() override
    {
        CPackageToolDlg dialog;
        dialog.ShowModal();
        return false;
    }
};

}  // namespace corv::fota

wxIMPLEMENT_APP(corv::fota::CPackageToolApp);
