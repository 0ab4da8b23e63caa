// Running code on the user-interface thread from any thread. Worker threads never touch a window: they
// hand the work to the UI thread with RunOnUi (fire and forget) or CallOnUi (wait for it and take its
// result). CallOnUi never waits forever: once the program is closing, or when the queued call is thrown
// away unrun (its window destroyed, the event loop gone), it returns an empty result instead.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

class wxEvtHandler;

namespace corv {

bool IsUiThread();

// Queues fn for the UI thread (through the application object) and returns at once. False when it could
// not be queued: no application object, or the program is closing.
bool RunOnUi(std::function<void()> fn);

// Marks the UI as closing (or open again). While closing, RunOnUi queues nothing and every CallOnUi,
// waiting or new, returns an empty result, so a UI thread that joins workers cannot deadlock with them.
void SetUiShuttingDown(bool closing);
bool IsUiShuttingDown();

// Joins a worker thread; on the UI thread, the calls that the worker (or any thread) makes or is making to the
// UI thread with CallOnUi meanwhile return an empty result instead of waiting for a thread that waits for them.
// For a page that ends while its worker runs: it tells the worker to stop, then joins it with this.
void JoinFromUi(std::thread& worker);

namespace detail {
// Runs fn on the UI thread through the handler (the application object when null) and waits until it ran.
// True when it ran; false when it was not run (closing, thrown away). An exception from fn is rethrown here.
bool CallOnUiErased(wxEvtHandler* handler, const std::function<void()>& fn);
}  // namespace detail

// Runs f on the UI thread and returns its value; on the UI thread f runs at once. Empty (false for a void f)
// when f could not be run.
template <class F>
auto CallOnUi(F&& f, wxEvtHandler* handler = nullptr)
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        return detail::CallOnUiErased(handler, [&] { f(); });
    } else {
        std::optional<R> result;
        detail::CallOnUiErased(handler, [&] { result.emplace(f()); });
        return result;
    }
}

}  // namespace corv
