// The real application object under a GUI test: the start guide is left with Esc as soon as its modal loop
// runs, and the tests run on a thread of their own while the application's event loop runs; the run's result
// is the tests' result.
#pragma once

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/start_dlg.h"
#include "orvanta/app/tests/gui_test_support.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <atomic>
#include <thread>

namespace corv::test {

class TestedOrvantaApp : public COrvantaApp {
public:
    bool OnInit() override
    {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxSetAssertHandler(FailOnWxAssert);
        SetExitOnFrameDelete(false);
        CallAfter([this] { CloseStartDialogWhenShown(1000); });
        return COrvantaApp::OnInit();
    }
    int OnRun() override
    {
        std::thread tests([this] {
            m_result = RUN_ALL_TESTS();
            CallAfter([this] { ExitMainLoop(); });
        });
        wxApp::OnRun();
        tests.join();
        return m_result;
    }

    // The family the start guide offered, and how often it was closed.
    std::atomic<int> m_startDialogPreset{-1};
    std::atomic<int> m_startDialogsClosed{0};

private:
    void CloseStartDialogWhenShown(int triesLeft)
    {
        auto* dialog = FindTopLevel<CStartDlg>();
        if (dialog && dialog->IsModal()) {
            m_startDialogPreset = dialog->Family();
            ++m_startDialogsClosed;
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        if (triesLeft > 0)
            CallAfter([this, triesLeft] { CloseStartDialogWhenShown(triesLeft - 1); });
    }

    int m_result = 1;
};

}  // namespace corv::test
