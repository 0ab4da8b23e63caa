// Appends 100 000 received lines to the data view on the user-interface thread, as the receive path does,
// with time stamps on and the data log writing 50 000-byte files, then switches the filled view to hex and
// back. Prints lines per second, the peak resident memory and the time of one switch.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "orvanta/core/data_log.h"
#include "orvanta/core/ui/test_view2.h"

namespace {

constexpr int kLines = 100000;

// The kernel gives the figure in kB. strtod starts after the six characters of the label, skips
// the blanks and stops at the unit: "VmRSS: 51200 kB" becomes 50.0. Without such a line the result
// is 0.
double CurrentRssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// The high-water mark of the whole process, which does not drop when memory is released.
double PeakRssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// OnInit only queues the work; Run executes once the main loop is going, leaves its outcome in
// m_result, and OnRun hands that back as the exit code.
class BenchApp : public wxApp {
public:
    bool OnInit() override
    {
        wxLog::SetActiveTarget(new wxLogStderr);
        // Line buffering brings each BENCH line out as it is printed, also into a pipe.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        // Deferred because Run yields to the event loop and ExitMainLoop needs a loop that is
        // already running.
        CallAfter([this] {
            Run();
            ExitMainLoop();
        });
        return true;
    }
    // Replaces the main loop's own return value, so a Run that gave up early ends the process with
    // 1.
    int OnRun() override
    {
        wxApp::OnRun();
        return m_result;
    }

private:
    void Run()
    {
        namespace fs = std::filesystem;
        // An array, not a pointer to a literal: mkdtemp writes the final name into it.
        char tmpl[] = "/tmp/corv-bench-dataview-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        const fs::path root = tmpl;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));
        auto* view = new corv::CTestView2(frame);
        frame->Show();
        corv::DataLogFiles log(root, root / "logs");
        log.Settings().savelog = 1;
        log.Settings().logpath = (root / "logs").string();
        fs::create_directories(root / "logs");
        view->SetDataLog(&log);
        corv::DataViewSettings settings;
        settings.showtime = 1;
        view->SetSettings(settings);

        // Lets the window appear and paint first, so that the memory baseline below already
        // includes an empty view on screen.
        Yield(true);
        view->FlushDisplay();
        view->DisplayCtrl()->Update();
        const double emptyRss = CurrentRssMb();

        char line[64];
        // The same texts through rendering, the model and the log alone, without the window.
        {
            // A model and a log of their own give the cost without the window. Their logpath is a
            // different folder from the one whose files are counted at the end.
            corv::DisplayModel model;
            corv::DataLogFiles headlessLog(root, root / "logs");
            headlessLog.Settings().savelog = 1;
            headlessLog.Settings().logpath = (root / "headless").string();
            headlessLog.SetBatched(true);
            fs::create_directories(root / "headless");
            const auto t = std::chrono::steady_clock::now();
            for (int n = 0; n < kLines; ++n) {
                const int len = std::snprintf(line, sizeof line, "+CSQ: %d,99 reading %d\r\n", n % 32, n);
                const corv::RenderedRun run =
                    model.Append(corv::DISPLAY_RECEIVED, std::string_view(line, static_cast<std::size_t>(len)),
                                 settings, std::chrono::system_clock::now());
                headlessLog.WriteDataLog(run.text);
                // Flushes after n = 999, 1999 and so on. kLines is a multiple of 1000, so the last
                // flush falls on the last line and nothing is left over.
                if (n % 1000 == 999)
                    headlessLog.FlushDataLog();
            }
            std::printf("BENCH data_view_render_log_lines_per_s %.0f lines/s\n", kLines / (MsSince(t) / 1000.0));
        }

        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < kLines; ++n) {
            // The longest text, with 31 and 99999, takes 27 characters, so the buffer never
            // truncates it and len is the true length.
            const int len = std::snprintf(line, sizeof line, "+CSQ: %d,99 reading %d\r\n", n % 32, n);
            view->DisplayText(corv::DISPLAY_RECEIVED, std::string_view(line, static_cast<std::size_t>(len)));
            if (n % 1000 == 999)
                Yield(true);  // the event loop comes round between received blocks
        }
        // Both calls belong in the timed span: text still pending and the repaint would otherwise
        // be left out of the append time.
        view->FlushDisplay();
        view->DisplayCtrl()->Update();
        const double appendMs = MsSince(start);
        const double filledRss = CurrentRssMb();

        double switchMs = 0;
        constexpr int kSwitches = 4;
        // Turns 0 and 2 go to hex, 1 and 3 back to text, so the mean covers both directions
        // equally and the view ends as text.
        for (int i = 0; i < kSwitches; ++i) {
            const auto t = std::chrono::steady_clock::now();
            if (i % 2 == 0)
                view->ConvertToHex();
            else
                view->ConvertToText();
            // Repaints at once; otherwise the painting would wait for the event loop and escape
            // the measurement.
            view->DisplayCtrl()->Update();
            switchMs += MsSince(t);
        }

        std::printf("BENCH data_view_lines_per_s %.0f lines/s\n", kLines / (appendMs / 1000.0));
        // Read before EndlessLine runs, so the memory of the one long line stays out of this peak.
        std::printf("BENCH data_view_peak_rss_mb %.1f MB\n", PeakRssMb());
        std::printf("BENCH data_view_rss_growth_mb %.1f MB\n", filledRss - emptyRss);
        std::printf("BENCH data_view_switch_ms %.1f ms\n", switchMs / kSwitches);
        std::printf("BENCH data_view_log_files %zu files\n",
                    static_cast<std::size_t>(std::distance(fs::directory_iterator(root / "logs"), {})));
        // The log is a local of Run, while the frame's Destroy defers the deletion until the event
        // loop is idle again. Detaching here keeps the view from holding a pointer to a dead log.
        view->SetDataLog(nullptr);
        EndlessLine(view);
        frame->Destroy();
        fs::remove_all(root);
        // Set last, so success is reported only after every measurement has run.
        m_result = 0;
    }

    // One line without a line end, megabyte after megabyte, in received blocks of 4 KiB: each further
    // megabyte should cost what the first did.
    void EndlessLine(corv::CTestView2* view)
    {
        // Starts from an empty view with default settings, dropping the contents and the time
        // stamp setting of the earlier pass.
        view->Clear();
        view->SetSettings(corv::DataViewSettings{});
        const std::string block(4096, 'x');
        const int kMegabytes = std::getenv("CORV_BENCH_MB") ? std::atoi(std::getenv("CORV_BENCH_MB")) : 12;
        double firstMs = 0, lastMs = 0;
        for (int mb = 0; mb < kMegabytes; ++mb) {
            const auto t = std::chrono::steady_clock::now();
            // 256 blocks of 4096 bytes make one megabyte, with a yield after every 16 blocks, that
            // is every 64 KiB.
            for (int i = 0; i < 256; ++i) {
                view->DisplayText(corv::DISPLAY_RECEIVED, block);
                if (i % 16 == 15)
                    Yield(true);
            }
            // As in Run, pending text and painting are finished before the clock is read, so no
            // megabyte pushes its cost onto the next.
            view->FlushDisplay();
            view->DisplayCtrl()->Update();
            const double ms = MsSince(t);
            if (std::getenv("CORV_BENCH_VERBOSE"))
                std::fprintf(stderr, "endless line: megabyte %d took %.1f ms\n", mb + 1, ms);
            if (mb == 0)
                firstMs = ms;
            lastMs = ms;
        }
        std::printf("BENCH data_view_endless_line_first_mb_ms %.1f ms\n", firstMs);
        std::printf("BENCH data_view_endless_line_last_mb_ms %.1f ms\n", lastMs);
        // Near 1 when the cost does not depend on the line's length: 100 ms first and 120 ms last
        // print 1.20. The lower bound avoids dividing by zero, as when the megabyte count is 0 and
        // both times stay 0.
        std::printf("BENCH data_view_endless_line_last_vs_first_ratio %.2f x\n", lastMs / std::max(firstMs, 0.001));
    }

    // Failure until Run reaches its end.
    int m_result = 1;
};

}  // namespace

wxIMPLEMENT_APP(BenchApp);
