// The application base of the window programs: an exception that nothing in the program caught never takes
// the window away without a word. One thrown by an event handler, a timer or a queued call is shown in a box
// with its text and logged, and the program goes on; one thrown while the program starts or ends is shown
// and logged the same way before the program ends. The toolkit's log shows its messages in the program's own
// message box. A write that fails (a file at the size limit, a pipe whose reader went away) is an error the
// program tells, never a signal that ends it.
#pragma once

#include <wx/app.h>

#include <string>

namespace corv {

// The text of the exception being handled, for use inside a catch block: what() of a standard exception,
// the value of a thrown number (the download engines' error numbers), or a note that its kind is unknown.
std::string CurrentExceptionText();

class ReportingApp : public wxApp {
public:
    ReportingApp();

    // Shows the exception's text in a box over the program's window, logs it and lets the loop go on.
    bool OnExceptionInMainLoop() override;
    // An exception that ends the program (thrown while it starts, or out of the loop itself): shown and
    // logged the same way; the program then ends.
    void OnUnhandledException() override;
    // Queued calls (CallAfter, RunOnUi) run outside the toolkit's guard of event handlers: one that throws is
    // reported here the same way, and the queue goes on with the next.
    void ProcessPendingEvents() override;

    // The line logged for an escaped exception, also what the box says.
    static std::string EscapedText(const std::string& what);

protected:
    // The toolkit's own log boxes (wxLogError, wxLogWarning shown by the GUI log) are the program's message
    // box, which breaks a long path within the screen like every other box of the program.
    wxAppTraits* CreateTraits() override;

    // Where an escaped exception is kept besides the program's error stream: a program with a log of its own
    // writes it there too. Runs on the UI thread.
    virtual void LogEscapedException(const std::string& text);
    // Shows the box; runs on the UI thread. A test may replace it.
    virtual void ShowEscapedException(const std::string& text);

private:
    void Report(const std::string& text);
    void Log(const std::string& text);
    void Show(const std::string& text);
    bool m_showing = false;
};

}  // namespace corv
