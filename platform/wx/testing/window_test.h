// What every window test needs, in one place: starting the toolkit with the tests, calling on the UI thread,
// waiting for a state, input through the simulator that counts only once the application has handled it, and
// dialogs closed as a user closes them.
//
// Tests run either on a thread of their own beside the event loop (RunWindowTests), or on the UI thread inside
// it (link corv_wx_testing_main). Every helper here works from both: on the UI thread a wait pumps the event
// loop itself, on the test's thread it asks the UI thread, call by call, and the loop goes on by itself.
//
// The input simulator is made once, at its first use. A test on its own thread makes it there before any
// click (its constructor runs a pass of the event loop, which on the UI thread inside a call the test waits
// for would hand out a click sent just before, and run a dialog that click opened inside that call). Its calls
// are made on the UI thread: a pointer move asks the toolkit where the pointer is and for the screen's scale,
// and the toolkit used beside the event loop aborts the program now and then.
#pragma once

#include "platform/wx/testing/input_probe.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

class wxChoice;
class wxDialog;
class wxTextCtrl;
class wxWindow;

namespace corv::test {

// ---- starting

// For an application's OnInit under test: log messages go to stderr (a log box would wait for a click under
// Xvfb), wx assertions fail the running test, and the loop outlives the frames the tests open and destroy.
void PrepareAppForTests(wxApp& app);

// For an application's OnRun under test: runs every test on a thread of its own while this thread runs the
// application's event loop, ends the loop when they are done and gives their result (OnExit's value is
// ignored; this one becomes the exit code).
int RunTestsBesideLoop(wxApp& app);

// The application of tests that need no program of their own: prepared for tests, image handlers loaded,
// the tests on their own thread.
class GtestApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override { return RunTestsBesideLoop(*this); }
};

// main() of a window test: GoogleTest's arguments, then the toolkit with `app` (a GtestApp by default, or the
// program's application prepared as above).
int RunWindowTests(int argc, char** argv, wxApp* app = nullptr);

// ---- the UI thread

// Runs f on the UI thread (at once when called there) and returns its value; a void f gives whether it ran.
// A call that could not run (the loop gone) fails the test and gives a default value.
template <class F>
auto OnUi(F&& f)
{
    auto result = CallOnUi(std::forward<F>(f));
    if constexpr (std::is_same_v<decltype(result), bool>) {
        return result;
    } else {
        if (!result)
            ADD_FAILURE() << "the UI thread did not run the call";
        return result.value_or(typename decltype(result)::value_type{});
    }
}

// ---- waiting

// The default limit of a wait: far above what any step needs, so a busy machine only makes a test slower.
inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(30);

// Waits until `done` holds, asking it on the UI thread; false once the limit has passed. On the UI thread the
// event loop is pumped between the questions, and the pump hook (below) runs at every turn.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);

// Lets the event loop run for the given time: for a test whose input itself lasts a time (a button held), or
// that shows nothing happens in that time (a wait for something to happen is WaitUntil).
void RunLoopFor(std::chrono::milliseconds time);

// For a test that shows something does not happen: asks `holds` at every turn of the event loop for the whole
// time and gives false as soon as it fails. Time is the measure here, since nothing marks the moment a thing
// that should not happen has not happened; where a later event must follow it (a second notice through the
// same queue), waiting for that event is the better proof.
bool HoldsThroughout(const std::function<bool()>& holds, std::chrono::milliseconds time);

// A hook run at every turn of a wait made on the UI thread (a test reading child programs' output there), or
// none; returns the one it replaces.
std::function<void()> SetPumpHook(std::function<void()> hook);

// ---- input

// The input simulator shared by the program's tests (see above about where it is first made).
wxUIActionSimulator& Simulator();

// Sends input through the simulator on the UI thread and waits until the application has handled it (a button
// pressed before it saw the pointer come in does not count the click; a key must be handled before the test
// looks at what it did). A lone Ctrl press and release behind the input, seen by the display server, marks its
// end; then the event loop hands out what the server sent before its answer, and the wait ends at the loop's
// next idle turn, which comes only once the toolkit has no such event left. Fails the test and returns false
// when the mark or the turn did not come within the limit.
bool Send(const std::function<void(wxUIActionSimulator&)>& input);

// Waits until the input sent so far has been handled: Send with nothing more to send.
bool WaitForInputHandled();

// Waits until the toolkit has laid out the window's top-level window once more. A window shown inside a window
// already on screen (a page switched to) gets its place at the toolkit's next frame, not at once: a click aimed
// at its centre before that lands where the window is not yet. False when no frame came.
bool WaitForLayout(wxWindow* window);

// Moves the pointer and waits until the display server has it there and what it made of the move was handed
// out (no key mark: a window that takes every key would take it, and a move under a held button stays one).
// Before the move, the toolkit finishes what it had under way: a window that let go of the mouse after a
// click sees the pointer leave it.
bool MovePointerTo(const wxPoint& screen);
// The waiting half of it, for a pointer the test moved itself.
bool WaitForPointerAt(const wxPoint& screen);

// Moves the pointer onto a point of one of the program's windows and waits until the application has handled a
// move or an entry there. The toolkit keeps back the last of a run of moves until the window's next frame, so
// the idle turn MovePointerTo waits for may come before it: a control that decides what a
// press does by where it last saw the pointer (a border to drag, a hot item) needs it handled first. The
// pointer must not be at the point already.
bool MovePointerOnto(const wxPoint& screen);

// Lets go of every mouse button the display server has down and waits until it has them up. For a test's end:
// a test stopped with a button held would leave it down, and the server drops the next test's press of it.
void ReleaseMouseButtons();

// The screen point of the window's centre, or of a point of its client area.
wxPoint ScreenCentre(wxWindow* window);
wxPoint ScreenPoint(wxWindow* window, const wxPoint& client);

// A left click at a screen point, or at the centre of a window once it is shown on screen: the pointer goes
// there first and the click follows once the window saw it come in. Its press and release reach the display
// server as one batch (see DoubleClickHere), so a drop-down list the press opens stays open. The form with `find` asks for the window
// on the UI thread until it is there, shown and enabled, and clicks its centre or the point `client` of its
// client area.
bool ClickAt(const wxPoint& screen);
bool Click(wxWindow* window);
bool Click(const std::function<wxWindow*()>& find, const wxPoint& client = wxDefaultPosition);
bool DoubleClick(wxWindow* window);

// A double click of the left button where the pointer is, as one batch: the display server gets its two
// presses and releases in one write and stamps them with one time. The simulator's own double click sends
// each event after a round trip to the server, so on a busy machine its two clicks can lie further apart
// than the toolkit's (or a window manager's) double-click time and count as two single clicks. Any thread;
// returns once the server has the four events (what they do is for Send or a wait to see).
bool DoubleClickHere();
// One click where the pointer is, as one batch: for a test that spaces clicks itself (the second click of a
// double click a given time after the first). Any thread; returns once the server has both events.
bool ClickHere();
// The same after a move of the pointer to the screen point, sent in the same batch (the server has the pointer
// there before the first press); for a test that may not wait on the UI thread (a timer's handler).
bool DoubleClickAt(const wxPoint& screen);

// Turns the mouse wheel where the pointer is by `notches` (towards the user when positive), one notch after
// the other, and waits until the application has handled each: a notch is one press of the wheel's button
// and means one step whenever it comes, unlike a click in a scroll bar's trough, which steps, jumps or starts
// a drag by the toolkit's settings and by how long the press lasts.
bool Wheel(int notches);

// Types the text, or one key with modifiers, into whatever has the keyboard focus.
bool Type(const std::string& text);
bool Key(int keycode, int modifiers = wxMOD_NONE);

// Sends a key without the mark behind it: for a key that opens or walks a menu, which takes the keyboard (the
// mark would be the menu's key). The test waits for what the key does instead (InputProbe counts menus).
void KeyWithoutMark(int keycode, int modifiers = wxMOD_NONE);

// Chooses a command of the menu bar by keys, as a user without a mouse does: F10 opens the first menu, Right
// moves on `menu` times, Up `fromEnd` times from the top wraps round to the commands at the menu's end, and
// Return chooses. Waits for each menu to open and for the last to close (InputProbe counts them); false when
// one did not. The keys go where the pointer is: move it over the window first.
bool ChooseMenuCommandByKeys(int menu, int fromEnd = 1);

// Whether the drop-down list of a choice or combo box of the toolkit is open; UI thread. Keys meant for the
// list are sent once it is.
bool DropDownShown(wxWindow* choice);

// Chooses an entry of a drop-down list as a user does: a click opens the list, Down or Up moves from the entry it
// shows (the first when none is chosen yet), Enter takes the entry. False when the list did not open or the
// choice does not show the entry afterwards.
bool ChooseEntry(wxChoice* choice, int item);

// Clicks into the window and types the text where the click put the caret, once it has the focus.
bool ClickAndType(wxWindow* window, const std::string& text);

// Clicks into the edit, replaces what it holds with `text` as a user does (select all, type; an empty text
// deletes) and waits until the edit holds it.
bool TypeInto(wxTextCtrl* edit, const std::string& text);

// ---- windows

// The first top-level window of type T, or null; and the first such window that is shown. UI thread.
template <class T>
T* FindTopLevel()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<T*>(window))
            return found;
    return nullptr;
}
template <class T>
T* ShownTopLevel()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<T*>(window); found && found->IsShown())
            return found;
    return nullptr;
}

// ---- dialogs
//
// A modal dialog runs its own loop inside the call that showed it: a test on the UI thread that opened one
// waits inside it, so answering a dialog is for tests on their own thread.

// The modal dialog shown last, native message boxes and file dialogs included (the toolkit's list of windows
// and its idea of the active window know nothing of those), or null. Counted from the first use of any
// helper of this file; make that use before the dialog opens.
wxDialog* ShownModal();

// The shown modal dialog of type T, or null.
template <class T>
T* ShownModalOf()
{
    return dynamic_cast<T*>(ShownModal());
}

// Waits until a modal dialog is shown (of type T, when given) and ready for input: on screen, and for a
// native one mapped. Null after the limit.
wxDialog* WaitForModal(std::chrono::milliseconds limit = kWaitLimit);
template <class T>
T* WaitForModalOf(std::chrono::milliseconds limit = kWaitLimit)
{
    T* found = nullptr;
    WaitUntil([&] { return (found = ShownModalOf<T>()) != nullptr; }, limit);
    return found && WaitForModal(limit) == found ? found : nullptr;
}

// Closes the shown modal dialog by a key of its own (Esc leaves it, Return takes its default button), with
// the pointer on the dialog, and waits until it is gone; a key that did not reach it is sent again. Works for
// native message boxes too. False when no dialog was shown or it stayed.
bool CloseModalByKey(int keycode = WXK_ESCAPE, int modifiers = wxMOD_NONE);

// For a dialog the test runs modally on the UI thread itself (ShowModal inside RunOnUi, as a handler of the
// program does): waits until `dialog` gives it modal and on screen, raises it (the virtual display has no
// window manager to hand it the keyboard) and waits until it is active. False after the limit.
bool WaitForOwnModalActive(const std::function<wxDialog*()>& dialog);

// At the end of such a test: while the dialog is still open (`open` and not `closed`), closes it by its Escape
// key and waits until its ShowModal has returned (`closed`).
void CloseOwnModalLeftOpen(bool open, const std::atomic<bool>& closed);

// Closes the shown modal dialog by clicking its button `id`, and waits until it is gone.
bool CloseModalByButton(int id);

// Answers the programs' own file dialog (CFileChooserDialog) as a user does: waits for it, checks its caption,
// types the file into its name field and presses Return; true once no modal dialog is left.
bool ChooseFileInDialog(const std::string& caption, const std::filesystem::path& file);

// The clipboard's text, or empty; any thread.
std::string ClipboardText();

// The number of pages of a PDF file as pdfinfo counts them; -1 when it cannot be read.
int PdfPageCount(const std::filesystem::path& pdf);

// In the printing system's print dialog (shown modal, or waited for): chooses the file printer, the only
// printer of the test's display (GTK_PRINT_BACKENDS=file), by keys and prints with its default button; the
// page goes into the file its settings name (PrintOutputFile). Waits until the dialog is gone.
bool PrintToFileInPrintDialog();

// The text of the shown modal message box (ours or the toolkit's native one), or empty.
std::string ModalMessage();

// Waits for a message box and answers it with its button `id`; gives its text ("(no message box)" when none
// came).
std::string AnswerMessageBox(int id = wxID_OK);

// The same, answered with the key `keycode` the way a user at the keyboard does (Return takes the default).
std::string AnswerMessageBoxByKey(int keycode = WXK_RETURN);

// ---- texts the program shows

// Keeps the texts a window under test shows through a hook (message boxes, status lines), from any thread,
// and hands them out oldest first, waiting for the next to come.
class TextRecorder {
public:
    void Add(const std::string& text)
    {
        {
            std::lock_guard lock(m_lock);
            m_texts.push_back(text);
        }
        m_added.notify_all();
    }
    // The oldest text not taken yet, waiting up to the limit for it to come; "(no message)" when none came.
    std::string Next(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_lock);
        if (!m_added.wait_for(lock, limit, [this] { return !m_texts.empty(); }))
            return "(no message)";
        std::string text = m_texts.front();
        m_texts.erase(m_texts.begin());
        return text;
    }
    // The texts not taken yet.
    std::vector<std::string> All()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_added;
    std::vector<std::string> m_texts;
};

// ---- the program's own folder

// A test program whose tests put files beside the program, or take them away, runs from a copy of itself in a
// temporary folder of its own, so that nothing beside the program in the build tree changes. The first call
// starts the program again from the copy, with the arguments it was started with, and does not return; in the
// copy it returns the copy's folder. Empty, with the reason on standard error, when no copy could be made.
std::filesystem::path RunFromCopyOfProgram();

// Removes the copy's folder (a program may remove its own file while it runs); nothing outside a copy.
void RemoveCopyOfProgram();

// ---- screenshots

// The folder for what a test leaves for a look: $CORV_TEST_OUTPUT, which ctest sets to a folder of the running
// test's own, or else a folder of this process in the temporary folder; created. A file there may keep a fixed
// name: no other test writes or removes it.
std::filesystem::path TestOutputDir();

// The screen's pixels in the rectangle; UI thread. Read from Xvfb's screen file when the test runs with
// -fbdir (CORV_XVFB_FBDIR names that folder), since a blit from a screen DC keeps handing back the first
// picture it took.
wxImage ScreenArea(const wxRect& rect);

// Copies the window's area of the screen into a PNG file as it is now; UI thread.
bool SaveWindowImage(wxWindow* window, const std::filesystem::path& png);

// Has the window repainted and then copies it into a PNG file; from any thread. False when no repaint came.
bool SaveScreenshot(wxWindow* window, const std::filesystem::path& png);

}  // namespace corv::test
