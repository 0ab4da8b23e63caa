// Connections a second that Dravon's window program takes, one peer after another: the peer connects, sends 16
// bytes, shuts its sending side and waits until the server has closed the connection, then the next one comes.
// The program's own frame and view with their message target, the server started by its button, once with
// Save All Log off and once on; beside it, in the same run, a bare epoll accept loop of this program's own
// (accept, read to the end, close) fed by the same client code. Every server runs on the same CPU, the client on
// another, when the machine has them.
//
// The client alternates between the two servers in blocks of 10 cycles, so that the machine's load (shared with
// other programs) falls on both alike; each cycle is timed on its own, and each of Dravon's blocks is compared
// with the bare loop's next one. 200 cycles of each server before the counted ones are not counted.
//
// Prints, for each server, connections a second over the whole run and over its first and its last thousand
// cycles, and:
//   BENCH dravon_connect_ratio          Dravon (Save All Log off) / the bare loop beside it: the median over the
//                                       blocks of the run
//   BENCH dravon_connect_last_first_off that median over the last thousand cycles / over the first thousand,
//                                       Save All Log off
//   BENCH dravon_connect_last_first_on  the same with Save All Log on
// and the whole runs' rates as they came: dravon_connect_whole_run_ratio, the last / first of Dravon's own
// rates (..._unpaired).
//
// A wx program: run it on a display, e.g. `xvfb-run -a build/bench/dravon/bench_dravon_connect [--cycles N]`.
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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corv::dravon;
using Clock = std::chrono::steady_clock;

constexpr int kWindow = 1000;  // cycles of the first and of the last stretch
constexpr int kWarmUp = 200;   // cycles of each server before the counted ones

class PrintingPrompt : public CDravonPrompt {
public:
    void MessageBox(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
};

// The n-th of the CPUs this program may use (the first for the servers, the second for the client), when it may
// use two or more; run it under `taskset -c A,B` to choose them.
void PinTo(int n)
{
    static const std::vector<int> allowed = [] {
        std::vector<int> cpus;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    cpus.push_back(cpu);
        return cpus;
    }();
    if (allowed.size() < 2)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(allowed[static_cast<std::size_t>(n) % allowed.size()], &set);
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int FreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local = Loopback(0);
    socklen_t length = sizeof local;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        port = ntohs(local.sin_port);
    ::close(fd);
    return port;
}

// One cycle: connect, 16 bytes, shut the sending side, read until the server closes. False when it failed.
// Each cycle comes from another loopback address: the server closes first, so each connection leaves its
// address pair waiting on the server's side for a minute, and a pair used again meanwhile would wait for the
// kernel rather than for the server.
bool Cycle(int port)
{
    static std::uint32_t next = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    const std::uint32_t n = next++ % (250u * 250u * 250u);
    from.sin_addr.s_addr = htonl((127u << 24) | ((n / 62500 + 1) << 16) | ((n / 250 % 250 + 1) << 8) | (n % 250 + 1));
    bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0;
    const sockaddr_in to = Loopback(port);
    ok = ok && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    static const char kData[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    ok = ok && ::send(fd, kData, sizeof kData, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kData);
    ok = ok && ::shutdown(fd, SHUT_WR) == 0;
    char buffer[256];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n < 0 && errno != EINTR)
            ok = false;
    }
    ::close(fd);
    return ok;
}

struct Rates {
    double whole = 0;
    double first = 0;
    double last = 0;
    int failed = 0;
};

// Both servers' rates from cycles made in alternation, in blocks of kBlock: a change of the machine's load falls
// on both alike.
struct Paired {
    Rates server;
    Rates bare;
    // The median over the blocks of the server's rate / the bare loop's rate in the next block: over the whole
    // run, over the first and over the last thousand cycles.
    Rates share;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

constexpr int kBlock = 10;

Paired RunCycles(int port, int barePort, int cycles)
{
    PinTo(1);
    // The seconds each cycle of either server took, in order.
    std::vector<double> ours;
    std::vector<double> theirs;
    ours.reserve(static_cast<std::size_t>(cycles));
    theirs.reserve(static_cast<std::size_t>(cycles));
    Paired r;
    const auto run = [&](int target, std::vector<double>& times, int& failed) {
        for (int i = 0; i < kBlock && static_cast<int>(times.size()) < cycles; ++i) {
            const auto start = Clock::now();
            if (!Cycle(target) && ++failed > 100) {
                std::fprintf(stderr, "the server does not answer\n");
                std::_Exit(3);
            }
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    };
    while (static_cast<int>(ours.size()) < cycles) {
        run(port, ours, r.server.failed);
        if (barePort > 0)
            run(barePort, theirs, r.bare.failed);
    }
    const auto rates = [&](const std::vector<double>& times, Rates& out) {
        const auto rate = [&](std::size_t from, std::size_t to) {
            double seconds = 0;
            for (std::size_t i = from; i < to; ++i)
                seconds += times[i];
            return seconds > 0 ? static_cast<double>(to - from) / seconds : 0.0;
        };
        const std::size_t n = times.size();
        const std::size_t window = std::min<std::size_t>(kWindow, n);
        out.whole = rate(0, n);
        out.first = rate(0, window);
        out.last = rate(n - window, n);
    };
    rates(ours, r.server);
    if (barePort > 0) {
        rates(theirs, r.bare);
        const auto shares = [&](std::size_t from, std::size_t to) {
            std::vector<double> v;
            for (std::size_t b = from; b + kBlock <= to && b + kBlock <= theirs.size(); b += kBlock) {
                double mine = 0;
                double bare = 0;
                for (std::size_t i = b; i < b + kBlock; ++i) {
                    mine += ours[i];
                    bare += theirs[i];
                }
                v.push_back(bare / mine);
            }
            return Median(v);
        };
        const std::size_t n = ours.size();
        const std::size_t window = std::min<std::size_t>(kWindow, n);
        r.share.whole = shares(0, n);
        r.share.first = shares(0, window);
        r.share.last = shares(n - window, n);
    }
    return r;
}

// The peer of the comparison: one thread, one epoll set; accepts, reads every connection to its end, closes it.
class BareAcceptLoop {
public:
    BareAcceptLoop() : m_port(FreeTcpPort())
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in local = Loopback(m_port);
        if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(m_listen, 128) != 0) {
            std::perror("bare loop");
            std::exit(2);
        }
        m_epoll = ::epoll_create1(0);
        m_wake = ::eventfd(0, 0);
        Add(m_listen);
        Add(m_wake);
        m_thread = std::thread([this] { Run(); });
    }
    ~BareAcceptLoop()
    {
        const std::uint64_t one = 1;
        static_cast<void>(::write(m_wake, &one, sizeof one));
        m_thread.join();
        ::close(m_listen);
        ::close(m_wake);
        ::close(m_epoll);
    }
    int Port() const { return m_port; }
    BareAcceptLoop(const BareAcceptLoop&) = delete;
    BareAcceptLoop& operator=(const BareAcceptLoop&) = delete;

private:
    void Add(int fd)
    {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e);
    }
    void Run()
    {
        PinTo(0);
        epoll_event events[64];
        char buffer[48000];
        for (;;) {
            const int n = ::epoll_wait(m_epoll, events, 64, -1);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == m_wake)
                    return;
                if (fd == m_listen) {
                    for (int c; (c = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
                        Add(c);
                    continue;
                }
                for (;;) {
                    const ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
                    if (r > 0)
                        continue;
                    if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
                        ::close(fd);
                    }
                    break;
                }
            }
        }
    }

    int m_port;
    int m_listen = -1;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
};

class BenchApp : public wxApp {
public:
    bool OnInit() override
    {
        wxLog::SetActiveTarget(new wxLogStderr);
        SetExitOnFrameDelete(false);
        return true;
    }

    int OnRun() override
    {
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i].c_str(), "--cycles") == 0)
                m_cycles = std::max(1, std::atoi(argv[i + 1].c_str()));
        PinTo(0);  // the window's thread, and with it the server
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

    static void Print(const char* name, const Rates& r)
    {
        std::printf("BENCH %s_connect_per_s %.0f conn/s\n", name, r.whole);
        std::printf("BENCH %s_connect_first_per_s %.0f conn/s\n", name, r.first);
        std::printf("BENCH %s_connect_last_per_s %.0f conn/s\n", name, r.last);
        std::fflush(stdout);
    }

    // The program's window with its server started, Save All Log as given; the cycles; End Server.
    Paired Dravon(bool saveAllLog)
    {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("dravon_connect_bench_" + std::to_string(::getpid()) + (saveAllLog ? "_on" : "_off"));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const int port = FreeTcpPort();
        OptionSettings options;
        options.ip = {127, 0, 0, 1};
        options.tcpEnable = true;
        options.tcpPort = port;
        CIniFile ini((dir / "Config.ini").string());
        if (!SaveSettings(ini, options) || !ini.WriteBool("SET", "Save_All_Log", saveAllLog)) {
            std::fprintf(stderr, "cannot write %s\n", ini.Path().c_str());
            std::_Exit(1);
        }
        PrintingPrompt prompt;
        CMainFrame* frame = nullptr;
        CPellamView* view = nullptr;
        Ui([&] {
            frame = new CMainFrame(dir, prompt);
            view = frame->View();
            frame->Show();
        });
        WaitFor([&] { return frame->IsShownOnScreen() && view->SaveAllLog()->GetValue() == saveAllLog; }, "the window");
        // Start Server as its button's click reaches the view.
        Ui([&] {
            wxCommandEvent click(wxEVT_BUTTON, CPellamView::IDC_START_SERVER);
            click.SetEventObject(view->StartButton());
            view->StartButton()->ProcessWindowEvent(click);
        });
        WaitFor([&] { return view->Core().Running(); }, "Start Server");
        const BareAcceptLoop bare;
        // The program's first window settles (its fonts, its first frames) during a warm-up that is not counted.
        RunCycles(port, bare.Port(), kWarmUp);
        const Paired r = RunCycles(port, bare.Port(), m_cycles);
        WaitFor([&] { return view->List()->GetItemCount() == 0; }, "the rows to go");
        std::uintmax_t logged = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "Server_Log"))
            if (entry.path().string().ends_with("_Recv.log"))
                logged += std::filesystem::file_size(entry.path());
        std::printf("BENCH dravon_%s_recv_log_bytes %ju bytes\n", saveAllLog ? "on" : "off", logged);
        Ui([&] {
            wxCommandEvent click(wxEVT_BUTTON, CPellamView::IDC_START_SERVER);
            click.SetEventObject(view->StartButton());
            view->StartButton()->ProcessWindowEvent(click);
            frame->Destroy();
        });
        std::filesystem::remove_all(dir);
        return r;
    }

    int Drive()
    {
        const Paired off = Dravon(false);
        const Paired on = Dravon(true);
        std::printf("BENCH connect_cycles %d cycles\n", m_cycles);
        Print("bare_epoll_beside_off", off.bare);
        Print("dravon_off", off.server);
        Print("bare_epoll_beside_on", on.bare);
        Print("dravon_on", on.server);
        // The server's rate as a share of the bare loop's, block by block (the median of the blocks): what the
        // server itself costs, and lost or gained over the run, whatever the machine's load did meanwhile.
        std::printf("BENCH dravon_connect_ratio %.2f x\n", off.share.whole);
        std::printf("BENCH dravon_connect_on_ratio %.2f x\n", on.share.whole);
        std::printf("BENCH dravon_connect_last_first_off %.2f x\n", off.share.last / off.share.first);
        std::printf("BENCH dravon_connect_last_first_on %.2f x\n", on.share.last / on.share.first);
        std::printf("BENCH dravon_connect_whole_run_ratio %.2f x\n", off.server.whole / off.bare.whole);
        std::printf("BENCH dravon_connect_last_first_off_unpaired %.2f x\n", off.server.last / off.server.first);
        std::printf("BENCH dravon_connect_last_first_on_unpaired %.2f x\n", on.server.last / on.server.first);
        std::printf("BENCH dravon_connect_failed %d count\n",
                    off.server.failed + on.server.failed + off.bare.failed + on.bare.failed);
        std::fflush(stdout);
        return 0;
    }

    int m_cycles = 10000;
    int m_result = 0;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
