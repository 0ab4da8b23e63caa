/*
 * Delivers messages to one shared handler on the UI thread, either queued without waiting or run
 * while the caller waits.
 */
#include "platform/wx/wx_message_target.h"

#include "platform/wx/ui_thread.h"

#include <wx/app.h>
#include <wx/event.h>

namespace corv {

WxMessageTarget::WxMessageTarget(wxEvtHandler* window, Handler handler)
    : m_window(window), m_handler(std::make_shared<Handler>(std::move(handler)))
{
}

void WxMessageTarget::Post(Message message)
{
    wxEvtHandler* target = m_window ? m_window : wxTheApp;
    if (!target || IsUiShuttingDown())
        return;
    // The queued call shares ownership of the handler, so it can still run after this object is
    // destroyed.
    target->CallAfter([handler = m_handler, message = std::move(message)] {
        try {
            (*handler)(message);
        } catch (const std::exception& e) {
            wxLogError("Unhandled error handling message %u: %s", message.id, e.what());
        } catch (...) {
            wxLogError("Unhandled error handling message %u", message.id);
        }
    });
}

LRESULT WxMessageTarget::Send(Message message)
{
    auto result = CallOnUi([&] { return (*m_handler)(message); }, m_window);
    // 0 is ambiguous: the handler returned it, or it never ran.
    return result.value_or(0);
}

}  // namespace corv
