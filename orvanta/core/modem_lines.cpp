/*
 * Keeps the last known state of four modem lines and turns port notices into text for the status
 * pane, the data view and the PPP page. The four handlers differ only in the field they update and
 * the format they pass; `OnNotice` does the work for them all. The stored states aren't locked, so
 * calls must not overlap. A separate helper reformats SMS time stamps.
 */
#include "orvanta/core/modem_lines.h"

#include "orvanta/core/display_text.h"

#include <cstdio>

namespace corv {

namespace {

// The arguments go in the order DSR, CTS, RI, DCD, whichever line changed. Even four ints of 11
// characters fit the buffer with the formats used here.
std::string Format4(const char* format, int a, int b, int c, int d)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, a, b, c, d);
    return buf;
}

}  // namespace

ModemLineNotices::ModemLineNotices(ModemLineSinks sinks) : m_sinks(std::move(sinks))
{
    if (!m_sinks.display)
        m_sinks.display = [](int kind, std::string_view text) { DisplayText(kind, text); };
}

// The parentheses in the format mark the line that the notice is about; the other handlers do the
// same.
LRESULT ModemLineNotices::OnPortCts(WPARAM state, LPARAM port)
{
    return OnNotice(m_nCts, state, port, "DSR:%d (CTS:%d) RI:%d DCD:%d");
}

LRESULT ModemLineNotices::OnPortDsr(WPARAM state, LPARAM port)
{
    return OnNotice(m_nDsr, state, port, "(DSR:%d) CTS:%d RI:%d DCD:%d");
}

LRESULT ModemLineNotices::OnPortRing(WPARAM state, LPARAM port)
{
    return OnNotice(m_nRi, state, port, "DSR:%d CTS:%d (RI:%d) DCD:%d");
}

LRESULT ModemLineNotices::OnPortRlsd(WPARAM state, LPARAM port)
{
    return OnNotice(m_nDcd, state, port, "DSR:%d CTS:%d RI:%d (DCD:%d)");
}

void ModemLineNotices::Reset()
{
    // After this a first notice of 0 counts as no change, while a nonzero one is announced.
    m_nCts = m_nDsr = m_nRi = m_nDcd = 0;
    if (m_sinks.setStatusPane)
        m_sinks.setStatusPane(Format4(" DSR[%d] CTS[%d] RI[%d] DCD[%d]", 0, 0, 0, 0));
}

// If CTS goes from 0 to 1 with the rest at 0, the pane gets " DSR[0] CTS[1] RI[0] DCD[0]" and the
// data view "DSR:0 (CTS:1) RI:0 DCD:0".
LRESULT ModemLineNotices::OnNotice(int& stored, WPARAM state, LPARAM port, const char* format)
{
    // Notices from another port leave the states untouched; without this callback, any port is
    // accepted.
    if (m_sinks.configuredPort && port != m_sinks.configuredPort())
        return 1;
    int value = static_cast<int>(state);
    // The pane shows the new state of this line and the stored states of the others, on every notice.
    int previous = stored;
    // Must come before the formatting, which reads the fields; `stored` refers to one of them.
    stored = value;
    std::string pane = Format4(" DSR[%d] CTS[%d] RI[%d] DCD[%d]", m_nDsr, m_nCts, m_nRi, m_nDcd);
    if (m_sinks.setStatusPane)
        m_sinks.setStatusPane(pane);
    if (value == previous)
        return 1;
    std::string line = Format4(format, m_nDsr, m_nCts, m_nRi, m_nDcd);
    if (m_sinks.display)
        m_sinks.display(DISPLAY_RECEIVED, "\r\n" + line + "\r\n");
    if (m_sinks.pppDialRunning && m_sinks.pppDialRunning() && m_sinks.appendModemStatus)
        m_sinks.appendModemStatus(line);
    return 1;
}

std::string FormatSmsTimestamp(std::string_view text)
{
    // The fixed offsets below rely on exactly 14 characters; the characters themselves aren't
    // checked.
    if (text.size() != 14)
        return std::string(text);
    std::string t(text);
    return "20" + t.substr(0, 2) + "/" + t.substr(2, 2) + "/" + t.substr(4, 2) + "  " + t.substr(6, 2) + ":" +
           t.substr(8, 2) + ":" + t.substr(10, 2) + "+" + t.substr(12, 2);
}

}  // namespace corv
