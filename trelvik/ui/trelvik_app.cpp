// Trelvik's application object and main().
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/wx/reporting_app.h"
#include "platform/registry.h"
#include "trelvik/automation/automation_service.h"
#include "trelvik/ui/main_frame.h"
#include "trelvik/ui/splash_wnd.h"
#include "trelvik/ui/user_prompt.h"
#include "trelvik/views/shell_logic.h"

namespace trelvik {

class CImpedanceCalculatorApp : public corv::ReportingApp {
public:
    bool OnInit() override
    {
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i].utf8_string());
        const ShellCommand command = ParseShellCommand(arguments);
        wxInitAllImageHandlers();
        m_registry = std::make_unique<corv::Registry>(kProgramName);
        CSplashWnd::EnableSplashScreen(true);
        CSplashWnd::ShowSplashScreen(nullptr);
        auto* frame = new CMainFrame(*m_registry, m_prompt);
        m_prompt.SetParent(frame);
        SetTopWindow(frame);
        frame->RunShellCommand(command);
        // The print verbs end the program once the page was printed.
        if (command.kind == ShellCommand::FilePrint || command.kind == ShellCommand::FilePrintTo) return true;
        frame->Show();
        if (CSplashWnd* splash = CSplashWnd::Current()) splash->Raise();
        return true;
    }

private:
    std::unique_ptr<corv::Registry> m_registry;
    CWxTrelvikPrompt m_prompt;
};

}  // namespace trelvik

wxIMPLEMENT_APP_NO_MAIN(trelvik::CImpedanceCalculatorApp);

// Started with /Automation the program serves automation clients on the session bus and shows no
// window, so it needs no display.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (trelvik::IsAutomationSwitch(argv[i])) return trelvik::RunAutomationServer();
    return wxEntry(argc, argv);
}
