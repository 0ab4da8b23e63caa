// How quickly Dravon's window answers the user while a peer streams at full speed, beside the stream's
// throughput. The program's own window and server (the frame, the form, Start Server clicked, Save All Log
// on, the peer the first row and so the connection shown in the panes) and one TCP peer on loopback that sends
// as fast as the server takes it. Meanwhile keys are typed into the reply box through the input simulator,
// one after another: the time from a key sent until the box holds it is the window's answer.
//
// Prints `BENCH <name> <value> <unit>` lines: the slowest and the median answer, the number of keys, the
// stream's size and throughput, and whether the receive log holds every byte.
//
// A wx program: run it on a display, e.g. `xvfb-run -a build/bench/dravon_ui/bench_dravon_ui [--mb N] [--hex]`
// (--hex: the hex pane is the one shown).
#include "dravon/server_settings.h"
#include "dravon/ui/dravon_prompt.h"
#include "dravon/ui/main_frame.h"
#include "dravon/ui/pellam_view.h"
#include "platform/wx/ui_thread.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corv::dravon;
using Clock = std::chrono::steady_clock;

// Resident bytes of the process now.
std::size_t ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

class PrintingPrompt : public CDravonPrompt {
public:
    void MessageBox(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
};

int FreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        port = ntohs(local.sin_port);
    ::close(fd);
    return port;
}

// The peer: connects, then sends `total` bytes as fast as the server takes them (every byte value in turn,
// so the panes get line breaks, zero bytes and text that is no UTF-8), and closes.
void Stream(int port, std::size_t total, std::atomic<bool>& connected, std::atomic<bool>& go, std::atomic<bool>& sent,
            std::atomic<bool>& finish)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        std::perror("connect");
        std::exit(2);
    }
    connected = true;
    // The row appears and becomes the one shown before the data comes.
    while (!go.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<char> block(256 * 1024 + 256);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i & 0xFF);
    std::size_t done = 0;
    while (done < total) {
        const std::size_t n = std::min<std::size_t>(256 * 1024, total - done);
        const ssize_t w = ::send(fd, block.data() + done % 256, n, MSG_NOSIGNAL);
        if (w <= 0) {
            std::perror("send");
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    sent = true;
    // The row stays until the bench has seen every byte counted.
    while (!finish.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(fd);
}

// Reads a receive log as the server writes it, "[<time>]-[<count>]:" then the bytes then CR LF for each chunk,
// and checks the bytes against what the peer sent; `bytes` gets the data bytes it holds.
bool LogHoldsStream(const std::filesystem::path& file, std::uintmax_t& bytes)
{
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t count = text.find("]-[", at);
        const std::size_t colon = count == std::string::npos ? count : text.find("]:", count);
        if (text[at] != '[' || colon == std::string::npos)
            return false;
        const std::size_t n = std::strtoull(text.c_str() + count + 3, nullptr, 10);
        const std::size_t data = colon + 2;
        if (data + n + 2 > text.size() || text.compare(data + n, 2, "\r\n") != 0)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(text[data + i]) != ((bytes + i) & 0xFF))
                return false;
        bytes += n;
        at = data + n + 2;
    }
    return true;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override
    {
        wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }

    int OnRun() override
    {
        std::size_t megabytes = 128;
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i].c_str(), "--mb") == 0)
                megabytes = std::strtoull(argv[i + 1].c_str(), nullptr, 10);
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i].c_str(), "--hex") == 0)
                m_hex = true;
        m_total = megabytes * 1000 * 1000;
        // The window runs in the program's own event loop; the bench drives it from a thread beside it.
        std::thread driver([this] {
            m_result = Drive();
            corv::RunOnUi([this] { ExitMainLoop(); });
        });
        wxApp::OnRun();
        driver.join();
        return m_result;
    }

private:
    template <class F>
    auto Ui(F&& f)
    {
        return corv::CallOnUi(std::forward<F>(f));
    }
    void WaitFor(const std::function<bool()>& done, const char* what)
    {
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (!Ui(done).value_or(false)) {
            if (Clock::now() > until) {
                std::fprintf(stderr, "gave up waiting for %s\n", what);
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void Click(const std::function<wxWindow*()>& find)
    {
        Ui([&] {
            wxWindow* w = find();
            m_sim->MouseMove(w->ClientToScreen(wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2)));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Ui([&] { m_sim->MouseClick(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    int Drive()
    {
        const std::size_t total = m_total;
        const auto dir = std::filesystem::temp_directory_path() / ("dravon_ui_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const int port = FreeTcpPort();
        OptionSettings options;
        options.ip = {127, 0, 0, 1};
        options.tcpEnable = true;
        options.tcpPort = port;
        CIniFile ini((dir / "Config.ini").string());
        if (!SaveSettings(ini, options) || !ini.WriteBool("SET", "Save_All_Log", true) ||
            !ini.WriteInt("SET", "REdit_Format", m_hex ? 1 : 0)) {
            std::fprintf(stderr, "cannot write %s\n", ini.Path().c_str());
            return 1;
        }

        PrintingPrompt prompt;
        CMainFrame* frame = nullptr;
        CPellamView* view = nullptr;
        Ui([&] {
            m_sim = std::make_unique<wxUIActionSimulator>();
            frame = new CMainFrame(dir, prompt);
            view = frame->View();
            frame->Show();
            frame->Raise();
        });
        WaitFor([&] { return frame->IsShownOnScreen(); }, "the window");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!Ui([&] { return view->SaveAllLog()->GetValue(); }).value_or(false)) {
            std::fprintf(stderr, "Save All Log is not on\n");
            return 1;
        }
        Click([&] { return view->StartButton(); });
        WaitFor([&] { return view->Core().Running(); }, "Start Server");

        // The reply box takes the keys; each one it gets is timed.
        std::atomic<bool> waiting{false};
        std::atomic<double> answer{0};
        std::size_t expected = 0;
        Clock::time_point keySent{};
        Click([&] { return view->ReplyData(); });
        WaitFor([&] { return wxWindow::FindFocus() == view->ReplyData(); }, "the reply box's focus");
        Ui([&] {
            view->ReplyData()->Bind(wxEVT_TEXT, [&, view](wxCommandEvent& event) {
                event.Skip();
                if (waiting && view->ReplyData()->GetValue().length() >= expected) {
                    answer = std::chrono::duration<double, std::milli>(Clock::now() - keySent).count();
                    waiting = false;
                }
            });
        });

        std::atomic<bool> connected{false};
        std::atomic<bool> go{false};
        std::atomic<bool> sent{false};
        std::atomic<bool> finish{false};
        std::thread peer([&] { Stream(port, total, connected, go, sent, finish); });
        WaitFor([&] { return view->List()->GetItemCount() == 1 && view->Core().CurrentId() >= 0; }, "the peer's row");
        const std::size_t residentBefore = ResidentBytes();
        const auto start = Clock::now();
        go = true;

        const auto received = [&] {
            return Ui([&] {
                       return view->Core().Table().Rows() > 0 ? view->Core().Table()[0].bytesReceived
                                                               : std::int64_t{0};
                   }).value_or(0);
        };
        std::vector<double> answers;
        Clock::time_point end{};
        int letter = 0;
        while (end == Clock::time_point{}) {
            Ui([&] {
                if (view->ReplyData()->GetValue().length() > 200)
                    view->ReplyData()->ChangeValue("");
                expected = view->ReplyData()->GetValue().length() + 1;
                keySent = Clock::now();
                waiting = true;
                m_sim->Char('a' + letter++ % 26);
            });
            while (waiting && Clock::now() - keySent < std::chrono::seconds(60))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (waiting) {
                std::fprintf(stderr, "a key was not answered within 60 s\n");
                waiting = false;
                answer = 60000;
            }
            answers.push_back(answer);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (static_cast<std::size_t>(received()) >= total)
                end = Clock::now();
            if (Clock::now() - start > std::chrono::minutes(10)) {
                std::fprintf(stderr, "the stream did not end\n");
                end = Clock::now();
            }
        }
        finish = true;
        peer.join();
        const std::size_t residentAfter = ResidentBytes();

        const double seconds = std::chrono::duration<double>(end - start).count();
        std::vector<double> sorted = answers;
        std::sort(sorted.begin(), sorted.end());
        const double worst = sorted.empty() ? -1 : sorted.back();
        const double median = sorted.empty() ? -1 : sorted[sorted.size() / 2];

        // End Server closes the logs; the receive log must hold every byte of the stream.
        Click([&] { return view->StartButton(); });
        WaitFor([&] { return !view->Core().Running(); }, "End Server");
        std::uintmax_t logged = 0;
        bool intact = true;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "Server_Log"))
            if (entry.path().string().ends_with("_Recv.log"))
                intact = LogHoldsStream(entry.path(), logged) && intact;

        std::printf("BENCH dravon_ui_answer_ms %.1f ms\n", worst);
        std::printf("BENCH dravon_ui_answer_median_ms %.1f ms\n", median);
        std::printf("BENCH dravon_ui_keys %zu count\n", answers.size());
        std::printf("BENCH dravon_ui_stream_bytes %zu bytes\n", total);
        std::printf("BENCH dravon_ui_stream_MBps %.1f MB/s\n", total / 1e6 / seconds);
        std::printf("BENCH dravon_ui_resident_growth %.1f MB\n",
                    (static_cast<double>(residentAfter) - static_cast<double>(residentBefore)) / 1e6);
        std::printf("BENCH dravon_ui_recv_log_bytes %ju bytes\n", logged);
        std::printf("BENCH dravon_ui_recv_log_complete %d bool\n", intact && logged == total ? 1 : 0);
        std::fflush(stdout);
        Ui([&] {
            frame->Destroy();
            m_sim.reset();
        });
        std::filesystem::remove_all(dir);
        return 0;
    }

    std::size_t m_total = 0;
    bool m_hex = false;  // the hex pane shown instead of the characters
    int m_result = 0;
    std::unique_ptr<wxUIActionSimulator> m_sim;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
