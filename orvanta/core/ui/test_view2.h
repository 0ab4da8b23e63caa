// The data view: the right-hand pane that shows every text sent to and received from the module and the notes
// of the feature pages, each in its colour, as text or hex, optionally stamped, and hands the same rendered
// text to the data log. Below the display it hosts the send panel.
#pragma once

#include <wx/panel.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvanta/core/display_model.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/display_text.h"
#include "platform/clock.h"
#include "platform/result.h"

class wxStyledTextCtrl;

namespace corv {

class DataLogFiles;

class CTestView2 : public wxPanel, public DisplaySink {
public:
    static constexpr int kSendPanelHeight = 160;
    // Enough for hours of traffic while appending and switching forms stay quick.
    static constexpr std::size_t kDefaultLineCap = 200000;

    explicit CTestView2(wxWindow* parent, wxWindowID id = wxID_ANY, Clock& clock = SystemClock());
    ~CTestView2() override;

    // Shows a text of a kind. Callable from any thread; texts are shown and logged whole, in the order of the
    // calls. A call on the user-interface thread renders and logs at once; the control catches up in batches.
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

    // Writes the display's whole text, as shown, into a new or truncated file.
    Status SaveToFile(const std::string& path);
    // Empties the display (the display's own Clear command).
    void Clear();

    // Puts every rendered text into the control now (UI thread).
    void FlushDisplay();

    wxStyledTextCtrl* DisplayCtrl() const { return m_wndDisplay; }
    const DisplayModel& Model() const { return m_model; }

private:
    struct Pending {
        int kind;
        std::string text;
        std::chrono::system_clock::time_point when;
    };

    void RenderOne(const Pending& pending);
    void DrainQueue();
    void ScheduleFlush();
    int Convert(bool hex);
    int ConvertOnUi(bool hex);
    int StyleFor(const RgbColour& colour);
    void ConfigureStyle(int style, const RgbColour& colour);
    void AppendCells(std::vector<char>& cells, const RenderedRun& run);
    void OnSize(wxSizeEvent& event);
    void DoLayout();

    Clock& m_clock;
    wxStyledTextCtrl* m_wndDisplay = nullptr;
    wxWindow* m_sendPanel = nullptr;
    DataViewSettings m_settings;
    DataLogFiles* m_log = nullptr;
    std::size_t m_lineCap = kDefaultLineCap;
    DisplayModel m_model;

    std::mutex m_queueLock;
    std::vector<Pending> m_queue;
    bool m_drainScheduled = false;

    std::vector<char> m_pendingCells;  // (byte, style) pairs rendered but not yet in the control
    bool m_flushScheduled = false;

    std::unordered_map<std::uint32_t, int> m_styles;
    int m_nextStyle = 0;
};

// The data view once its window exists; null before and after.
extern CTestView2* g_pDisplayView;

}  // namespace corv
