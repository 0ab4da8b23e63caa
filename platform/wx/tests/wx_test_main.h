// main() for GoogleTest binaries that need a running wx event loop: the tests run on a thread of their own
// (a worker, as far as the UI is concerned) while the main thread runs the event loop. The loop ends when
// the tests are done; the exit code is the tests' result.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <thread>

namespace corv::test {

// A failed wx assertion would open a dialog and wait for a click that never comes: fail the test instead.
inline void FailTestOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                               const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion " << cond.utf8_str() << " in " << func.utf8_str() << ": "
                                          << msg.utf8_str();
}

// For an application's OnInit under test: log messages go to stderr (a log box would wait for a click under
// Xvfb), wx assertions fail the running test, and the loop outlives the frames the tests open and destroy.
inline void PrepareAppForTests(wxApp& app)
{
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(FailTestOnWxAssert);
    app.SetExitOnFrameDelete(false);
}

// For an application's OnRun under test: runs every test on a thread of its own while this thread runs the
// application's event loop, ends the loop when they are done and gives their result (OnExit's value is
// ignored; this one becomes the exit code).
inline int RunTestsBesideLoop(wxApp& app)
{
    int result = 1;
    std::thread tests([&] {
        result = RUN_ALL_TESTS();
        app.CallAfter([&app] { app.ExitMainLoop(); });
    });
    app.wxApp::OnRun();
    tests.join();
    return result;
}

class GtestApp : public wxApp {
public:
    bool OnInit() override
    {
        PrepareAppForTests(*this);
        wxInitAllImageHandlers();
        return true;
    }
    int OnRun() override { return RunTestsBesideLoop(*this); }
};

inline int RunTestsUnderWx(int argc, char** argv, wxApp* app)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(app);
    return wxEntry(argc, argv);
}

}  // namespace corv::test
