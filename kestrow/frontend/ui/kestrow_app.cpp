#include "kestrow/frontend/ui/kestrow_app.h"

#include <cstdio>
#include <cstdlib>

#include <wx/msgdlg.h>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/mediatek/mtk_library.h"

#include "kestrow/frontend/kestrow_paths.h"
#include "kestrow/frontend/ui/main_frame.h"
#include "platform/wx/ui_thread.h"

namespace corv::kestrow {

bool CKestrowApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    m_factory = MakeEngineFactory();
    m_libraries = MakeLibraries();
    m_frame = new CMainFrame(*m_factory, *m_libraries);
    m_frame->SetTitle(kKestrowTitle);
    // What the engines tell the operator outside a run's status text: a message box over the window, shown
    // on the UI thread while the engine that raised it waits for the operator's OK.
    SetNoticeHandler([](const std::string& text) {
        CallOnUi([&text] {
            wxMessageBox(wxString::FromUTF8(text), "Kestrow", wxOK, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        });
    });
    m_frame->Show();
    SetTopWindow(m_frame);
    return true;
}

int CKestrowApp::OnExit()
{
    SetNoticeHandler({});
    return wxApp::OnExit();
}

std::unique_ptr<IEngineFactory> CKestrowApp::MakeEngineFactory()
{
    // The MediaTek libraries come through a binding: the one $KESTROW_MTK_BINDING names (a user's binding to the
    // vendor's libraries), else the program's own. Without one the MediaTek engine reports them as not
    // installed when a firmware is loaded.
    std::string binding;
    if (const char* configured = std::getenv("KESTROW_MTK_BINDING"); configured && *configured)
        binding = configured;
    else
        binding = DefaultMtkBindingPath();
    if (!binding.empty()) {
        std::string error;
        if (!LoadMtkLibraries(binding, &error))
            std::fprintf(stderr, "Kestrow: MediaTek libraries: %s\n", error.c_str());
    }
    return MakeDefaultEngineFactory();
}

std::unique_ptr<IKestrowLibraries> CKestrowApp::MakeLibraries()
{
    return MakeKestrowLibraries(DefaultNvbridgeLibrary());
}

}  // namespace corv::kestrow
