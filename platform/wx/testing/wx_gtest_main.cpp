// Runs the GoogleTest cases on the user-interface thread inside a wx application whose event loop is running,
// so that tests make windows directly and pump events while they wait (the helpers of window_test.h do).
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>

#include <cstdlib>

namespace {

class GTestApp : public wxApp {
public:
    bool OnInit() override
    {
        corv::test::PrepareAppForTests(*this);
        CallAfter([this] {
            m_result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override
    {
        wxApp::OnRun();
        return m_result;
    }
    int OnExit() override
    {
#ifdef __WXGTK__
        // A styled-text control offers every selection it makes as the primary selection; wxGTK's clipboard,
        // when it goes at the end, frees only the data of the selection it is set to use (the clipboard's), so
        // the primary selection's text would stay allocated past the end of the run.
        wxTheClipboard->GTKClearData(wxClipboard::Primary);
#endif
        return wxApp::OnExit();
    }

private:
    int m_result = 1;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(GTestApp);

int main(int argc, char** argv)
{
    // A test that puts files beside its program asks for a copy of the program to run from.
    if (std::getenv("CORV_TEST_RUN_FROM_COPY") && corv::test::RunFromCopyOfProgram().empty())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    const int result = wxEntry(argc, argv);
    corv::test::RemoveCopyOfProgram();
    return result;
}
