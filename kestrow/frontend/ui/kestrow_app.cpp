#include "kestrow/frontend/ui/kestrow_app.h"

#include <cstdlib>


#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/mediatek/mtk_library.h"

#include "kestrow/frontend/kestrow_paths.h"
#include "kestrow/frontend/ui/dlg_example.h"
#include "kestrow/frontend/ui/kestrow_view.h"
#include "kestrow/frontend/ui/main_frame.h"
#include "vantry/vantry.h"
#include "platform/wx/message_box.h"
#include "platform/wx/ui_thread.h"

namespace corv::kestrow {
namespace {

void ShowNoticeBox(const wxString& text)
{
    CallOnUi([&text] { ShowMessageBox(text, "Kestrow", wxOK, wxTheApp ? wxTheApp->GetTopWindow() : nullptr); });
}

}  // namespace

bool CKestrowApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    m_factory = MakeEngineFactory();
    m_libraries = MakeLibraries();
    m_frame = new CMainFrame(*m_factory, *m_libraries);
    m_frame->SetTitle(kKestrowTitle);
    // What the engines and the test-record library tell the operator outside a run's status text: a message
    // box over the window, shown on the UI thread while the thread that raised it waits for the operator's OK.
    SetNoticeHandler([](const std::string& text) { ShowNoticeBox(wxString::FromUTF8(text)); });
    VantrySetNoticeHandler([](const wchar_t* text, void*) { ShowNoticeBox(wxString(text)); }, nullptr);
    m_frame->Show();
    SetTopWindow(m_frame);
    return true;
}

void CKestrowApp::LogEscapedException(const std::string& text)
{
    // The frame as long as it stands (an exception can escape while it closes).
    auto* frame = dynamic_cast<CMainFrame*>(GetTopWindow());
    if (frame && !frame->IsBeingDeleted() && frame->View() && frame->View()->SinglePage())
        frame->View()->SinglePage()->Logic().run.WriteNote(text);
}

int CKestrowApp::OnExit()
{
    SetNoticeHandler({});
    VantrySetNoticeHandler(nullptr, nullptr);
    return wxApp::OnExit();
}

std::unique_ptr<IEngineFactory> CKestrowApp::MakeEngineFactory()
{
    // The MediaTek libraries come through a binding: the one $KESTROW_MTK_BINDING names (a user's binding to the
    // vendor's libraries), else the program's own. Without one the MediaTek engine reports them as not
    // installed, with the reason the binding could not be loaded, when a MediaTek firmware is loaded.
    std::string binding;
    if (const char* configured = std::getenv("KESTROW_MTK_BINDING"); configured && *configured)
        binding = configured;
    else
        binding = DefaultMtkBindingPath();
    std::string error;
    LoadMtkLibraries(binding, &error);
    return MakeDefaultEngineFactory();
}

std::unique_ptr<IKestrowLibraries> CKestrowApp::MakeLibraries()
{
    return MakeKestrowLibraries(DefaultNvbridgeLibrary());
}

}  // namespace corv::kestrow
