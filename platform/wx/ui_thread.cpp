#include "platform/wx/ui_thread.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corv {
namespace {

std::atomic<bool> g_closing{false};
// How many joins of worker threads the UI thread is in (a join inside a join's destructor chain counts twice).
std::atomic<int> g_joining{0};

// True while no call can reach the UI thread: it is closing, or it waits for a worker to end.
bool UiUnreachable() { return g_closing || g_joining.load() > 0; }

// How often a waiting worker looks whether the UI started closing.
constexpr std::chrono::milliseconds kClosingPoll{20};

// Shared between the waiting worker and the call queued for the UI thread.
struct CallState {
    enum class Stage { Pending, Running, Done, Abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    Stage stage = Stage::Pending;
    std::exception_ptr error;
    const std::function<void()>* fn = nullptr;  // valid while the worker waits (Pending or Running)

    void Abandon()
    {
        std::lock_guard lock(mutex);
        if (stage == Stage::Pending) {
            stage = Stage::Abandoned;
            changed.notify_all();
        }
    }
};

// Held by every copy of the queued functor; when the last copy goes without having run (the event was
// thrown away with its window or the event loop), the waiting worker is released.
struct AbandonGuard {
    explicit AbandonGuard(std::shared_ptr<CallState> s) : state(std::move(s)) {}
    AbandonGuard(const AbandonGuard&) = delete;
    AbandonGuard& operator=(const AbandonGuard&) = delete;
    ~AbandonGuard() { state->Abandon(); }
    std::shared_ptr<CallState> state;
};

}  // namespace

bool IsUiThread() { return wxThread::IsMain(); }

void SetUiShuttingDown(bool closing) { g_closing = closing; }
bool IsUiShuttingDown() { return g_closing; }

bool RunOnUi(std::function<void()> fn)
{
    if (g_closing || !wxTheApp || !fn)
        return false;
    wxTheApp->CallAfter([fn = std::move(fn)] {
        try {
            fn();
        } catch (const std::exception& e) {
            wxLogError("Unhandled error in a UI call: %s", e.what());
        } catch (...) {
            wxLogError("Unhandled error in a UI call");
        }
    });
    return true;
}

namespace detail {

bool CallOnUiErased(wxEvtHandler* handler, const std::function<void()>& fn)
{
    if (IsUiThread()) {
        fn();
        return true;
    }
    if (!handler)
        handler = wxTheApp;
    if (UiUnreachable() || !handler)
        return false;

    auto state = std::make_shared<CallState>();
    state->fn = &fn;
    auto guard = std::make_shared<AbandonGuard>(state);
    handler->CallAfter([state, guard] {
        {
            std::lock_guard lock(state->mutex);
            if (state->stage != CallState::Stage::Pending)
                return;  // the worker gave up; its function is gone
            state->stage = CallState::Stage::Running;
        }
        std::exception_ptr error;
        try {
            (*state->fn)();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(state->mutex);
        state->error = error;
        state->stage = CallState::Stage::Done;
        state->changed.notify_all();
    });
    guard.reset();  // from now on only the queued functor holds it

    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->stage == CallState::Stage::Done) {
            if (state->error)
                std::rethrow_exception(state->error);
            return true;
        }
        if (state->stage == CallState::Stage::Abandoned)
            return false;
        // A call already running on the UI thread is waited for: it is using this thread's function.
        if (UiUnreachable() && state->stage == CallState::Stage::Pending) {
            state->stage = CallState::Stage::Abandoned;
            return false;
        }
        state->changed.wait_for(lock, kClosingPoll);
    }
}

}  // namespace detail

void JoinFromUi(std::thread& worker)
{
    if (!worker.joinable())
        return;
    if (!IsUiThread() || worker.get_id() == std::this_thread::get_id()) {
        worker.join();
        return;
    }
    ++g_joining;
    worker.join();
    --g_joining;
}

}  // namespace corv
