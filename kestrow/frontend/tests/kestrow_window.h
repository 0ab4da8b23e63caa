// Kestrow's window tests run the program's own application object with the tests beside its event loop, and
// reach the single-port page through its main window. The lookups run on the UI thread.
#pragma once

#include "kestrow/frontend/ui/dlg_example.h"
#include "kestrow/frontend/ui/kestrow_app.h"
#include "kestrow/frontend/ui/kestrow_view.h"
#include "kestrow/frontend/ui/main_frame.h"
#include "platform/wx/testing/window_test.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

namespace corv::kestrow::testing {

// The shared window-test calls every Kestrow window test makes.
using corv::test::Click;
using corv::test::OnUi;
using corv::test::Send;
using corv::test::WaitUntil;

// The vendor libraries of a program that has none.
class NoLibraries : public IKestrowLibraries {
public:
    std::string NvbridgeInitFirst() override { return {}; }
    void VantryInitFirst() override {}
    void VantryFreeAll() override {}
};

// The application under test; a test derives from it for the engines and libraries it hands the program.
class TestedKestrowApp : public CKestrowApp {
public:
    bool OnInit() override
    {
        corv::test::PrepareAppForTests(*this);
        return CKestrowApp::OnInit();
    }
    int OnRun() override { return corv::test::RunTestsBesideLoop(*this); }
};

// The program with no vendor libraries.
class NoLibrariesApp : public TestedKestrowApp {
protected:
    std::unique_ptr<IKestrowLibraries> MakeLibraries() override { return std::make_unique<NoLibraries>(); }
};

// The maker's NV library is missing: its note is the first thing the program has for its log.
inline constexpr const char* kNvNote = "nvbridge: not installed (libnvbridge.so: cannot open shared object file)";
class NvNoteLibraries : public NoLibraries {
public:
    std::string NvbridgeInitFirst() override { return kNvNote; }
};
class NvNoteApp : public TestedKestrowApp {
protected:
    std::unique_ptr<IKestrowLibraries> MakeLibraries() override { return std::make_unique<NvNoteLibraries>(); }
};

inline CMainFrame* Frame()
{
    return static_cast<CKestrowApp*>(wxTheApp)->Frame();
}

inline CDlg_Example* Page()
{
    return Frame()->View()->SinglePage();
}

template <class T>
T* Control(int id)
{
    return dynamic_cast<T*>(Page()->FindWindow(id));
}

inline std::string Status()
{
    return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetValue().utf8_string();
}

inline bool StartEnabled()
{
    return Control<wxButton>(IDC_BTN_START)->IsEnabled();
}

}  // namespace corv::kestrow::testing
