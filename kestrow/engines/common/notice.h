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

}  // namespace corv::kestrow
