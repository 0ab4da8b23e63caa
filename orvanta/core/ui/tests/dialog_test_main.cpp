// Runs the dialog tests on a thread of their own while the application's event loop runs the dialogs'
// modal loops, as the program's windows run them.
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <thread>

namespace {

// The tests run on a thread of their own while the application's event loop runs the dialog's modal loop.
class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);  // one dialog after another: the loop runs until the tests end
        return true;
    }
    int OnRun() override
    {
        std::thread tests([this] {
            m_result = RUN_ALL_TESTS();
            corv::RunOnUi([this] { ExitMainLoop(); });
        });
        wxApp::OnRun();
        tests.join();
        return m_result;
    }

private:
    int m_result = 1;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return wxEntry(argc, argv);
}
