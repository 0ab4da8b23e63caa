#include "kestrow/engines/common/notice.h"

#include <cstdio>
#include <mutex>

namespace corv::kestrow {
namespace {

std::mutex g_noticeMutex;
NoticeHandler g_noticeHandler;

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
        handler = g_noticeHandler;
    }
    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace corv::kestrow
