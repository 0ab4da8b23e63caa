#include "orvanta/dataconn/tcpip/tcpudp_notices.h"

#include "orvanta/core/receive_path.h"
#include "orvanta/dataconn/tcpip/tcpudp_replies.h"

namespace corv {

TcpUdpNotices::LineAction TcpUdpNotices::OnRxLine(std::string_view line, bool busy, bool echoMode)
{
    LineAction action;
    if (g_bPushedDataNext) {
        // The line after a direct-push notice is data, whatever it says.
        g_bPushedDataNext = false;
        std::string data(line);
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

std::optional<std::string> ReadReplyData(const std::string& reply, bool echoMode)
{
    auto data = CutJirdReply(reply);
    if (!data || data->empty())
        return std::nullopt;
    return echoMode ? StripEchoServerHeader(*data) : *data;
}

}  // namespace corv
