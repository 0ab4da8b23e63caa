// main() for GoogleTest binaries that need a running wx event loop: the tests run on a thread of their own
// (a worker, as far as the UI is concerned) while the main thread runs the event loop. The loop ends when
// the tests are done; the exit code is the tests' result.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <thread>

namespace corv::test {

class GtestApp : public wxApp {
public:
    bool OnInit() override
    {
        // A log message must never open a modal box that nobody closes under Xvfb.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // Tests open and destroy frames; the loop ends when the tests are done, not with the last frame.
        SetExitOnFrameDelete(false);
        return true;
    }
    int OnRun() override
    {
        std::thread tests([this] {
            m_result = RUN_ALL_TESTS();
            CallAfter([this] { ExitMainLoop(); });
        });
        wxApp::OnRun();
        tests.join();
        return m_result;  // OnExit's value is ignored; this one becomes the exit code
    }

private:
    int m_result = 1;
};

inline int RunTestsUnderWx(int argc, char** argv, wxApp* app)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(app);
    return wxEntry(argc, argv);
}

}  // namespace corv::test
