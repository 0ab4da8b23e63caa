// What the TCP/UDP page does with the module's notices. Every received line reaches the page, whichever page
// is shown: data notices ask for a read (buffer mode) or announce the data that follows (direct push),
// and the notices that the connection closed or the context was deactivated raise flags that stay raised
// until the page's timer handles them. Notices are whole lines; data never counts as one.
#pragma once

#include "orvanta/core/at_job_queue.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corv {

class TcpUdpNotices {
public:
    struct LineAction {
        std::string readCommand;         // "AT+JIRD=<conn>" to queue now; empty for none
        std::optional<std::string> data;  // pushed data to show in the received-data box
    };
    // One received line without its CR LF. `busy`: a task runs; a buffer-mode read then waits for its end.
    LineAction OnRxLine(std::string_view line, bool busy, bool echoMode);

    // The read that a buffer-mode notice left for later; nothing while none is pending.
    std::optional<std::string> TakePendingRead();

    enum class TimerAction { None, Deactivated, Closed };
    // The flag the page's timer acts on now, cleared when taken. While the page is not shown the flags stay.
    TimerAction TakeTimerFlag(bool pageShown);

    std::atomic<int> m_bConnClosed{0};
    std::atomic<int> m_bPdpDeactivated{0};

private:
    std::mutex m_lock;  // g_strRecvConnId and g_bRecvPending are set and taken together
    std::string g_strRecvConnId;
    bool g_bRecvPending = false;
    // UI thread only: after a direct-push notice, the lines that hold its data. The data is taken by the
    // length the notice announced, so data with line breaks of its own is shown whole and never read as
    // notices.
    bool g_bPushedDataNext = false;
    std::size_t m_pushedLength = 0;
    std::string m_pushedData;
};

// The buffer-mode read "AT+JIRD=<conn>" as a job: its reply ends by the length the "+JIRD:" line announces
// and the OK after the data, so data holding an "OK" or "ERROR" line of its own is read whole.
AtJob ReadJob(const std::string& command, AtJobCallback callback);

// The data of a read reply as the page shows it (the echo server's header removed in echo mode); nothing for
// a reply of unexpected form or without data.
std::optional<std::string> ReadReplyData(const std::string& reply, bool echoMode);

}  // namespace corv
