/*
 * Wraps a family's download steps in one common frame and passes their reports to the page. A
 * failing step sends its text and throws EngineAbort, which Run_Download turns into the return
 * value 1. The senders do nothing while ownerWnd is null, so a run also works without a page.
 */
#include "kestrow/engines/common/engine_model.h"

#include "platform/format.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <vector>

namespace corv::kestrow {

std::string Format_Text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = corv::FormatV(format, args);
    va_end(args);
    return text;
}

void CEngineCommon::Send_Status(const std::string& text) const
{
    if (ownerWnd)
        ownerWnd->StatusText(channel, text);
}

void CEngineCommon::Send_Log(const std::string& text) const
{
    if (ownerWnd)
        ownerWnd->WriteLog(channel, text);
}

void CEngineCommon::Send_Dl_Mode(int mode) const
{
    if (ownerWnd)
        ownerWnd->DlMode(channel, mode);
}

void CEngineCommon::Send_Ch_Start(const std::string& text) const
{
    if (ownerWnd)
        ownerWnd->ChStart(channel, text);
}

void CEngineCommon::Send_Progress_Percent(int percent) const
{
    if (ownerWnd)
        ownerWnd->ProgressPercent(channel, percent);
}

void CEngineCommon::Send_Progress_Pos(std::uint64_t done, std::uint64_t total) const
{
    if (!ownerWnd)
        return;
    int position = 0;
    if (total > 0) {
        // Testing done >= total first caps the result at 1000; otherwise the division truncates,
        // so 1 of 3 gives 333 and 2999 of 3000 gives 999.
        std::uint64_t p = done >= total ? 1000 : done * 1000 / total;
        position = static_cast<int>(p);
    }
    ownerWnd->ProgressPos(channel, position);
}

void CEngineCommon::Fail_Run(int step, const std::string& text)
{
    statusText = text;
    Fail_Run(step);
}

void CEngineCommon::Fail_Run(int step)
{
    Send_Status();
    throw EngineAbort{step};
}

int CEngineCommon::Run_Download(const std::function<void()>& steps, const std::string& passText,
                                const std::function<void()>& release)
{
    Send_Status(kTextWaiting);
    stopRequest.store(-1);
    busy.store(true);
    statusText.clear();
    int result = 0;
    try {
        steps();
        statusText = passText;
        Send_Status();
    } catch (const EngineAbort&) {
        // Fail_Run has already sent the text before throwing, so sending here would report the
        // failure twice.
        result = 1;
    } catch (const std::exception& e) {
        // Nothing may leave a worker's entry: an unexpected fault fails the run like any step.
        statusText = std::string("ERROR, ") + e.what();
        Send_Status();
        result = 1;
    }
    // Runs after either kind of failure but not after success, and while busy is still true.
    if (result != 0 && release)
        release();
    stopRequest.store(-1);
    busy.store(false);
    return result;
}

}  // namespace corv::kestrow
