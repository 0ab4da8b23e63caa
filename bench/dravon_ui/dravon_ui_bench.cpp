// How quickly Dravon's window answers the user while a peer streams at full speed, beside the stream's
// throughput. The program's own window and server (the frame, the form, Start Server clicked, Save All Log
// on, the peer the first row and so the connection selected and shown in the panes) and one TCP peer on
// loopback that sends as fast as the server takes it, for a bounded size and time. Meanwhile a thread of the
// bench's own types into the Manual Send box through the display server's test input, one key every 80 ms
// for the whole stream, whether or not the window has shown the keys before: each key is timed from just
// before it is sent until the window has drawn the first frame after the box took it (and, beside that,
// until the box held it), so time the window spends busy elsewhere counts for every key that waits for it. Two runs: the character pane shown with the manual format "Char" (letters typed), and
// the hex pane shown with the manual format "HEX" (hex digits typed).
//
// Prints `BENCH <name> <value> <unit>` lines: the number of keys, the median, the 95th percentile and the
// slowest answer over both runs and for each run (the median and 95th percentile until the box held the key
// as `..._held_...`), the stream's size and throughput, and whether the receive
// logs hold every byte.
//
// A wx program: run it on a display, e.g. `xvfb-run -a build/bench/dravon_ui/bench_dravon_ui [--mb N]
// [--mode char|hex|both]`.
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

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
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
    const auto giveUp = Clock::now() + std::chrono::minutes(2);
    while (!go.load() && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<char> block(256 * 1024 + 256);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i & 0xFF);
    std::size_t done = 0;
    const auto until = Clock::now() + std::chrono::minutes(5);
    while (done < total && Clock::now() < until) {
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
    const auto closeBy = Clock::now() + std::chrono::minutes(3);
    while (!finish.load() && Clock::now() < closeBy)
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

// Key and pointer input through the display server's test extension, on a connection of the bench's own, so
// that it is sent from the bench's thread whatever the window's thread is doing. The functions come from the
// X libraries the toolkit already loaded.
class TestInput {
public:
    TestInput()
        : m_open(reinterpret_cast<Open>(::dlsym(RTLD_DEFAULT, "XOpenDisplay"))),
          m_key(reinterpret_cast<FakeKey>(::dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent"))),
          m_button(reinterpret_cast<FakeButton>(::dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"))),
          m_motion(reinterpret_cast<FakeMotion>(::dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"))),
          m_keycode(reinterpret_cast<KeysymToKeycode>(::dlsym(RTLD_DEFAULT, "XKeysymToKeycode"))),
          m_sync(reinterpret_cast<Sync>(::dlsym(RTLD_DEFAULT, "XSync"))),
          m_flush(reinterpret_cast<Flush>(::dlsym(RTLD_DEFAULT, "XFlush"))),
          m_close(reinterpret_cast<Close>(::dlsym(RTLD_DEFAULT, "XCloseDisplay")))
    {
        if (m_open && m_key && m_button && m_motion && m_keycode && m_sync && m_flush && m_close)
            m_display = m_open(nullptr);
    }
    ~TestInput()
    {
        if (m_display)
            m_close(m_display);
    }
    bool Usable() const { return m_display != nullptr; }

    // Presses and releases the key of a keysym (with Shift held when asked) and hands both to the server
    // without waiting for it.
    void Key(unsigned long keysym, bool shift = false)
    {
        const unsigned shiftCode = m_keycode(m_display, kShiftL);
        const unsigned code = m_keycode(m_display, keysym);
        if (shift)
            m_key(m_display, shiftCode, 1, 0);
        m_key(m_display, code, 1, 0);
        m_key(m_display, code, 0, 0);
        if (shift)
            m_key(m_display, shiftCode, 0, 0);
        m_flush(m_display);
    }
    void ClickAt(int x, int y)
    {
        m_motion(m_display, -1, x, y, 0);
        m_sync(m_display, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_button(m_display, 1, 1, 0);
        m_button(m_display, 1, 0, 0);
        m_sync(m_display, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    static constexpr unsigned long kTab = 0xff09;
    static constexpr unsigned long kDown = 0xff54;
    static constexpr unsigned long kShiftL = 0xffe1;

private:
    using Open = void* (*)(const char*);
    using FakeKey = int (*)(void*, unsigned, int, unsigned long);
    using FakeButton = int (*)(void*, unsigned, int, unsigned long);
    using FakeMotion = int (*)(void*, int, int, int, unsigned long);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using Flush = int (*)(void*);
    using Close = int (*)(void*);
    Open m_open;
    FakeKey m_key;
    FakeButton m_button;
    FakeMotion m_motion;
    KeysymToKeycode m_keycode;
    Sync m_sync;
    Flush m_flush;
    Close m_close;
    void* m_display = nullptr;
};

// When the Manual Send box first held n characters and when the window first drew a frame after that.
struct KeyTimes {
    explicit KeyTimes(std::size_t keys) : heldAt(keys + 1), paintedAt(keys + 1) {}
    // UI thread: the box holds `length` characters now.
    void Held(std::size_t length)
    {
        const auto now = Clock::now();
        std::lock_guard guard(lock);
        for (std::size_t n = heldLength + 1; n <= length && n < heldAt.size(); ++n)
            heldAt[n] = now;
        heldLength = std::max(heldLength, length);
    }
    // UI thread: a frame was drawn; everything the box held before it is on screen.
    void Painted()
    {
        const auto now = Clock::now();
        std::lock_guard guard(lock);
        for (std::size_t n = paintedLength + 1; n <= heldLength && n < paintedAt.size(); ++n)
            paintedAt[n] = now;
        paintedLength = std::max(paintedLength, heldLength);
    }
    std::mutex lock;
    std::vector<Clock::time_point> heldAt;
    std::vector<Clock::time_point> paintedAt;
    std::size_t heldLength = 0;
    std::size_t paintedLength = 0;
};

// The frames the toolkit draws for a top-level window: its frame clock's "after-paint" signal, through the
// toolkit's own calls looked up in the libraries it loaded.
class FrameWatch {
public:
    FrameWatch()
        : m_clock(reinterpret_cast<GetClock>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_frame_clock"))),
          m_connect(reinterpret_cast<Connect>(::dlsym(RTLD_DEFAULT, "g_signal_connect_data"))),
          m_disconnect(reinterpret_cast<Disconnect>(::dlsym(RTLD_DEFAULT, "g_signal_handler_disconnect")))
    {
    }
    // UI thread.
    bool Watch(wxWindow* top, KeyTimes& times) const
    {
        if (!m_clock || !m_connect || !m_disconnect || !top->GetHandle())
            return false;
        m_instance = m_clock(top->GetHandle());
        if (!m_instance)
            return false;
        m_handler = m_connect(m_instance, "after-paint", reinterpret_cast<void*>(&FrameWatch::AfterPaint), &times,
                              nullptr, 0);
        return m_handler != 0;
    }
    // UI thread.
    void Stop() const
    {
        if (m_handler)
            m_disconnect(m_instance, m_handler);
        m_handler = 0;
    }

private:
    static void AfterPaint(void*, void* times) { static_cast<KeyTimes*>(times)->Painted(); }
    using GetClock = void* (*)(void*);
    using Connect = unsigned long (*)(void*, const char*, void*, void*, void*, int);
    using Disconnect = void (*)(void*, unsigned long);
    GetClock m_clock;
    Connect m_connect;
    Disconnect m_disconnect;
    mutable void* m_instance = nullptr;
    mutable unsigned long m_handler = 0;
};

struct Figures {
    std::vector<double> answers;  // ms, one per key, until the frame that showed it; never shown: kNeverShown
    std::vector<double> held;     // the same until the box held it
    std::size_t bytes = 0;
    double seconds = 0;
    std::uintmax_t logged = 0;
    bool logComplete = false;
    double residentGrowth = 0;  // MB
};

constexpr double kNeverShown = 1e9;

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return -1;
    std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

void PrintHeld(const char* prefix, std::vector<double> held)
{
    std::sort(held.begin(), held.end());
    std::printf("BENCH %sheld_median_ms %.1f ms\n", prefix, Percentile(held, 50));
    std::printf("BENCH %sheld_p95_ms %.1f ms\n", prefix, Percentile(held, 95));
}

void PrintAnswers(const char* prefix, std::vector<double> answers)
{
    std::sort(answers.begin(), answers.end());
    const std::size_t unanswered =
        static_cast<std::size_t>(std::count(answers.begin(), answers.end(), kNeverShown));
    std::printf("BENCH %skeys %zu count\n", prefix, answers.size());
    std::printf("BENCH %sanswer_median_ms %.1f ms\n", prefix, Percentile(answers, 50));
    std::printf("BENCH %sanswer_p95_ms %.1f ms\n", prefix, Percentile(answers, 95));
    std::printf("BENCH %sanswer_ms %.1f ms\n", prefix, answers.empty() ? -1.0 : answers.back());
    std::printf("BENCH %skeys_not_shown %zu count\n", prefix, unanswered);
}

class BenchApp : public wxApp {
public:
    bool OnInit() override
    {
        wxLog::SetActiveTarget(new wxLogStderr);
        // Each run closes its window; the program ends when the bench is done, not with the first window.
        SetExitOnFrameDelete(false);
        return true;
    }

    int OnRun() override
    {
        std::size_t megabytes = 128;
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::strcmp(argv[i].c_str(), "--mb") == 0)
                megabytes = std::strtoull(argv[i + 1].c_str(), nullptr, 10);
            if (std::strcmp(argv[i].c_str(), "--mode") == 0)
                m_mode = argv[i + 1].utf8_string();
        }
        if (m_mode != "char" && m_mode != "hex" && m_mode != "both") {
            std::fprintf(stderr, "--mode is char, hex or both\n");
            return 1;
        }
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
        const wxPoint at = *Ui([&] {
            wxWindow* w = find();
            return w->ClientToScreen(wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2));
        });
        m_input.ClickAt(at.x, at.y);
    }

    int Drive()
    {
        if (!m_input.Usable()) {
            std::fprintf(stderr, "no display with the test input extension\n");
            return 1;
        }
        std::vector<double> all;
        std::vector<double> held;
        Figures total;
        for (const bool hex : {false, true}) {
            if ((hex && m_mode == "char") || (!hex && m_mode == "hex"))
                continue;
            Figures f;
            if (const int failed = Run(hex, f))
                return failed;
            PrintAnswers(hex ? "dravon_ui_hex_" : "dravon_ui_char_", f.answers);
            PrintHeld(hex ? "dravon_ui_hex_" : "dravon_ui_char_", f.held);
            std::printf("BENCH dravon_ui_%s_stream_MBps %.1f MB/s\n", hex ? "hex" : "char", f.bytes / 1e6 / f.seconds);
            all.insert(all.end(), f.answers.begin(), f.answers.end());
            held.insert(held.end(), f.held.begin(), f.held.end());
            total.bytes += f.bytes;
            total.seconds += f.seconds;
            total.logged += f.logged;
            total.logComplete = (total.bytes == f.bytes || total.logComplete) && f.logComplete;
            total.residentGrowth = std::max(total.residentGrowth, f.residentGrowth);
            std::fflush(stdout);
        }
        PrintAnswers("dravon_ui_", all);
        PrintHeld("dravon_ui_", held);
        std::printf("BENCH dravon_ui_stream_bytes %zu bytes\n", total.bytes);
        std::printf("BENCH dravon_ui_stream_MBps %.1f MB/s\n", total.bytes / 1e6 / total.seconds);
        std::printf("BENCH dravon_ui_resident_growth %.1f MB\n", total.residentGrowth);
        std::printf("BENCH dravon_ui_recv_log_bytes %ju bytes\n", total.logged);
        std::printf("BENCH dravon_ui_recv_log_complete %d bool\n", total.logComplete ? 1 : 0);
        std::fflush(stdout);
        return 0;
    }

    // One stream with the character or the hex pane shown, keys typed into the Manual Send box throughout.
    int Run(bool hex, Figures& figures)
    {
        const std::size_t total = m_total;
        const auto dir = std::filesystem::temp_directory_path() /
                         ("dravon_ui_bench_" + std::to_string(::getpid()) + (hex ? "_hex" : "_char"));
        std::filesystem::create_directories(dir);
        const int port = FreeTcpPort();
        OptionSettings options;
        options.ip = {127, 0, 0, 1};
        options.tcpEnable = true;
        options.tcpPort = port;
        CIniFile ini((dir / "Config.ini").string());
        if (!SaveSettings(ini, options) || !ini.WriteBool("SET", "Save_All_Log", true) ||
            !ini.WriteInt("SET", "REdit_Format", hex ? 1 : 0)) {
            std::fprintf(stderr, "cannot write %s\n", ini.Path().c_str());
            return 1;
        }

        PrintingPrompt prompt;
        CMainFrame* frame = nullptr;
        CPellamView* view = nullptr;
        Ui([&] {
            frame = new CMainFrame(dir, prompt);
            view = frame->View();
            frame->Show();
            frame->Raise();
        });
        WaitFor([&] { return frame->IsShownOnScreen(); }, "the window");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!Ui([&] { return view->SaveAllLog()->GetValue() && view->ShowFormat()->GetSelection() == (hex ? 1 : 0); })
                 .value_or(false)) {
            std::fprintf(stderr, "Save All Log or the show format is not as set\n");
            return 1;
        }
        Click([&] { return view->StartButton(); });
        WaitFor([&] { return view->Core().Running(); }, "Start Server");

        std::atomic<bool> connected{false};
        std::atomic<bool> go{false};
        std::atomic<bool> sent{false};
        std::atomic<bool> finish{false};
        std::thread peer([&] { Stream(port, total, connected, go, sent, finish); });
        // The peer's row is the current connection, selected in the list.
        WaitFor([&] {
            return view->List()->GetItemCount() == 1 && view->Core().CurrentId() >= 0 &&
                   view->List()->GetItemState(0, wxLIST_STATE_SELECTED) != 0;
        }, "the peer's row selected");

        // The Manual Send box takes the keys; in the hex run its format is "HEX", chosen by keys: Shift+Tab
        // from the box onto the format list, Down, Tab back.
        Click([&] { return view->ManualData(); });
        WaitFor([&] { return wxWindow::FindFocus() == view->ManualData(); }, "the Manual Send box's focus");
        if (hex) {
            m_input.Key(TestInput::kTab, true);
            WaitFor([&] { return wxWindow::FindFocus() != view->ManualData(); }, "the format list's focus");
            m_input.Key(TestInput::kDown);
            WaitFor([&] { return view->ManualFormat()->GetSelection() == 1; }, "the manual format HEX");
            m_input.Key(TestInput::kTab);
            WaitFor([&] { return wxWindow::FindFocus() == view->ManualData(); }, "the Manual Send box's focus");
        }

        // When the box first held n characters, and when the window first drew a frame after that, for every
        // n; written on the window's thread. A key counts as shown with that frame.
        constexpr std::size_t kMaxKeys = 20000;
        KeyTimes times(kMaxKeys);
        times.heldLength = times.paintedLength =
            *Ui([&] { return static_cast<std::size_t>(view->ManualData()->GetLastPosition()); });
        const std::size_t baseLength = times.heldLength;
        Ui([&] {
            view->ManualData()->Bind(wxEVT_TEXT, [&, view](wxCommandEvent& event) {
                event.Skip();
                times.Held(static_cast<std::size_t>(view->ManualData()->GetLastPosition()));
            });
        });
        const FrameWatch frames;
        if (!Ui([&] { return frames.Watch(frame, times); }).value_or(false)) {
            std::fprintf(stderr, "the window's frame clock cannot be watched\n");
            return 1;
        }

        // The typist: one key every 80 ms on a fixed schedule until the stream has been taken, never waiting
        // for the window.
        std::vector<Clock::time_point> sentAt;
        sentAt.reserve(kMaxKeys);
        std::atomic<bool> stopTyping{false};
        const std::size_t residentBefore = ResidentBytes();
        const auto start = Clock::now();
        go = true;
        std::thread typist([&] {
            static const char kChars[] = "abcdefghijklmnopqrstuvwxyz";
            static const char kHexDigits[] = "0123456789abcdef";
            auto next = Clock::now();
            while (!stopTyping && sentAt.size() < kMaxKeys - baseLength) {
                const std::size_t i = sentAt.size();
                const char c = hex ? kHexDigits[i % 16] : kChars[i % 26];
                sentAt.push_back(Clock::now());
                m_input.Key(static_cast<unsigned long>(c));
                next += std::chrono::milliseconds(80);
                std::this_thread::sleep_until(next);
            }
        });

        const auto received = [&] {
            return Ui([&] {
                       return view->Core().Table().Rows() > 0 ? view->Core().Table()[0].bytesReceived
                                                               : std::int64_t{0};
                   }).value_or(0);
        };
        Clock::time_point end{};
        while (end == Clock::time_point{}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (static_cast<std::size_t>(received()) >= total)
                end = Clock::now();
            else if (Clock::now() - start > std::chrono::minutes(6)) {
                std::fprintf(stderr, "the stream did not end\n");
                end = Clock::now();
            }
        }
        stopTyping = true;
        typist.join();
        // Every key sent gets its time to show.
        const std::size_t keys = sentAt.size();
        const auto showLimit = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < showLimit) {
            {
                std::lock_guard lock(times.lock);
                if (times.paintedLength >= baseLength + keys)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        finish = true;
        peer.join();
        figures.residentGrowth =
            (static_cast<double>(ResidentBytes()) - static_cast<double>(residentBefore)) / 1e6;
        Ui([&] { frames.Stop(); });
        {
            std::lock_guard lock(times.lock);
            const auto since = [](Clock::time_point at, Clock::time_point sent) {
                return at == Clock::time_point{} ? kNeverShown
                                                 : std::chrono::duration<double, std::milli>(at - sent).count();
            };
            for (std::size_t i = 0; i < keys; ++i) {
                figures.answers.push_back(since(times.paintedAt[baseLength + i + 1], sentAt[i]));
                figures.held.push_back(since(times.heldAt[baseLength + i + 1], sentAt[i]));
            }
        }
        figures.bytes = total;
        figures.seconds = std::chrono::duration<double>(end - start).count();

        // End Server closes the logs; the receive log must hold every byte of the stream.
        Click([&] { return view->StartButton(); });
        WaitFor([&] { return !view->Core().Running(); }, "End Server");
        bool intact = true;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "Server_Log"))
            if (entry.path().string().ends_with("_Recv.log"))
                intact = LogHoldsStream(entry.path(), figures.logged) && intact;
        figures.logComplete = intact && figures.logged == total;
        Ui([&] { frame->Destroy(); });
        WaitFor([&] { return !wxTopLevelWindows.Find(frame); }, "the window's end");
        std::filesystem::remove_all(dir);
        return 0;
    }

    std::size_t m_total = 0;
    std::string m_mode = "both";
    int m_result = 0;
    TestInput m_input;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
