#include "orvanta/dataconn/tcpip/tcpudp_notices.h"

#include "orvanta/core/receive_path.h"
#include "orvanta/dataconn/tcpip/tcpudp_replies.h"

namespace corv {

TcpUdpNotices::LineAction TcpUdpNotices::OnRxLine(std::string_view line, bool busy, bool echoMode)
{
    LineAction action;
    if (g_bPushedDataNext) {
        // The lines after a direct-push notice are data, whatever they say, until the announced length is
        // in: lines end at CR LF only, so the line breaks inside the data are put back as they came.
        m_pushedData += line;
        if (m_pushedData.size() < m_pushedLength) {
            m_pushedData += "\r\n";
            if (m_pushedData.size() < m_pushedLength)
                return action;
        }
        g_bPushedDataNext = false;
        std::string data = std::move(m_pushedData);
        m_pushedData.clear();
        action.data = echoMode ? StripEchoServerHeader(data) : data;
        return action;
    }
    if (IsPdpDeactNotice(line)) {
        m_bPdpDeactivated = 1;
        return action;
    }
    if (IsConnClosedNotice(line)) {
        m_bConnClosed = 1;
        return action;
    }
    RecvNotice notice = ClassifyRecvNotice(line);
    if (notice.kind == RecvNotice::Push) {
        g_bPushedDataNext = true;
        // A length no module hands over at once is no length to wait for: then the next line is the data.
        m_pushedLength = static_cast<std::size_t>(notice.length) <= ReceivePath::kLargestDataBlock
                             ? static_cast<std::size_t>(notice.length)
                             : 0;
        m_pushedData.clear();
    } else if (notice.kind == RecvNotice::Buffer) {
        std::lock_guard lock(m_lock);
        g_strRecvConnId = notice.connId;
        if (busy)
            g_bRecvPending = true;
        else
            action.readCommand = "AT+JIRD=" + notice.connId;
    }
    return action;
}

std::optional<std::string> TcpUdpNotices::TakePendingRead()
{
    std::lock_guard lock(m_lock);
    if (!g_bRecvPending)
        return std::nullopt;
    g_bRecvPending = false;
    return "AT+JIRD=" + g_strRecvConnId;
}

TcpUdpNotices::TimerAction TcpUdpNotices::TakeTimerFlag(bool pageShown)
{
    if (!pageShown)
        return TimerAction::None;
    if (m_bPdpDeactivated.exchange(0) != 0)
        return TimerAction::Deactivated;
    if (m_bConnClosed.exchange(0) != 0)
        return TimerAction::Closed;
    return TimerAction::None;
}

AtJob ReadJob(const std::string& command, AtJobCallback callback)
{
    AtJob job{AT_JOB_SEND, command, std::move(callback), {}};
    job.until = [](AtTransaction& t) {
        switch (JirdReplyEnd(t.gathered)) {
        case JirdReplyState::Complete:
            t.result = SAW_OK;
            return true;
        case JirdReplyState::Failed:
            t.result = SAW_ERROR;
            return true;
        case JirdReplyState::Incomplete:
            break;
        }
        return false;
    };
    return job;
}

std::optional<std::string> ReadReplyData(const std::string& reply, bool echoMode)
{
    auto data = CutJirdReply(reply);
    if (!data || data->empty())
        return std::nullopt;
    return echoMode ? StripEchoServerHeader(*data) : *data;
}

}  // namespace corv
