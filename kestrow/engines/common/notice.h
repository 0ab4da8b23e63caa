// Notices that the engines and their utilities raise outside a run's status text: faults of the calling
// code (a packet buffer used wrongly), a port's overflow, a question to the operator. The upgrade tool's
// window shows them as message boxes; without one they go to standard error. The handler runs on the
// thread that raised the notice and must be safe to call from any thread.
#pragma once

#include <functional>
#include <string>

namespace corv::kestrow {

using NoticeHandler = std::function<void(const std::string& text)>;

// Installs the handler for the whole process; an empty handler restores the default (standard error).
void SetNoticeHandler(NoticeHandler handler);
void RaiseNotice(const std::string& text);

// While it lives, every notice raised on the thread that made it is announced to `watch` before the handler
// takes it (true) and once the handler has returned (false): a page that runs a download on the thread learns
// that a box waits for the operator. Watches nest; the innermost one is told.
class NoticeWatch {
public:
    explicit NoticeWatch(std::function<void(bool waiting)> watch);
    ~NoticeWatch();
    NoticeWatch(const NoticeWatch&) = delete;
    NoticeWatch& operator=(const NoticeWatch&) = delete;
    void Tell(bool waiting) const
    {
        if (m_watch)
            m_watch(waiting);
    }

private:
    std::function<void(bool)> m_watch;
    NoticeWatch* m_outer;
};

}  // namespace corv::kestrow
