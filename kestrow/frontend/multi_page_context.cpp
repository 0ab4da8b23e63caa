/*
 * Gives the page's threads one way to its shared state and holds the basic operations on what it
 * shows. AutoLog, PlainLog and the error handling of SpawnThread enter through Ui, whereas
 * OnAppendLog and ShowFailure change the display directly and so must be called from inside it.
 * Without the window's hooks, Ui and OffUi run their work on the calling thread.
 */
#include "kestrow/frontend/multi_page_context.h"

#include <cstdio>

namespace corv::kestrow {

// An id that was never set counts as disabled, whereas IsShown takes an unknown id as shown.
bool MultiDisplay::IsEnabled(int id) const
{
    auto it = enabled.find(id);
    return it != enabled.end() && it->second;
}

bool MultiDisplay::IsShown(int id) const
{
    auto it = shown.find(id);
    return it == shown.end() || it->second;
}

std::string MultiDisplay::Label(int id) const
{
    auto it = labels.find(id);
    return it == labels.end() ? std::string() : it->second;
}

MultiPageContext::MultiPageContext() : killProcess([](const std::string& name) { Kill_Process_By_Name(name); })
{
    for (auto& state : m_nChannelState)
        state.store(CH_NO_FW);
}

void MultiPageContext::Ui(const std::function<void()>& fn)
{
    auto body = [&] {
        fn();
        if (displayChanged)
            displayChanged();
    };
    if (onUi) {
        onUi(body);
    } else {
        // The mutex is recursive because fn may call Ui again on the same thread, which would
        // deadlock on a plain one.
        std::lock_guard lock(m_uiMutex);
        body();
    }
}

void MultiPageContext::OffUi(const std::function<void()>& work, const std::function<void()>& then)
{
    if (background) {
        background(work, then);
    } else {
        work();
        then();
    }
}

void MultiPageContext::Box(const std::string& text)
{
    if (messageBox)
        messageBox(text);
}

void MultiPageContext::OnAppendLog(const std::string& text, bool newLine)
{
    display.log += text;
    if (newLine)
        display.log += "\n";
}

void MultiPageContext::AutoLog(const std::string& text)
{
    Ui([&] {
        if (m_config.m_nShowAutoLog == 1)
            OnAppendLog(text, true);
    });
}

void MultiPageContext::PlainLog(const std::string& text)
{
    Ui([&] { OnAppendLog(text, true); });
}

void MultiPageContext::ShowFailure(const std::string& reason)
{
    const std::string text = "FAIL, " + reason;
    OnAppendLog(text, true);
    display.labels[IDC_MULTI_LABEL_MESSAGE] = text;
    display.messageColor = kColorFail;
}

void MultiPageContext::PauseUnlessStopped(std::chrono::milliseconds pause)
{
    std::unique_lock lock(m_endMutex);
    // The predicate is tested first, so a stop already requested returns at once; a wake for the
    // end of a channel's run does not shorten the pause.
    m_endCv.wait_for(lock, pause, [this] { return m_bAutoStop.load(); });
}

void MultiPageContext::SpawnThread(std::thread* slot, std::function<void()> body)
{
    // Assigning to a std::thread that is still joinable would terminate the program, so the caller
    // waits here for the earlier body to end.
    if (slot->joinable())
        slot->join();
    *slot = std::thread([this, body = std::move(body)] {
        // An exception leaving a thread's function would also terminate the program.
        try {
            body();
        } catch (const std::exception& e) {
            Ui([&] { ShowFailure(e.what()); });
        } catch (...) {
            Ui([&] { ShowFailure("unknown error"); });
        }
    });
}

}  // namespace corv::kestrow
