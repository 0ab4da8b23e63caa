// The Dravon program: its settings and logs lie in the current folder at start.
#include "platform/wx/reporting_app.h"
#include "dravon/ui/dravon_prompt.h"
#include "dravon/ui/main_frame.h"

#include <wx/app.h>

#include <filesystem>
#include <string>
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
        // A file named on the command line is opened as the document. One that cannot be opened ends the program
        // after the message that says why, before the window and its logs are made.
        const std::string document = argc > 1 ? argv[1].ToStdString(wxConvUTF8) : std::string();
        if (!document.empty()) {
            CPellamDoc judged;
            if (Status opened = judged.OnOpenDocument(document); !opened) {
                DefaultPrompt().MessageBox("Failed to open document.\n" + opened.error().text);
                return false;
            }
        }
        auto* frame = new CMainFrame(folder, DefaultPrompt(), DravonRegistry());
        if (!document.empty())
            frame->OpenDocumentFile(document);
        frame->Show();
        return true;
    }
};

}  // namespace corv::dravon

wxIMPLEMENT_APP(corv::dravon::CPellamApp);
