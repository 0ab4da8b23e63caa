// The real application object under a GUI test: the start guide is left with Esc as soon as its modal loop
// runs, and the tests run on a thread of their own while the application's event loop runs; the run's result
// is the tests' result.
#pragma once

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/start_dlg.h"
#include "orvanta/app/tests/gui_test_support.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/uiaction.h>

#include <atomic>
#include <thread>

namespace corv::test {

class TestedOrvantaApp : public COrvantaApp {
public:
    bool OnInit() override
    {
        PrepareAppForTests(*this);
        CallAfter([this] { CloseStartDialogWhenShown(100000); });
        return COrvantaApp::OnInit();
    }
    int OnRun() override { return RunTestsBesideLoop(*this); }

    // The family the start guide offered, and how often it was left with Esc.
    std::atomic<int> m_startDialogPreset{-1};
    std::atomic<int> m_startDialogsClosed{0};

private:
    // Presses Esc on the guide once it is on the screen, as a user leaves it; again if it stays open.
    void CloseStartDialogWhenShown(int triesLeft)
    {
        auto* dialog = FindTopLevel<CStartDlg>();
        if (dialog && dialog->IsModal() && dialog->IsShownOnScreen()) {
            if (m_escPressedAt == 0) {
                // OnInit goes on only once the guide has ended, so the main window is the proof it closed.
                m_startDialogPreset = dialog->Family();
                m_startDialog = dialog;
                ++m_startDialogsClosed;
            }
            if (m_escPressedAt == 0 || triesLeft + 200 < m_escPressedAt) {
                m_escPressedAt = triesLeft;
                m_sim.MouseMove(dialog->GetScreenRect().GetPosition() + wxPoint(350, 100));
                m_sim.Char(WXK_ESCAPE);
            }
        } else if (m_startDialog && !dialog) {
            return;
        }
        if (triesLeft > 0)
            CallAfter([this, triesLeft] { CloseStartDialogWhenShown(triesLeft - 1); });
    }

    wxUIActionSimulator m_sim;
    CStartDlg* m_startDialog = nullptr;
    int m_escPressedAt = 0;
};

}  // namespace corv::test
