// Pellam: writes one firmware file to up to four modules at once. Config.ini and the log files live in the
// folder it is started from.
#include "platform/wx/reporting_app.h"
#include "fota/ui/message_box.h"
#include "fota/ui/pellam_frame.h"

#include <wx/app.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace corv::fota {

class CPellamApp : public corv::ReportingApp {
public:
    bool OnInit() override
    {
        // A file named on the command line is opened as the document. One that cannot be opened ends the program
        // after the message that says why, before the window is made.
        const std::string document = argc > 1 ? argv[1].ToStdString(wxConvUTF8) : std::string();
        if (!document.empty()) {
            CEmptyDocument judged;
            if (Status opened = judged.OnOpenDocument(document); !opened) {
                MessageBox(nullptr, wxString::FromUTF8("Failed to open document.\n" + opened.error().text),
                           "CorvFOTA_V1.0");
                return false;
            }
        }
        std::error_code ec;
        CPellamView::Context context;
        context.workingFolder = std::filesystem::current_path(ec).string();
        auto* frame = new CMainFrame(std::move(context));
        if (!document.empty())
            frame->Document().OpenDocumentFile(document);
        frame->Show();
        SetTopWindow(frame);
        return true;
    }
};

}  // namespace corv::fota

wxIMPLEMENT_APP(corv::fota::CPellamApp);
