// The Dravon program: its settings and logs lie in the current folder at start.
#include "platform/wx/reporting_app.h"
#include "dravon/ui/dravon_prompt.h"
#include "dravon/ui/main_frame.h"

#include <wx/app.h>

#include <filesystem>
#include <system_error>

namespace corv::dravon {

class CPellamApp : public corv::ReportingApp {
public:
    bool OnInit() override
    {
        SetAppDisplayName("Dravon");
        std::error_code error;
        std::filesystem::path folder = std::filesystem::current_path(error);
        if (error)
            folder = ".";
        auto* frame = new CMainFrame(folder, DefaultPrompt(), DravonRegistry());
        frame->Show();
        return true;
    }
};

}  // namespace corv::dravon

wxIMPLEMENT_APP(corv::dravon::CPellamApp);
