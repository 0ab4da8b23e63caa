// Trelvik's application object and main().
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/registry.h"
#include "trelvik/ui/main_frame.h"
#include "trelvik/ui/splash_wnd.h"
#include "trelvik/ui/user_prompt.h"
#include "trelvik/views/shell_logic.h"

namespace trelvik {

class CImpedanceCalculatorApp : public wxApp {
public:
    bool OnInit() override
    {
        std::string file;
        bool automation = false;
        for (int i = 1; i < argc; ++i) {
            const wxString arg = argv[i];
            if (arg.CmpNoCase("/Automation") == 0 || arg.CmpNoCase("/Embedding") == 0 ||
                arg.CmpNoCase("-Automation") == 0 || arg.CmpNoCase("-Embedding") == 0)
                automation = true;
            else if (file.empty())
                file = arg.utf8_string();
        }
        if (automation) {
            std::fprintf(stderr, "Trelvik: the automation service is not part of this build\n");
            return false;
        }
        wxInitAllImageHandlers();
        m_registry = std::make_unique<corv::Registry>(kProgramName);
        CSplashWnd::EnableSplashScreen(true);
        CSplashWnd::ShowSplashScreen(nullptr);
        auto* frame = new CMainFrame(*m_registry, m_prompt);
        m_prompt.SetParent(frame);
        SetTopWindow(frame);
        frame->Startup(file);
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

int main(int argc, char** argv) { return wxEntry(argc, argv); }
