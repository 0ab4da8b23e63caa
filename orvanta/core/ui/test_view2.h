// The data view: the right-hand pane that shows every text sent to and received from the module and the notes
// of the feature pages, each in its colour, as text or hex, optionally stamped, and hands the same rendered
// text to the data log. Below the display it hosts the send panel.
#pragma once

#include <wx/font.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvanta/controls/menu_model.h"
#include "orvanta/core/display_model.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/display_text.h"
#include "platform/clock.h"
#include "platform/result.h"

class wxKeyEvent;
class wxStyledTextCtrl;

namespace corv {

class DataLogFiles;
namespace controls {
class CDataHintDlg;
}

class CTestView2 : public wxPanel, public DisplaySink {
public:
    static constexpr int kSendPanelHeight = 160;
    // Enough for hours of traffic while appending and switching forms stay quick.
    static constexpr std::size_t kDefaultLineCap = 200000;
    // The same bound in bytes of the shown form, for traffic without line ends.
    static constexpr std::size_t kDefaultByteCap = 16 * 1024 * 1024;
    // Texts from workers wait for the user-interface thread up to this much; a worker that finds the queue
    // full waits a moment for room, then the oldest waiting texts are dropped and counted in a note.
    static constexpr std::size_t kQueueLimitBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kQueueLimitTexts = 20000;
    // The control breaks a line that runs longer than this (the model, the log and saved files keep it
    // whole): the control lays out a whole line on every append to it, so one endless line would make each
    // further append slower than the last.
    static constexpr std::size_t kMaxControlLine = 4000;

    explicit CTestView2(wxWindow* parent, wxWindowID id = wxID_ANY, Clock& clock = SystemClock());
    ~CTestView2() override;

    // Shows a text of a kind. Callable from any thread; texts are shown and logged whole, in the order of the
    // calls. A call on the user-interface thread renders and logs at once; the control catches up in batches.
    // Texts from workers are taken in slices, so a worker that never pauses cannot keep the user-interface
    // thread from painting and handling input.
    void Display(int kind, std::string_view text) override;
    void DisplayText(int kind, std::string_view text) { Display(kind, text); }

    // Rewrite the whole display in the other form and keep it in that form; 0 when the display is empty, else
    // 1. Callable from a worker thread too, which then waits until the user-interface thread has done it.
    int ConvertToHex() { return Convert(true); }
    int ConvertToText() { return Convert(false); }
    int m_bHexView = 0;
    int m_bPanelVisible = 1;

    void ShowSendPanel(int show);
    // The send panel, a child of this view, laid out below the display.
    void SetSendPanel(wxWindow* panel);

    // Settings are read at every rendering; the background is applied by ApplyBackground.
    void SetSettings(const DataViewSettings& settings) { m_settings = settings; }
    const DataViewSettings& Settings() const { return m_settings; }
    void ApplyBackground();

    // Rendered texts go to this log, gathered and written with each display update.
    void SetDataLog(DataLogFiles* log);
    // Oldest texts are dropped, whole, once the display holds more lines than this; 0 keeps everything.
    void SetLineCap(std::size_t lines) { m_lineCap = lines; }
    // The same in bytes of the shown form; 0 keeps everything.
    void SetByteCap(std::size_t bytes) { m_byteCap = bytes; }
    // Texts from workers dropped because the display could not keep up.
    std::uint64_t DroppedTexts() const;

    // Writes the display's whole text, as shown, into a new or truncated file.
    Status SaveToFile(const std::string& path);
    // Empties the display (the display's own Clear command).
    void Clear();

    // Puts every rendered text into the control now (UI thread).
    void FlushDisplay();

    // Keys typed into the display go to the module's port through this, one byte per key; without it (no
    // port open) typing sends nothing.
    void SetTerminalWriter(std::function<void(std::uint8_t byte)> writer) { m_terminalWriter = std::move(writer); }
    // The display's own commands, sent to the display control (its menu sends Copy, Clear all and Select all).
    enum {
        ID_TERMINAL_UNDO = 101,
        ID_TERMINAL_CUT = 102,
        ID_TERMINAL_COPY = 103,
        ID_TERMINAL_PASTE = 104,
        ID_TERMINAL_CLEAR_ALL = 105,
        ID_TERMINAL_SELECT_ALL = 106,
        ID_TERMINAL_FONT = 107,
    };
    // Takes the newest text off the display (the display's Undo): the text shown before it ends the display
    // again, and the next text is stamped as it would have been then. The data log keeps it.
    void UndoLastText();
    // The view's edit commands, forwarded to the display; Font formats the selection (or the word at the caret).
    enum { ID_EDIT_CUT = 32783, ID_EDIT_COPY = 32784, ID_EDIT_PASTE = 32785, ID_FORMAT_FONT = 32786 };
    // The view's popup menu (menu 137) holding those four commands. The view never opens it: its right click is
    // left to the display, whose own menu is the one the user sees.
    static constexpr int IDR_VIEW_POPUP = 137;
    // The menu of that id (one popup holding the commands, as a popup menu is kept); nothing for any other id.
    static std::optional<controls::MenuItem> LoadMenuResource(int id);
    // Chooses a font starting from the given one; empty when the user cancelled. The font dialog when not set.
    void SetFontChooser(std::function<std::optional<wxFont>(const wxFont&)> chooser) { m_fontChooser = std::move(chooser); }
    void OnFormatFont();

    wxStyledTextCtrl* DisplayCtrl() const { return m_wndDisplay; }
    controls::CDataHintDlg* HintPopup() const { return m_pHintDlg; }
    const DisplayModel& Model() const { return m_model; }

private:
    struct Pending {
        int kind;
        std::string text;
        std::chrono::system_clock::time_point when;
    };

    void RenderOne(const Pending& pending);
    // Renders what workers queued up to now (user-interface thread).
    void DrainQueue();
    // Renders at most about `maxBytes` of queued texts; true when more wait.
    bool DrainSome(std::size_t maxBytes);
    void DrainSlice();
    bool QueueFull() const;
    void ScheduleFlush();
    int Convert(bool hex);
    int ConvertOnUi(bool hex);
    int StyleFor(const RgbColour& colour);
    void ConfigureStyle(int style, const RgbColour& colour);
    // Text for the control with its style runs (lengths and styles; neighbours of one style merged).
    struct ControlText {
        std::string text;
        std::vector<std::pair<std::uint32_t, int>> runs;
        bool empty() const { return text.empty(); }
        void clear()
        {
            text.clear();
            runs.clear();
        }
    };
    void AppendControlText(ControlText& out, const RenderedRun& run);
    // Adds the text at the end of the control, styled.
    void PutIntoControl(const ControlText& text);
    void OnSize(wxSizeEvent& event);
    void DoLayout();
    void OnTerminalKeyDown(wxKeyEvent& event);
    void OnTerminalChar(wxKeyEvent& event);
    void OnTerminalMenu();
    void OnTerminalCommand(int id);

    std::function<void(std::uint8_t)> m_terminalWriter;
    std::function<std::optional<wxFont>(const wxFont&)> m_fontChooser;
    controls::CDataHintDlg* m_pHintDlg = nullptr;

    Clock& m_clock;
    wxStyledTextCtrl* m_wndDisplay = nullptr;
    wxWindow* m_sendPanel = nullptr;
    DataViewSettings m_settings;
    DataLogFiles* m_log = nullptr;
    std::size_t m_lineCap = kDefaultLineCap;
    std::size_t m_byteCap = kDefaultByteCap;
    DisplayModel m_model;

    mutable std::mutex m_queueLock;
    std::condition_variable m_queueRoom;
    std::deque<Pending> m_queue;
    std::size_t m_queueBytes = 0;
    std::uint64_t m_droppedPending = 0;  // dropped since the last note
    std::uint64_t m_droppedTotal = 0;
    bool m_drainScheduled = false;
    wxTimer m_drainTimer;

    ControlText m_pendingText;  // rendered but not yet in the control
    bool m_flushScheduled = false;

    // Breaks the control has that the model does not, as model offsets counted from the first text ever
    // shown (m_modelEnd); m_modelFront is where the model's text now starts.
    std::size_t m_ctrlColumn = 0;
    std::uint64_t m_modelEnd = 0;
    std::uint64_t m_modelFront = 0;
    std::deque<std::uint64_t> m_softBreaks;
    void ResetControlLines();

    std::unordered_map<std::uint32_t, int> m_styles;
    int m_nextStyle = 0;
};

// The data view once its window exists; null before and after.
extern CTestView2* g_pDisplayView;

}  // namespace corv
