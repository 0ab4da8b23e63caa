// A MessageTarget for a wx window: Post queues the message for the UI thread (messages posted by one thread
// arrive in the order they were posted), Send runs the handler on the UI thread and waits for its result
// (at once when called on the UI thread). Queued messages die with the window: a Send whose message is
// thrown away that way, or made while the UI is closing, returns 0 without running the handler.
#pragma once

#include "platform/message.h"

#include <functional>
#include <memory>

class wxEvtHandler;

namespace corv {

class WxMessageTarget : public MessageTarget {
public:
    using Handler = std::function<LRESULT(const Message&)>;
    // The window (or any event handler) that owns the queue; null uses the application object.
    WxMessageTarget(wxEvtHandler* window, Handler handler);

    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override;
    LRESULT Send(Message message) override;

private:
    wxEvtHandler* m_window;
    std::shared_ptr<Handler> m_handler;
};

}  // namespace corv
