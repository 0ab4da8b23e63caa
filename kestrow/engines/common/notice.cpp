/*
 * Hands each notice to one process-wide handler, or to standard error without one, and tells the
 * raising thread's innermost watch before and after.
 */
#include "kestrow/engines/common/notice.h"

#include <cstdio>
#include <mutex>

namespace corv::kestrow {
namespace {

std::mutex g_noticeMutex;
NoticeHandler g_noticeHandler;
thread_local NoticeWatch* t_watch = nullptr;

}  // namespace

void SetNoticeHandler(NoticeHandler handler)
{
    std::lock_guard lock(g_noticeMutex);
    g_noticeHandler = std::move(handler);
}

void RaiseNotice(const std::string& text)
{
    NoticeHandler handler;
    {
        std::lock_guard lock(g_noticeMutex);
        // Copied under the lock but called outside it, so a handler may itself raise a notice or
        // install another handler without deadlock.
        handler = g_noticeHandler;
    }
    NoticeWatch* watch = t_watch;
    if (watch)
        watch->Tell(true);
    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    if (watch)
        watch->Tell(false);
}

NoticeWatch::NoticeWatch(std::function<void(bool)> watch) : m_watch(std::move(watch)), m_outer(t_watch)
{
    t_watch = this;
}

NoticeWatch::~NoticeWatch()
{
    t_watch = m_outer;
}

}  // namespace corv::kestrow
