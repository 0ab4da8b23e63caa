#include "platform/wx/testing/window_test.h"

#include "platform/paths.h"
#include "platform/wx/file_dialog_language.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/evtloop.h>

#include <condition_variable>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <sanitizer/lsan_interface.h>
#include <string_view>
// Parts of every sanitizer runtime that GCC installs no header for.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace corv::test {

namespace {

// What GLib keeps on purpose, set right before any test program's main() runs, while GLib has done little.
// - GIO reads its MIME database at its first lookup (a window's stock icons load through it) and, the first
//   time it is asked for the database's folders (the file chooser asks), reads it again over the first reading
//   without freeing it. Asked for the folders before anything is looked up, it reads it once.
// - Under the leak checker: GLib keeps its quarks (interned strings) in a table whose first block it
//   allocates as it is loaded and lets go of when the table grows (lookups take no lock, so a block let go of
//   may still be read). Whether the checker then finds the block unreferenced depends on what stale copies of
//   its address happen to lie around. The block is found by its contents (GLib's pointer to it lies in GLib's
//   own data) and marked as no leak.
#if defined(__SANITIZE_ADDRESS__)
void IgnoreGLibsFirstQuarkBlock()
{
    using FromStatic = unsigned (*)(const char*);
    const auto fromStatic = reinterpret_cast<FromStatic>(::dlsym(RTLD_DEFAULT, "g_quark_from_static_string"));
    if (!fromStatic)
        return;
    static const char kProbe[] = "corv-window-tests";
    struct Search {
        unsigned quark;
        bool found = false;
    } search{fromStatic(kProbe)};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& search = *static_cast<Search*>(data);
            if (!info->dlpi_name || std::string_view(info->dlpi_name).find("libglib-2.0.so") == std::string_view::npos)
                return 0;
            for (int i = 0; i < info->dlpi_phnum && !search.found; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W))
                    continue;
                const auto* word = reinterpret_cast<void* const*>(info->dlpi_addr + segment.p_vaddr);
                const std::size_t words = segment.p_memsz / sizeof(void*);
                for (std::size_t w = 0; w < words; ++w) {
                    void* block = word[w];
                    if (!block || !__sanitizer_get_ownership(block) ||
                        __sanitizer_get_allocated_size(block) < (search.quark + 1) * sizeof(char*))
                        continue;
                    if (static_cast<const char* const*>(block)[search.quark] == kProbe) {
                        __lsan_ignore_object(block);
                        search.found = true;
                        break;
                    }
                }
            }
            return 1;
        },
        &search);
}
#endif

const bool kGLibPrepared = [] {
    using GetMimeDirs = const char* const* (*)();
    if (const auto mimeDirs = reinterpret_cast<GetMimeDirs>(::dlsym(RTLD_DEFAULT, "g_content_type_get_mime_dirs")))
        mimeDirs();
#if defined(__SANITIZE_ADDRESS__)
    IgnoreGLibsFirstQuarkBlock();
#endif
    return true;
}();

// A failed wx assertion would open a dialog and wait for a click that never comes: fail the test instead.
void FailTestOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion " << cond.utf8_str() << " in " << func.utf8_str() << ": "
                                          << msg.utf8_str();
}

// Every modal dialog the application shows, in the order shown. Native dialogs (message boxes, file
// dialogs) are not in the toolkit's list of windows, but they go through the modal hook like the others.
class ModalDialogs : public wxModalDialogHook {
public:
    static ModalDialogs& Get()
    {
        static ModalDialogs* const hook = [] {
            auto* made = new ModalDialogs;
            made->Register();
            return made;
        }();
        return *hook;
    }
    wxDialog* Top()
    {
        std::lock_guard lock(m_lock);
        return m_shown.empty() ? nullptr : m_shown.back();
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        PauseLeakChecksFor(dialog, true);
        std::lock_guard lock(m_lock);
        m_shown.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        PauseLeakChecksFor(dialog, false);
        std::lock_guard lock(m_lock);
        std::erase(m_shown, dialog);
    }

    // GTK's file chooser keeps texts of its location entry's completion, which a test types into; they are
    // allocated on the UI thread while the chooser runs, so what that thread allocates meanwhile is left out
    // of the leak check.
    static void PauseLeakChecksFor([[maybe_unused]] wxDialog* dialog, [[maybe_unused]] bool pause)
    {
#if defined(__SANITIZE_ADDRESS__)
        if (!dynamic_cast<wxFileDialog*>(dialog) && !dynamic_cast<wxDirDialog*>(dialog))
            return;
        if (pause)
            __lsan_disable();
        else
            __lsan_enable();
#endif
    }

private:
    std::mutex m_lock;
    std::vector<wxDialog*> m_shown;
};

// The toolkit's own calls for a native window, looked up in the toolkit library the program already runs
// on: whether the window is mapped, and where it is on the screen.
struct NativeWindows {
    using GetMapped = int (*)(void*);
    using GetWindow = void* (*)(void*);
    using GetOrigin = int (*)(void*, int*, int*);
    using GetLength = int (*)(void*);

    NativeWindows()
        : mapped(reinterpret_cast<GetMapped>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"))),
          window(reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"))),
          origin(reinterpret_cast<GetOrigin>(::dlsym(RTLD_DEFAULT, "gdk_window_get_origin"))),
          width(reinterpret_cast<GetLength>(::dlsym(RTLD_DEFAULT, "gdk_window_get_width"))),
          height(reinterpret_cast<GetLength>(::dlsym(RTLD_DEFAULT, "gdk_window_get_height"))),
          toplevels(reinterpret_cast<ListToplevels>(::dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"))),
          freeList(reinterpret_cast<FreeList>(::dlsym(RTLD_DEFAULT, "g_list_free"))),
          modal(reinterpret_cast<GetMapped>(::dlsym(RTLD_DEFAULT, "gtk_window_get_modal")))
    {
    }

    // The toolkit's list node.
    struct ListNode {
        void* data;
        ListNode* next;
        ListNode* prev;
    };
    using ListToplevels = ListNode* (*)();
    using FreeList = void (*)(ListNode*);

    // The window of a modal dialog the toolkit runs for a dialog object whose own window is not on the screen
    // (the printing system's print and page set-up dialogs): the mapped modal top-level window that is none of
    // the program's own windows; null when there is none. UI thread.
    void* ForeignModal(wxDialog* dialog) const
    {
        if ((dialog->GetHandle() && mapped && mapped(dialog->GetHandle())) || !toplevels || !freeList || !modal ||
            !mapped)
            return nullptr;
        ListNode* list = toplevels();
        void* found = nullptr;
        for (ListNode* node = list; node; node = node->next) {
            if (!mapped(node->data) || !modal(node->data))
                continue;
            bool ours = false;
            for (wxWindow* top : wxTopLevelWindows)
                ours = ours || top->GetHandle() == node->data;
            if (!ours)
                found = node->data;
        }
        freeList(list);
        return found;
    }
    static const NativeWindows& Get()
    {
        static const NativeWindows calls;
        return calls;
    }

    // Whether the dialog is on the screen, ready for input; UI thread.
    bool Shown(wxDialog* dialog) const
    {
        if (dialog->IsShownOnScreen())
            return true;
        void* widget = ForeignModal(dialog);
        if (!widget)
            widget = dialog->GetHandle();
        return widget && mapped && mapped(widget) != 0;
    }
    // The dialog's area of the screen; UI thread.
    wxRect Rect(wxDialog* dialog) const
    {
        if (dialog->IsShownOnScreen())
            return dialog->GetScreenRect();
        void* widget = ForeignModal(dialog);
        if (!widget)
            widget = dialog->GetHandle();
        void* gdk = widget && window ? window(widget) : nullptr;
        if (!gdk || !origin || !width || !height)
            return {};
        int x = 0, y = 0;
        origin(gdk, &x, &y);
        return wxRect(x, y, width(gdk), height(gdk));
    }

    GetMapped mapped;
    GetWindow window;
    GetOrigin origin;
    GetLength width;
    GetLength height;
    ListToplevels toplevels;
    FreeList freeList;
    GetMapped modal;
};

// The top-level window's frame clock, through the toolkit's own calls looked up as above. What changes inside
// a window already on screen (a page shown, a control moved) is laid out at the clock's next frame: until then
// the changed windows are not where the program has put them.
struct FrameClocks {
    using GetClock = void* (*)(void*);
    using GetCounter = std::int64_t (*)(void*);
    using RequestPhase = void (*)(void*, int);
    // The clock's layout phase.
    static constexpr int kLayout = 1 << 3;

    FrameClocks()
        : clock(reinterpret_cast<GetClock>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_frame_clock"))),
          counter(reinterpret_cast<GetCounter>(::dlsym(RTLD_DEFAULT, "gdk_frame_clock_get_frame_counter"))),
          request(reinterpret_cast<RequestPhase>(::dlsym(RTLD_DEFAULT, "gdk_frame_clock_request_phase")))
    {
    }
    static const FrameClocks& Get()
    {
        static const FrameClocks calls;
        return calls;
    }
    // The clock of the window's top-level window, or null (not realized yet, or no such calls); UI thread.
    void* Of(wxWindow* window) const
    {
        wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
        void* widget = top ? top->GetHandle() : nullptr;
        return widget && clock && counter && request ? clock(widget) : nullptr;
    }

    GetClock clock;
    GetCounter counter;
    RequestPhase request;
};

std::mutex g_hookLock;
std::function<void()> g_pumpHook;

void RunPumpHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hookLock);
        hook = g_pumpHook;
    }
    if (hook)
        hook();
}

// A turn of the main loop that comes once the toolkit has no event of the display server left to hand out:
// an idle call of the main loop, at a priority below that of the toolkit's event source. Of the sources that
// are ready the loop dispatches only the most urgent, and the toolkit's source is ready for as long as an
// event waits in its queue or in its connection's, so the idle call comes after the last of them was handled,
// in whichever loop runs then (a modal dialog's too). The call is looked up in the main-loop library the
// toolkit runs on, as the toolkit's own calls above.
class IdleTurn {
public:
    // Asks for the turn; false when there is no such call.
    bool Request()
    {
        using SourceFunc = int (*)(void*);
        using DestroyNotify = void (*)(void*);
        using AddIdle = unsigned (*)(int, SourceFunc, void*, DestroyNotify);
        static const auto addIdle = reinterpret_cast<AddIdle>(::dlsym(RTLD_DEFAULT, "g_idle_add_full"));
        // Below the main loop's default idle calls (200), among them the toolkit's own work on the server's
        // answers (the end of a grab the program let go of); the toolkit's events come at the default
        // priority (0), its layout and drawing at 120, and wx hands out its queued calls at 300.
        constexpr int kIdlePriority = 250;
        if (!addIdle)
            return false;
        addIdle(
            kIdlePriority,
            [](void* data) {
                State& state = **static_cast<std::shared_ptr<State>*>(data);
                {
                    std::lock_guard lock(state.lock);
                    state.came = true;
                }
                state.changed.notify_all();
                return 0;  // once
            },
            new std::shared_ptr<State>(m_state), [](void* data) { delete static_cast<std::shared_ptr<State>*>(data); });
        return true;
    }
    bool Came() const
    {
        std::lock_guard lock(m_state->lock);
        return m_state->came;
    }
    // Waits for the turn on a thread other than the UI thread.
    bool WaitFor(std::chrono::milliseconds limit) const
    {
        std::unique_lock lock(m_state->lock);
        return m_state->changed.wait_for(lock, limit, [this] { return m_state->came; });
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool came = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Waits until the events the display server has sent this program so far were handled: the idle turn above,
// and from the test's thread then one more call on the UI thread, for the calls their handlers queued (those
// come before it). False after the limit.
//
// The server must have answered a question on the toolkit's own connection after it sent the events (the
// pointer's place, the state of a key): its answer came behind them, so they wait in the toolkit's queue
// before the turn is asked for. A call on the UI thread alone does not wait for them: it may run in the
// same pass over the program's queued calls as the question before it, and no event is handed out inside
// that pass. A pass of the event loop made inside such a call would run a modal dialog the input opened, and
// wait for it to close.
bool HandOutQueuedEvents()
{
    IdleTurn turn;
    if (!turn.Request()) {
        ADD_FAILURE() << "no main loop to hand out the input";
        return false;
    }
    const bool came = IsUiThread() ? WaitUntil([&turn] { return turn.Came(); }) : turn.WaitFor(kWaitLimit);
    if (!came) {
        ADD_FAILURE() << "the event loop never came round to hand out the input";
        return false;
    }
    return IsUiThread() || CallOnUi([] {});
}

}  // namespace

void PrepareAppForTests(wxApp& app)
{
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(FailTestOnWxAssert);
    app.SetExitOnFrameDelete(false);
    // A key whose release reaches the display server later than its repeat delay after the press (a test
    // program that waits for a core between the two) would be repeated by the server: the tests' display
    // repeats no keys.
    using GetDefault = void* (*)();
    using GetXDisplay = void* (*)(void*);
    using XCall = int (*)(void*);
    const auto getDefault = reinterpret_cast<GetDefault>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    const auto getXDisplay = reinterpret_cast<GetXDisplay>(::dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
    const auto typeName = reinterpret_cast<const char* (*)(void*)>(::dlsym(RTLD_DEFAULT, "g_type_name_from_instance"));
    const auto repeatOff = reinterpret_cast<XCall>(::dlsym(RTLD_DEFAULT, "XAutoRepeatOff"));
    const auto flush = reinterpret_cast<XCall>(::dlsym(RTLD_DEFAULT, "XFlush"));
    if (getDefault && getXDisplay && typeName && repeatOff && flush) {
        void* gdkDisplay = getDefault();
        const char* kind = gdkDisplay ? typeName(gdkDisplay) : nullptr;
        if (kind && std::strcmp(kind, "GdkX11Display") == 0) {
            if (void* x = getXDisplay(gdkDisplay)) {
                repeatOff(x);
                flush(x);
            }
        }
    }
    // The toolkit's file dialog keeps a list of recent files in the user's data folder, which GLib takes once
    // the program starts (ctest names one of the test's own): made here, so that the list can be written. The
    // dialog adds nothing to it: each run's dialogs start from the same list, whatever runs went before.
    using UserDataDir = const char* (*)();
    if (const auto userDataDir = reinterpret_cast<UserDataDir>(::dlsym(RTLD_DEFAULT, "g_get_user_data_dir"))) {
        std::error_code ec;
        if (const char* dir = userDataDir(); dir && *dir)
            std::filesystem::create_directories(dir, ec);
    }
    using SettingsDefault = void* (*)();
    using ObjectSet = void (*)(void*, const char*, ...);
    const auto settingsDefault = reinterpret_cast<SettingsDefault>(::dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    const auto objectSet = reinterpret_cast<ObjectSet>(::dlsym(RTLD_DEFAULT, "g_object_set"));
    if (settingsDefault && objectSet)
        if (void* settings = settingsDefault())
            objectSet(settings, "gtk-recent-files-enabled", 0, nullptr);
    ModalDialogs::Get();
    UiProbe();
}

namespace {

// A test that hangs is ended by the test driver's time-out, which says nothing of where it stood. Once a test has
// run for CORV_TEST_HANG_REPORT_SECONDS (120 by default), its name and the stack of every thread of the program
// (library and offset of each frame) go to standard error, once; the test goes on.
class HangReporter {
public:
    static void Install()
    {
        // The watch lives as long as the process, like its thread; GoogleTest owns (and deletes at exit) only the
        // listener that tells it when a case starts and ends.
        static HangReporter* const reporter = new HangReporter;
        ::testing::UnitTest::GetInstance()->listeners().Append(new Listener(*reporter));
    }

private:
    struct Listener : ::testing::EmptyTestEventListener {
        explicit Listener(HangReporter& reporter) : watch(reporter) {}
        void OnTestStart(const ::testing::TestInfo& info) override { watch.Started(info); }
        void OnTestEnd(const ::testing::TestInfo&) override { watch.Ended(); }
        HangReporter& watch;
    };

    HangReporter()
    {
        const char* limit = std::getenv("CORV_TEST_HANG_REPORT_SECONDS");
        if (limit && std::atoi(limit) > 0)
            m_limit = std::chrono::seconds(std::atoi(limit));
        ::sem_init(&s_dumped, 0, 0);
        void* warm[1];
        ::backtrace(warm, 1);  // loads the unwinder now, not inside the signal handler
        struct sigaction action {};
        action.sa_handler = [](int) {
            void* frames[64];
            const int n = ::backtrace(frames, 64);
            char head[64];
            const int length = std::snprintf(head, sizeof head, "--- thread %ld\n", static_cast<long>(::gettid()));
            [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, head, static_cast<std::size_t>(length));
            ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
            ::sem_post(&s_dumped);
        };
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignal, &action, nullptr);
        std::thread([this] { Watch(); }).detach();
    }
    void Started(const ::testing::TestInfo& info)
    {
        std::lock_guard lock(m_lock);
        m_test = std::string(info.test_suite_name()) + "." + info.name();
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        ++m_case;
        m_changed.notify_all();
    }
    void Ended()
    {
        std::lock_guard lock(m_lock);
        ++m_case;
        m_changed.notify_all();
    }
    // Waits for each case's start, then for its end or its deadline, whichever comes first.
    void Watch()
    {
        std::unique_lock lock(m_lock);
        for (unsigned seen = 0;;) {
            m_changed.wait(lock, [&] { return m_case != seen; });
            seen = m_case;
            if (seen % 2 == 0)
                continue;  // a case ended
            if (m_changed.wait_until(lock, m_deadline, [&] { return m_case != seen; }))
                continue;
            const std::string test = m_test;
            lock.unlock();
            Report(test);
            lock.lock();
        }
    }
    // Standard error is where the test driver keeps a failing program's output.
    void Report(const std::string& test)
    {
        std::fprintf(stderr, "%s has run for %lld s; the stacks of the program's threads follow\n", test.c_str(),
                     static_cast<long long>(m_limit.count()));
        std::fflush(stderr);
        DIR* tasks = ::opendir("/proc/self/task");
        if (!tasks)
            return;
        while (dirent* entry = ::readdir(tasks)) {
            const long tid = std::atol(entry->d_name);
            if (tid <= 0 || tid == static_cast<long>(::gettid()))
                continue;
            if (::syscall(SYS_tgkill, ::getpid(), tid, kSignal) != 0)
                continue;
            // One stack at a time: the next thread is asked once this one has written its stack.
            timespec until{};
            ::clock_gettime(CLOCK_REALTIME, &until);
            until.tv_sec += 5;
            while (::sem_timedwait(&s_dumped, &until) != 0 && errno == EINTR) {
            }
        }
        ::closedir(tasks);
    }

    static constexpr int kSignal = SIGURG;  // ignored by default, used by nothing here
    static inline sem_t s_dumped;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_test;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::seconds m_limit{120};
    unsigned m_case = 0;  // odd while a case runs
};

}  // namespace

int RunTestsBesideLoop(wxApp& app)
{
    HangReporter::Install();
    int result = 1;
    std::thread tests([&] {
        result = RUN_ALL_TESTS();
        const int ended = result;
        app.CallAfter([&app, ended] {
            // A modal dialog or menu that a test left open (one that failed before closing it) runs a loop of
            // its own, which ExitMainLoop does not end: the program would wait for it forever. The results
            // are written; the program ends here.
            const wxEventLoopBase* active = wxEventLoopBase::GetActive();
            if (active && active != app.GetMainLoop()) {
                std::fprintf(stderr, "A modal loop a test left open is still running: the program ends now.\n");
                std::fflush(stdout);
                std::fflush(stderr);
                std::_Exit(ended != 0 ? ended : 1);
            }
            app.ExitMainLoop();
        });
    });
    app.wxApp::OnRun();
    tests.join();
    return result;
}

bool GtestApp::OnInit()
{
    PrepareAppForTests(*this);
    wxInitAllImageHandlers();
    return true;
}

int RunWindowTests(int argc, char** argv, wxApp* app)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(app ? app : new GtestApp);
    return wxEntry(argc, argv);
}

namespace {

// A wait of the test's thread, asked on the UI thread. `cancelled` and every question are made under the
// lock, so once the test's thread has cancelled it, its condition (which may refer to that thread's locals)
// is not asked again.
struct PendingWait {
    std::function<bool()> done;
    std::mutex lock;
    std::condition_variable met;
    bool holds = false;
    bool cancelled = false;
    // The condition is being asked (UI thread only): one that runs the event loop is not asked again from
    // inside itself, where its own lock is held.
    bool asking = false;
};

// How often the open waits are asked again when the event loop has nothing to do: for states that change
// without an event to this program (the display server's keys, a simulator's thread). Everything the
// program handles asks them at once.
constexpr int kQuietTurnMs = 5;

// The open waits of the tests' threads; UI thread only. They are asked whenever the event loop has handled
// what came (an idle event follows each batch of events), and at the ticks of a timer that runs while any
// is open.
class UiWaits {
public:
    static UiWaits& Get()
    {
        static UiWaits* const waits = new UiWaits;
        return *waits;
    }
    // Asks the wait once; when it does not hold, keeps it for the next turns of the loop.
    void Add(const std::shared_ptr<PendingWait>& wait)
    {
        if (Ask(*wait))
            return;
        m_open.push_back(wait);
        if (!m_tick.IsRunning())
            m_tick.Start(kQuietTurnMs);
    }

private:
    UiWaits()
    {
        wxTheApp->Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
            event.Skip();
            AskAll();
        });
        m_tick.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { AskAll(); });
    }
    // True when the wait is over: it holds (and its thread is told) or was cancelled.
    static bool Ask(PendingWait& wait)
    {
        if (wait.asking)
            return false;
        std::lock_guard lock(wait.lock);
        wait.asking = true;
        if (!wait.cancelled && !wait.holds && wait.done()) {
            wait.holds = true;
            wait.met.notify_all();
        }
        wait.asking = false;
        return wait.cancelled || wait.holds;
    }
    void AskAll()
    {
        // A condition may run the event loop and so add a wait: the list is walked as it was.
        const auto open = m_open;
        for (const auto& wait : open)
            if (Ask(*wait))
                std::erase(m_open, wait);
        if (m_open.empty())
            m_tick.Stop();
    }

    std::vector<std::shared_ptr<PendingWait>> m_open;
    wxTimer m_tick;
};

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (IsUiThread()) {
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            wxTheApp->Yield(true);
            RunPumpHook();
            // A short pause between turns: input from the display server arrives without a wake-up of this
            // loop when the simulator's requests are still on their way.
            wxMilliSleep(2);
        }
        return true;
    }
    auto wait = std::make_shared<PendingWait>();
    wait->done = done;
    // Handed over without waiting for the UI thread: one that is joining a worker takes no call that waits
    // for it, and the wait may be for the end of that very join.
    if (!RunOnUi([wait] { UiWaits::Get().Add(wait); }))
        return false;
    std::unique_lock lock(wait->lock);
    wait->met.wait_until(lock, deadline, [&] { return wait->holds; });
    wait->cancelled = true;
    return wait->holds;
}

void RunLoopFor(std::chrono::milliseconds time)
{
    WaitUntil([] { return false; }, time);
}

bool HoldsThroughout(const std::function<bool()>& holds, std::chrono::milliseconds time)
{
    return !WaitUntil([&holds] { return !holds(); }, time);
}

std::function<void()> SetPumpHook(std::function<void()> hook)
{
    std::lock_guard lock(g_hookLock);
    std::swap(g_pumpHook, hook);
    return hook;
}

wxUIActionSimulator& Simulator()
{
    static wxUIActionSimulator sim;
    return sim;
}

bool Send(const std::function<void(wxUIActionSimulator&)>& input)
{
    wxUIActionSimulator& sim = Simulator();
    CallOnUi([&] {
        input(sim);
        sim.KeyDown(WXK_CONTROL);
    });
    if (!WaitUntil([] { return ServerHasCtrlDown(); })) {
        ADD_FAILURE() << "the display server never had the mark key down";
        return false;
    }
    CallOnUi([&] { sim.KeyUp(WXK_CONTROL); });
    if (!WaitUntil([] { return !ServerHasCtrlDown(); })) {
        ADD_FAILURE() << "the display server never had the mark key up again";
        return false;
    }
    return HandOutQueuedEvents();
}

bool WaitForInputHandled()
{
    return Send([](wxUIActionSimulator&) {});
}

bool WaitForLayout(wxWindow* window)
{
    const FrameClocks& calls = FrameClocks::Get();
    void* clock = nullptr;
    std::int64_t before = 0;
    OnUi([&] {
        clock = calls.Of(window);
        if (clock) {
            before = calls.counter(clock);
            calls.request(clock, FrameClocks::kLayout);
        }
    });
    // A top-level window the toolkit has not realized yet is laid out when it first shows.
    if (!clock)
        return true;
    // A frame runs whole inside one turn of the event loop: once the count has moved on, its layout is done.
    if (!WaitUntil([&] { return calls.counter(clock) > before; })) {
        ADD_FAILURE() << "the toolkit made no frame for the window";
        return false;
    }
    return true;
}

bool MovePointerTo(const wxPoint& screen)
{
    // A grab the program let go of (a window that took the mouse while its button was down) ends in the
    // toolkit's books only once the server answered the release, at a later turn of the event loop. A pointer
    // that leaves the window before that leaves it as the grab's end, which wx does not report as a leave, so
    // the window goes on thinking the pointer is over it: a question to the server and an idle turn come
    // first.
    OnUi([] { return wxGetMousePosition(); });
    if (!HandOutQueuedEvents())
        return false;
    wxUIActionSimulator& sim = Simulator();
    CallOnUi([&] { sim.MouseMove(screen); });
    return WaitForPointerAt(screen);
}

bool WaitForPointerAt(const wxPoint& screen)
{
    if (!WaitUntil([screen] { return ServerHasPointerAt(screen); })) {
        ADD_FAILURE() << "the pointer never reached " << screen.x << "," << screen.y;
        return false;
    }
    return HandOutQueuedEvents();
}

bool MovePointerOnto(const wxPoint& screen)
{
    if (!MovePointerTo(screen))
        return false;
    if (!WaitUntil([screen] { return UiProbe().PointerAt(screen); })) {
        const wxPoint seen = UiProbe().LastPointer();
        ADD_FAILURE() << "the application never saw the pointer at " << screen.x << "," << screen.y
                      << " (last seen at " << seen.x << "," << seen.y << ")";
        return false;
    }
    return true;
}

void ReleaseMouseButtons()
{
    for (const wxMouseButton button : {wxMOUSE_BTN_LEFT, wxMOUSE_BTN_MIDDLE, wxMOUSE_BTN_RIGHT}) {
        const auto down = [button] { return wxGetMouseState().ButtonIsDown(button); };
        if (!OnUi(down))
            continue;
        Send([button](wxUIActionSimulator& sim) { sim.MouseUp(button); });
        if (!WaitUntil([&down] { return !down(); }))
            ADD_FAILURE() << "the display server kept mouse button " << int(button) << " down";
    }
}

wxPoint ScreenCentre(wxWindow* window)
{
    return OnUi([window] {
        const wxRect rect = window->GetScreenRect();
        return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    });
}

wxPoint ScreenPoint(wxWindow* window, const wxPoint& client)
{
    return OnUi([window, client] { return window->ClientToScreen(client); });
}

namespace {

// The display library's calls for input sent in batches, on a connection of the room's own (the simulator
// keeps its connection to itself). Made once, on first use.
class BatchedInput {
public:
    static BatchedInput& Get()
    {
        static BatchedInput* const input = new BatchedInput;
        return *input;
    }
    // Sends a move of the pointer (unless `to` is the default position) and the button events (button,
    // pressed) in one write and returns once the server has taken them.
    bool Buttons(std::initializer_list<std::pair<unsigned, bool>> events, const wxPoint& to = wxDefaultPosition)
    {
        std::lock_guard lock(m_lock);
        if (!m_display || !m_button || !m_motion || !m_sync) {
            ADD_FAILURE() << "no display connection for batched input";
            return false;
        }
        if (to != wxDefaultPosition && m_motion(m_display, -1, to.x, to.y, 0) == 0) {
            ADD_FAILURE() << "the display server has no test input extension";
            return false;
        }
        for (const auto& [button, pressed] : events)
            if (m_button(m_display, button, pressed ? 1 : 0, 0) == 0) {
                ADD_FAILURE() << "the display server has no test input extension";
                return false;
            }
        m_sync(m_display, 0);
        return true;
    }

private:
    using Open = void* (*)(const char*);
    using FakeButton = int (*)(void*, unsigned, int, unsigned long);
    using FakeMotion = int (*)(void*, int, int, int, unsigned long);
    using Sync = int (*)(void*, int);
    BatchedInput()
        : m_button(reinterpret_cast<FakeButton>(::dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"))),
          m_motion(reinterpret_cast<FakeMotion>(::dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"))),
          m_sync(reinterpret_cast<Sync>(::dlsym(RTLD_DEFAULT, "XSync")))
    {
        if (const auto open = reinterpret_cast<Open>(::dlsym(RTLD_DEFAULT, "XOpenDisplay")))
            m_display = open(nullptr);
    }
    std::mutex m_lock;
    void* m_display = nullptr;
    FakeButton m_button;
    FakeMotion m_motion;
    Sync m_sync;
};

constexpr unsigned kLeftButton = 1;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;

}  // namespace

bool ClickAt(const wxPoint& screen)
{
    if (!MovePointerTo(screen))
        return false;
    // A toolkit button counts a press and release as a click only once it has handled the pointer's entry,
    // and the toolkit may keep the last move back until the window's next frame: the click waits until the
    // program has seen the pointer there. A surface that is not one of the program's windows (a native menu)
    // tells it nothing, so after a while the click goes anyway.
    constexpr std::chrono::milliseconds kEntryLimit{2000};
    WaitUntil([screen] { return UiProbe().PointerAt(screen); }, kEntryLimit);
    // The press and the release go as one batch, stamped with one time: a drop-down list or menu that opens at
    // the press takes a release that comes later than the toolkit's menu time-out as a choice of the entry
    // under the pointer, and closes again.
    return Send([](wxUIActionSimulator&) { BatchedInput::Get().Buttons({{kLeftButton, true}, {kLeftButton, false}}); });
}

namespace {
bool ReadyForClick(wxWindow* window)
{
    if (!window) {
        ADD_FAILURE() << "no window to click";
        return false;
    }
    if (!WaitUntil([window] { return window->IsShownOnScreen(); })) {
        ADD_FAILURE() << "the window to click is not shown";
        return false;
    }
    return true;
}
}  // namespace

bool Click(wxWindow* window)
{
    return ReadyForClick(window) && ClickAt(ScreenCentre(window));
}

bool Click(const std::function<wxWindow*()>& find, const wxPoint& client)
{
    wxPoint at;
    const bool ready = WaitUntil([&] {
        wxWindow* window = find();
        if (!window || !window->IsShownOnScreen() || !window->IsEnabled())
            return false;
        const wxRect rect = window->GetScreenRect();
        at = client == wxDefaultPosition ? rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)
                                         : window->ClientToScreen(client);
        return true;
    });
    if (!ready) {
        ADD_FAILURE() << "no shown and enabled window to click";
        return false;
    }
    return ClickAt(at);
}

bool DoubleClick(wxWindow* window)
{
    if (!ReadyForClick(window))
        return false;
    return MovePointerTo(ScreenCentre(window)) && Send([](wxUIActionSimulator&) { DoubleClickHere(); });
}


bool DoubleClickHere()
{
    return BatchedInput::Get().Buttons(
        {{kLeftButton, true}, {kLeftButton, false}, {kLeftButton, true}, {kLeftButton, false}});
}

bool ClickHere()
{
    return BatchedInput::Get().Buttons({{kLeftButton, true}, {kLeftButton, false}});
}

bool DoubleClickAt(const wxPoint& screen)
{
    return BatchedInput::Get().Buttons(
        {{kLeftButton, true}, {kLeftButton, false}, {kLeftButton, true}, {kLeftButton, false}}, screen);
}

bool Wheel(int notches)
{
    const unsigned button = notches > 0 ? kWheelDown : kWheelUp;
    for (int i = 0; i < std::abs(notches); ++i)
        if (!Send([button](wxUIActionSimulator&) { BatchedInput::Get().Buttons({{button, true}, {button, false}}); }))
            return false;
    return true;
}

bool Type(const std::string& text)
{
    return Send([&text](wxUIActionSimulator& sim) { sim.Text(text.c_str()); });
}

bool Key(int keycode, int modifiers)
{
    return Send([=](wxUIActionSimulator& sim) { sim.Char(keycode, modifiers); });
}

void KeyWithoutMark(int keycode, int modifiers)
{
    wxUIActionSimulator& sim = Simulator();
    CallOnUi([&] { sim.Char(keycode, modifiers); });
}

namespace {
// Where the keyboard focus is instead, for a failure's message: the focused window, the active top-level window
// and where the application last saw the pointer.
std::string FocusReport()
{
    return OnUi([] {
        auto name = [](const wxWindow* w) {
            if (!w)
                return wxString("none");
            wxString text = wxString::Format("%s %d", w->GetClassInfo()->GetClassName(), w->GetId());
            if (const wxString label = w->GetLabel(); !label.empty())
                text += " \"" + label + "\"";
            return text;
        };
        const wxWindow* active = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* top = dynamic_cast<wxTopLevelWindow*>(w); top && top->IsActive())
                active = top;
        const wxPoint pointer = UiProbe().LastPointer();
        return wxString::Format("focus on %s, active window %s, pointer last seen at %d,%d", name(wxWindow::FindFocus()),
                                name(active), pointer.x, pointer.y)
            .utf8_string();
    });
}
}  // namespace

bool ChooseMenuCommandByKeys(int menu, int fromEnd)
{
    const InputProbe& probe = UiProbe();
    const auto keyOpening = [&probe](int keycode) {
        const std::size_t opened = probe.MenusOpened();
        KeyWithoutMark(keycode);
        return WaitUntil([&] { return probe.MenusOpened() > opened; });
    };
    if (!keyOpening(WXK_F10)) {
        ADD_FAILURE() << "F10 opened no menu";
        return false;
    }
    for (int i = 0; i < menu; ++i)
        if (!keyOpening(WXK_RIGHT)) {
            ADD_FAILURE() << "Right opened no menu " << i + 1;
            return false;
        }
    for (int i = 0; i < fromEnd; ++i)
        KeyWithoutMark(WXK_UP);
    const std::size_t closed = probe.MenusClosed();
    KeyWithoutMark(WXK_RETURN);
    if (!WaitUntil([&] { return probe.MenusClosed() > closed; })) {
        ADD_FAILURE() << "the menu stayed open after Return";
        return false;
    }
    return true;
}

bool DropDownShown(wxWindow* choice)
{
    // The toolkit's combo box says so in its property "popup-shown".
    using GetProperty = void (*)(void*, const char*, ...);
    static const auto get = reinterpret_cast<GetProperty>(::dlsym(RTLD_DEFAULT, "g_object_get"));
    void* widget = choice ? choice->GetHandle() : nullptr;
    int shown = 0;
    if (get && widget)
        get(widget, "popup-shown", &shown, nullptr);
    return shown != 0;
}

bool ChooseEntry(wxChoice* choice, int item)
{
    const int from = std::max(OnUi([choice] { return choice->GetSelection(); }), 0);
    if (!Click(choice) || !WaitUntil([choice] { return DropDownShown(choice); }))
        return false;
    for (int i = from; i < item; ++i)
        Simulator().Char(WXK_DOWN);
    for (int i = from; i > item; --i)
        Simulator().Char(WXK_UP);
    WaitForInputHandled();
    Simulator().Char(WXK_RETURN);
    return WaitUntil([choice, item] { return choice->GetSelection() == item; });
}

bool ClickAndType(wxWindow* window, const std::string& text)
{
    if (!Click(window))
        return false;
    if (!WaitUntil([window] { return window->HasFocus(); })) {
        ADD_FAILURE() << "the window clicked did not take the focus: " << FocusReport();
        return false;
    }
    return Type(text);
}

bool TypeInto(wxTextCtrl* edit, const std::string& text)
{
    if (!Click(edit))
        return false;
    if (!WaitUntil([edit] { return edit->HasFocus(); })) {
        ADD_FAILURE() << "the edit clicked did not take the focus: " << FocusReport();
        return false;
    }
    if (!Send([&text](wxUIActionSimulator& sim) {
            sim.Char('a', wxMOD_CONTROL);
            if (text.empty())
                sim.Char(WXK_DELETE);
            else
                sim.Text(text.c_str());
        }))
        return false;
    const wxString wanted = wxString::FromUTF8(text);
    if (!WaitUntil([&] { return edit->GetValue() == wanted; })) {
        ADD_FAILURE() << "the edit holds \"" << OnUi([edit] { return edit->GetValue().utf8_string(); })
                      << "\" instead of \"" << text << "\"";
        return false;
    }
    return true;
}

wxDialog* ShownModal()
{
    return ModalDialogs::Get().Top();
}

wxDialog* WaitForModal(std::chrono::milliseconds limit)
{
    wxDialog* found = nullptr;
    WaitUntil(
        [&] {
            found = ShownModal();
            return found && NativeWindows::Get().Shown(found);
        },
        limit);
    return found && OnUi([found] { return NativeWindows::Get().Shown(found); }) ? found : nullptr;
}

namespace {
bool WaitGone(wxDialog* dialog, std::chrono::milliseconds limit)
{
    return WaitUntil([dialog] { return ShownModal() != dialog; }, limit);
}
}  // namespace

bool WaitForOwnModalActive(const std::function<wxDialog*()>& dialog)
{
    if (!WaitUntil([&] {
            wxDialog* d = dialog();
            return d && d->IsModal() && d->IsShownOnScreen();
        }))
        return false;
    OnUi([&] {
        dialog()->Raise();
        return true;
    });
    return WaitUntil([&] { return dialog()->IsActive(); });
}

void CloseOwnModalLeftOpen(bool open, const std::atomic<bool>& closed)
{
    if (open && !closed) {
        Key(WXK_ESCAPE);
        WaitUntil([&closed] { return closed.load(); });
    }
}

bool CloseModalByKey(int keycode, int modifiers)
{
    wxDialog* dialog = WaitForModal();
    if (!dialog) {
        ADD_FAILURE() << "no modal dialog to close";
        return false;
    }
    // The keys go where the pointer is: the virtual display has no window manager to hand a new dialog the
    // keyboard. A key sent before the dialog took it is sent again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const wxRect rect = OnUi([dialog] { return NativeWindows::Get().Rect(dialog); });
        if (ShownModal() != dialog)
            return true;
        if (!rect.IsEmpty() && !MovePointerTo(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)))
            return false;
        if (!Key(keycode, modifiers))
            return false;
        if (WaitGone(dialog, std::chrono::seconds(5)))
            return true;
    }
    ADD_FAILURE() << "the modal dialog stayed open after its key";
    return false;
}

bool ChooseFileInDialog(const std::string& caption, const std::filesystem::path& file)
{
    auto* dialog = WaitForModalOf<CFileChooserDialog>();
    if (!dialog) {
        ADD_FAILURE() << "no file dialog came";
        return false;
    }
    EXPECT_EQ(OnUi([dialog] { return dialog->GetTitle().utf8_string(); }), caption);
    if (!TypeInto(dialog->NameEdit(), file.string()) || !Key(WXK_RETURN))
        return false;
    return WaitUntil([] { return ShownModal() == nullptr; });
}

std::string ClipboardText()
{
    return OnUi([] {
        std::string text;
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText().utf8_string();
            wxTheClipboard->Close();
        }
        return text;
    });
}

int PdfPageCount(const std::filesystem::path& pdf)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string path = pdf.string();
    const char* argv[] = {"pdfinfo", path.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "pdfinfo", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string info;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        info.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (spawned == 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const auto at = info.find("Pages:");
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos)
        return -1;
    return std::atoi(info.c_str() + at + 6);
}

bool PrintToFileInPrintDialog()
{
    wxDialog* dialog = WaitForModal();
    if (!dialog) {
        ADD_FAILURE() << "no print dialog came";
        return false;
    }
    const wxRect rect = OnUi([dialog] { return NativeWindows::Get().Rect(dialog); });
    if (rect.IsEmpty() || !MovePointerTo(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)))
        return false;
    // The printer list has the keyboard: Down chooses its first printer, the file printer, which enables
    // Print, the dialog's default button.
    if (!Key(WXK_DOWN) || !Key(WXK_RETURN))
        return false;
    if (!WaitGone(dialog, kWaitLimit)) {
        ADD_FAILURE() << "the print dialog stayed open";
        return false;
    }
    return true;
}

bool CloseModalByButton(int id)
{
    wxDialog* dialog = WaitForModal();
    if (!dialog) {
        ADD_FAILURE() << "no modal dialog to close";
        return false;
    }
    wxWindow* button = OnUi([dialog, id] { return dialog->FindWindow(id); });
    if (!Click(button))
        return false;
    if (!WaitGone(dialog, kWaitLimit)) {
        ADD_FAILURE() << "the modal dialog stayed open after its button " << id;
        return false;
    }
    return true;
}

std::string ModalMessage()
{
    return OnUi([] {
        auto* box = dynamic_cast<wxMessageDialogBase*>(ShownModal());
        return box ? box->GetMessage().utf8_string() : std::string();
    });
}

namespace {

// Waits for a message box and gives its text, then answers it with `answer`.
template <typename Answer>
std::string AnswerMessageBoxWith(Answer answer)
{
    if (!WaitUntil([] { return dynamic_cast<wxMessageDialogBase*>(ShownModal()) != nullptr; }))
        return "(no message box)";
    const std::string text = ModalMessage();
    EXPECT_TRUE(answer()) << "the message box stayed open: " << text;
    return text;
}

}  // namespace

std::string AnswerMessageBox(int id)
{
    return AnswerMessageBoxWith([id] { return CloseModalByButton(id); });
}

std::string AnswerMessageBoxByKey(int keycode)
{
    return AnswerMessageBoxWith([keycode] { return CloseModalByKey(keycode); });
}

namespace {
constexpr const char* kProgramCopyVariable = "CORV_TEST_PROGRAM_COPY";
}  // namespace

std::filesystem::path RunFromCopyOfProgram()
{
    if (const char* copy = std::getenv(kProgramCopyVariable); copy && *copy)
        return copy;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "/proc/self/exe: %s\n", ec.message().c_str());
        return {};
    }
    std::string folder = (std::filesystem::temp_directory_path(ec) / "corv-program-XXXXXX").string();
    if (ec || !::mkdtemp(folder.data())) {
        std::fprintf(stderr, "a folder for the program's copy: %s\n", std::strerror(errno));
        return {};
    }
    const std::filesystem::path copy = std::filesystem::path(folder) / self.filename();
    std::filesystem::create_hard_link(self, copy, ec);
    if (ec)
        std::filesystem::copy_file(self, copy, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", copy.c_str(), ec.message().c_str());
        std::filesystem::remove_all(folder, ec);
        return {};
    }
    // The arguments as the program was started with them: the test framework has taken its own out of argv.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find('\0', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::setenv(kProgramCopyVariable, folder.c_str(), 1);
    ::execv(copy.c_str(), argv.data());
    std::fprintf(stderr, "%s: %s\n", copy.c_str(), std::strerror(errno));
    std::filesystem::remove_all(folder, ec);
    return {};
}

void RemoveCopyOfProgram()
{
    const char* copy = std::getenv(kProgramCopyVariable);
    if (!copy || !*copy)
        return;
    std::error_code ec;
    if (std::filesystem::equivalent(copy, ExecutableDir(), ec))
        std::filesystem::remove_all(copy, ec);
}

std::filesystem::path TestOutputDir()
{
    // A test run by ctest has a folder of its own; a program started by hand takes one for its process, so
    // that two runs at once never meet in a file.
    const char* outDir = std::getenv("CORV_TEST_OUTPUT");
    const std::filesystem::path dir =
        outDir && *outDir ? std::filesystem::path(outDir)
                          : std::filesystem::temp_directory_path() / ("corv-test-output-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

wxImage ScreenArea(const wxRect& rect)
{
    if (const char* fb = std::getenv("CORV_XVFB_FBDIR"); fb && *fb) {
        std::ifstream in(std::filesystem::path(fb) / "Xvfb_screen0", std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto word = [&](std::size_t i) {
            const std::size_t at = i * 4;
            return at + 4 <= bytes.size() ? (std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                                             std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3])
                                          : 0u;
        };
        // XWD header: header size, ..., width 4, height 5, byte order 7, bits per pixel 11, bytes per line 12,
        // colour map entries 19 (12 bytes each) before the pixels.
        const std::uint32_t width = word(4), height = word(5), bpp = word(11), stride = word(12);
        const std::size_t pixels = word(0) + std::size_t(word(19)) * 12;
        const wxRect screen(0, 0, int(width), int(height));
        const wxRect area = rect.Intersect(screen);
        if (bpp == 32 && word(7) == 0 && !area.IsEmpty() && pixels + std::size_t(stride) * height <= bytes.size()) {
            wxImage image(area.width, area.height);
            for (int y = 0; y < area.height; ++y)
                for (int x = 0; x < area.width; ++x) {
                    const unsigned char* p =
                        &bytes[pixels + std::size_t(area.y + y) * stride + std::size_t(area.x + x) * 4];
                    image.SetRGB(x, y, p[2], p[1], p[0]);
                }
            return image;
        }
    }
    wxBitmap shot(rect.width, rect.height);
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return shot.ConvertToImage();
}

bool SaveWindowImage(wxWindow* window, const std::filesystem::path& png)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return ScreenArea(window->GetScreenRect()).SaveFile(png.string(), wxBITMAP_TYPE_PNG);
}

bool SaveScreenshot(wxWindow* window, const std::filesystem::path& png)
{
    // Painted as the screen shows it: the repaint asked for here has been handled.
    const std::size_t paints = OnUi([window] {
        const std::size_t before = UiProbe().Paints(window);
        window->Refresh();
        return before;
    });
    if (!WaitUntil([&] { return UiProbe().Paints(window) > paints; }))
        return false;
    return OnUi([&] { return SaveWindowImage(window, png); });
}

}  // namespace corv::test
