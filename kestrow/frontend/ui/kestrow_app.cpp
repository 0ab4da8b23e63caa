#include "kestrow/frontend/ui/kestrow_app.h"

#include "kestrow/frontend/kestrow_paths.h"
#include "kestrow/frontend/ui/main_frame.h"

namespace corv::kestrow {

bool CKestrowApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    m_factory = MakeEngineFactory();
    m_libraries = MakeLibraries();
    m_frame = new CMainFrame(*m_factory, *m_libraries);
    m_frame->SetTitle(kKestrowTitle);
    m_frame->Show();
    SetTopWindow(m_frame);
    return true;
}

std::unique_ptr<IEngineFactory> CKestrowApp::MakeEngineFactory()
{
    return MakeDefaultEngineFactory();
}

std::unique_ptr<IKestrowLibraries> CKestrowApp::MakeLibraries()
{
    return MakeKestrowLibraries(DefaultNvbridgeLibrary());
}

}  // namespace corv::kestrow
