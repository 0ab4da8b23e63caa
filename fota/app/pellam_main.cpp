// Pellam: writes one firmware file to up to four modules at once. Config.ini and the log files live in the
// folder it is started from.
#include "platform/wx/reporting_app.h"
#include "fota/ui/pellam_frame.h"

#include <wx/app.h>

#include <filesystem>
#include <system_error>

namespace corv::fota {

class CPellamApp : public corv::ReportingApp {
public:
    bool OnInit() override
    {
        std::error_code ec;
        CPellamView::Context context;
        context.workingFolder = std::filesystem::current_path(ec).string();
        auto* frame = new CMainFrame(std::move(context));
        frame->Show();
        SetTopWindow(frame);
        return true;
    }
};

}  // namespace corv::fota

wxIMPLEMENT_APP(corv::fota::CPellamApp);
