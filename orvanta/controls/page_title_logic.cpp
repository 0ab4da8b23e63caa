/*
 * Turns signal readings and received modem lines into what a title bar shows. A signal quality
 * becomes a level and the level a bitmap number, both without state. The blink keeps state between
 * calls: a ring line arms two deadlines, Advance applies them against the caller's clock, and
 * NextDeadline tells when the next one falls due.
 */
#include "orvanta/controls/page_title_logic.h"

namespace corv {

int CsqToSignalLevel(int family, int csq)
{
    if (csq > 31 || csq < 0)
        return 0;
    int level;
    // Integer division truncates: a quality of 10 gives level 3 in family 1 (50 / 15) and level 1
    // in the others (50 / 31).
    if (family == 1)
        level = csq <= 20 ? 5 * csq / 15 : 5 * csq / 20;
    else
        level = 5 * csq / 31;
    return level > 5 ? 5 : level;
}

int SignalBitmapFor(int level)
{
    switch (level) {
    case 1: return 250;
    case 2: return 251;
    case 3: return 252;
    case 4: return 253;
    default: return level >= 5 ? 242 : 0;
    }
}

namespace {
std::string_view TrimLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return line;
}
}  // namespace

bool IsRingLine(std::string_view line)
{
    line = TrimLineEnd(line);
    return line == "RING" || line.starts_with("+CRING:");
}

bool IsNoCarrierLine(std::string_view line) { return TrimLineEnd(line) == "NO CARRIER"; }

bool CallBlink::OnRxLine(std::string_view line, TimePoint now)
{
    if (IsRingLine(line)) {
        m_ringing = true;
        // A repeated ring moves both deadlines but leaves the current blink phase as it is.
        m_nextToggle = now + kTogglePeriod;
        m_stopAt = now + kRingTimeout;
        return true;
    }
    if (IsNoCarrierLine(line)) {
        const bool was = m_ringing || m_bCallBlink;
        Stop();
        return was;
    }
    return false;
}

bool CallBlink::Advance(TimePoint now)
{
    if (!m_ringing)
        return false;
    const bool before = m_bCallBlink;
    // A late call catches up on missed toggles: 1000 ms after the ring it applies those of 480 and
    // 960 ms, and the phase ends where it began.
    while (m_nextToggle <= now && m_nextToggle < m_stopAt) {
        m_bCallBlink = !m_bCallBlink;
        m_nextToggle += kTogglePeriod;
    }
    if (m_stopAt <= now)
        Stop();
    return before != m_bCallBlink;
}

CallBlink::TimePoint CallBlink::NextDeadline() const { return m_nextToggle < m_stopAt ? m_nextToggle : m_stopAt; }

void CallBlink::Stop()
{
    m_ringing = false;
    m_bCallBlink = false;
}

TitleBarPlacement PlaceTitleBarItems(int midViewWidth, int noticeTextWidth, int noticeTextHeight)
{
    return {midViewWidth - 40, 3, midViewWidth - noticeTextWidth - 90, 5, midViewWidth - 80, noticeTextHeight + 5};
}

}  // namespace corv
