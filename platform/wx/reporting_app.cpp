#include "platform/wx/reporting_app.h"

#include "platform/wx/message_box.h"
#include "platform/write_signals.h"

#include <wx/apptrait.h>
#include <wx/arrstr.h>
#include <wx/log.h>
#include <wx/window.h>

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

namespace corv {

std::string CurrentExceptionText()
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return "an exception of unknown kind";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (int number) {
        return "error number " + std::to_string(number);
    } catch (long number) {
        return "error number " + std::to_string(number);
    } catch (const char* text) {
        return text ? text : "an exception of unknown kind";
    } catch (const std::string& text) {
        return text;
    } catch (...) {
        return "an exception of unknown kind";
    }
}

namespace {

// The GUI log of the toolkit, showing what it collected in the program's message box.
class CBoxLog : public wxLogGui {
    void DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) override
    {
        ShowMessageBox(message, title, wxOK | style);
    }
    void DoShowMultipleLogMessages(const wxArrayString& messages, const wxArrayInt&, const wxArrayLong&,
                                   const wxString& title, int style) override
    {
        ShowMessageBox(wxJoin(messages, '\n', '\0'), title, wxOK | style);
    }
};

class CBoxLogTraits : public wxGUIAppTraits {
public:
    wxLog* CreateLogTarget() override { return new CBoxLog; }
};

}  // namespace

ReportingApp::ReportingApp()
{
    // The application object is made before the program's first thread and file.
    KeepWriteSignalsFromEndingTheProgram();
}

wxAppTraits* ReportingApp::CreateTraits() { return new CBoxLogTraits; }

std::string ReportingApp::EscapedText(const std::string& what)
{
    return "ERROR, an operation ended with an error nothing handled: " + what;
}

bool ReportingApp::OnExceptionInMainLoop()
{
    const std::string text = EscapedText(CurrentExceptionText());
    // Logged at once, should the loop be ending; the box waits for the operator in a loop of its own, so it
    // is shown from the loop that caught the exception, not from inside its handler.
    Log(text);
    CallAfter([this, text] { Show(text); });
    return true;
}

void ReportingApp::ProcessPendingEvents()
{
    for (;;) {
        try {
            wxApp::ProcessPendingEvents();
            return;
        } catch (...) {
            if (!OnExceptionInMainLoop()) {
                ExitMainLoop();
                return;
            }
        }
    }
}

void ReportingApp::OnUnhandledException()
{
    Report(EscapedText(CurrentExceptionText()));
}

void ReportingApp::Report(const std::string& text)
{
    Log(text);
    Show(text);
}

void ReportingApp::Log(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", GetAppName().utf8_str().data(), text.c_str());
    std::fflush(stderr);
    try {
        LogEscapedException(text);
    } catch (...) {
        std::fprintf(stderr, "%s: %s\n", GetAppName().utf8_str().data(), EscapedText(CurrentExceptionText()).c_str());
    }
}

void ReportingApp::Show(const std::string& text)
{
    // A second exception while the first one's box is up is logged only; the operator reads the first.
    if (m_showing)
        return;
    m_showing = true;
    try {
        ShowEscapedException(text);
    } catch (...) {
        std::fprintf(stderr, "%s: %s\n", GetAppName().utf8_str().data(), EscapedText(CurrentExceptionText()).c_str());
    }
    m_showing = false;
}

void ReportingApp::LogEscapedException(const std::string&) {}

void ReportingApp::ShowEscapedException(const std::string& text)
{
    wxWindow* top = GetTopWindow();
    ShowMessageBox(wxString::FromUTF8(text), GetAppDisplayName(), wxOK | wxICON_ERROR,
                   top && top->IsShown() ? top : nullptr);
}

}  // namespace corv
