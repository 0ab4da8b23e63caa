// Runs the GoogleTest cases inside a wx application whose event loop is running, so that tests can post to
// the user-interface thread and pump events. Log messages go to stderr (a log window would wait for a click).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/log.h>

namespace {

// A failed wx assertion would open a dialog and wait for a click that never comes: fail the test instead.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion " << cond.utf8_str() << " in " << func.utf8_str() << ": "
                                          << msg.utf8_str();
}

class GTestApp : public wxApp {
public:
    bool OnInit() override
    {
        wxLog::SetActiveTarget(new wxLogStderr);
        wxSetAssertHandler(FailOnAssert);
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
    ::testing::InitGoogleTest(&argc, argv);
    return wxEntry(argc, argv);
}
