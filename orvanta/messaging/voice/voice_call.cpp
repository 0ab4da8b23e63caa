#include "orvanta/messaging/voice/voice_call.h"

#include "orvanta/core/response_parser.h"
#include "orvanta/core/send_and_wait.h"

#include <cstdio>
#include <vector>

namespace corv {
namespace {

std::string_view TrimLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return line;
}

bool IsRing(std::string_view line)
{
    line = TrimLine(line);
    return line == "RING" || line.starts_with("+CRING:");
}

bool IsNoCarrier(std::string_view line) { return TrimLine(line) == "NO CARRIER"; }

// The text between the first two double quotes, when both are there.
std::optional<std::string> Quoted(std::string_view text)
{
    const auto open = text.find('"');
    if (open == std::string_view::npos)
        return std::nullopt;
    const auto close = text.find('"', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(open + 1, close - open - 1));
}

// The complete lines of a reply (text after the last line feed is not a line yet).
std::vector<std::string_view> Lines(std::string_view reply)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t lf = reply.find('\n'); lf != std::string_view::npos; lf = reply.find('\n', start)) {
        std::string_view line = TrimLine(reply.substr(start, lf - start));
        if (!line.empty())
            lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

}  // namespace

VoiceCallState ClccStatToCallState(std::string_view stat)
{
    static constexpr std::string_view kStats[] = {"0", "1", "2", "3", "4", "5"};
    for (int i = 0; i < 6; ++i)
        if (stat == kStats[i])
            return static_cast<VoiceCallState>(i + 1);
    return CALL_IDLE;
}

DialNumberCheck CheckDialNumber(std::string_view number)
{
    if (number.empty())
        return DialNumberCheck::Empty;
    if (number.size() > kMaxDialNumber)
        return DialNumberCheck::TooLong;
    for (char c : number)
        if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+'))
            return DialNumberCheck::NotDialable;
    return DialNumberCheck::Ok;
}

std::string DialNumberProblem(DialNumberCheck check)
{
    switch (check) {
    case DialNumberCheck::TooLong:
        return "The number is too long to dial: at most " + std::to_string(kMaxDialNumber) + " characters!";
    case DialNumberCheck::NotDialable:
        return "The number can hold only the digits 0 to 9, \"*\", \"#\" and \"+\"!";
    case DialNumberCheck::Ok:
    case DialNumberCheck::Empty:
        break;
    }
    return {};
}

std::string DialCommand(std::string_view number) { return "ATD" + std::string(number) + ";"; }

std::string_view ZeroKeyText(std::uint32_t heldMs) { return heldMs > kZeroPlusHoldMs ? "+" : "0"; }

std::string EraseKeyResult(std::string_view number, std::uint32_t heldMs)
{
    if (number.empty() || heldMs > kClearHoldMs)
        return {};
    return std::string(number.substr(0, number.size() - 1));
}

CallListReading ReadCallList(std::string_view reply)
{
    CallListReading reading;
    for (std::string_view line : Lines(reply)) {
        if (!line.starts_with("+CLCC:"))
            continue;
        reading.listed = true;
        std::vector<std::string> lines;
        std::vector<std::vector<std::string>> fields;
        ParseResponse(std::string(line) + "\n", &lines, &fields);
        // +CLCC: <id>,<dir>,<stat>,...: the <stat> is field 3 after the tag.
        if (!fields.empty() && fields[0].size() >= 4)
            reading.state = ClccStatToCallState(fields[0][3]);
        reading.number = Quoted(line);
        break;
    }
    return reading;
}

CallListReading ReadTabCallList(std::string_view reply)
{
    CallListReading reading;
    for (std::string_view line : Lines(reply)) {
        if (!line.starts_with("+CLCC:"))
            continue;
        // Token 0 is the tag with the call index ("+CLCC: 1"), then direction, stat, mode, multiparty and
        // the quoted number.
        std::vector<std::string> tokens;
        SplitString(line, ",", &tokens);
        if (tokens.size() < 6 || TrimLine(tokens[3]) != "0")
            continue;
        reading.listed = true;
        reading.state = ClccStatToCallState(TrimLine(tokens[2]));
        if (auto number = Quoted(tokens[5]))
            reading.number = std::move(number);
    }
    return reading;
}

std::optional<std::string> CcinfoNumber(std::string_view line)
{
    line = TrimLine(line);
    if (!line.starts_with("+JIND:"))
        return std::nullopt;
    const auto at = line.find("ccinfo");
    if (at == std::string_view::npos || at + 7 > line.size())
        return std::nullopt;
    // A line can carry a CR LF inside when it reached the port split over two blocks; quotes on either
    // side of it belong to two lines and enclose no number.
    auto number = Quoted(line.substr(at + 7));
    if (number && number->find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    return number;
}

std::string CallTimeText(std::int64_t elapsedMs)
{
    char text[64];
    std::snprintf(text, sizeof text, "Call Time:%.2f S", static_cast<double>(elapsedMs) * 0.001);
    return text;
}

VoiceCallControl::VoiceCallControl(Page page, int family, VoiceCallActions& actions, Clock clock)
    : m_page(page), m_family(family), m_actions(actions), m_clock(std::move(clock))
{
}

std::chrono::steady_clock::time_point VoiceCallControl::Now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void VoiceCallControl::SetCallState(VoiceCallState state)
{
    if (state == m_state)
        return;
    m_state = state;
    switch (state) {
    case CALL_ACTIVE:
        m_actions.EnableMute(true);
        if (!m_bClockRunning) {
            m_bClockRunning = true;
            m_clockStart = Now();
        }
        // The call is no longer being placed: "Calling..." goes; the time shows when the call ends.
        m_actions.SetStatusText({});
        m_actions.ShowStatus(true);
        break;
    case CALL_INCOMING:
        // The time shown is that of the call before this one.
        m_actions.SetStatusText({});
        m_incomingCaptions = true;
        m_actions.SetCaptions("Answer", "Decline");
        m_actions.EnableMute(false);
        break;
    case CALL_IDLE:
        m_incomingCaptions = false;
        m_listedNumber.clear();
        m_actions.SetCaptions("CALL", "End");
        m_actions.UntickMute();
        m_actions.EnableMute(false);
        m_actions.EnableCall(true);
        m_actions.SetStatusText({});
        if (m_bClockRunning) {
            m_bClockRunning = false;
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - m_clockStart);
            m_actions.SetStatusText(CallTimeText(elapsed.count()));
        }
        break;
    default:  // held, dialing, alerting, waiting
        m_actions.EnableMute(false);
        break;
    }
}

void VoiceCallControl::OnRxLine(std::string_view line)
{
    if (IsRing(line)) {
        if (m_page == Page::Tab) {
            // The first RING of a call starts the poll; later ones find End reading "Decline".
            if (!m_incomingCaptions && !m_bPolling) {
                m_bPolling = true;
                m_actions.StartCallListTimer();
            }
            SetCallState(CALL_INCOMING);
            return;
        }
        SetCallState(CALL_INCOMING);
        if (m_family == 0)
            m_actions.QueueCallList();
        return;
    }
    if (IsNoCarrier(line)) {
        SetCallState(CALL_IDLE);
        m_actions.EnableCall(true);
        return;
    }
    if (m_page == Page::Call) {
        if (auto number = CcinfoNumber(line))
            ShowCallNumber(*number);
    }
}

void VoiceCallControl::StopPolling()
{
    if (m_bPolling) {
        m_bPolling = false;
        m_actions.KillCallListTimer();
    }
}

void VoiceCallControl::DialJobDone(const std::string&, int result)
{
    if (result != SAW_ERROR) {
        if (!m_bPolling) {
            m_bPolling = true;
            m_actions.StartCallListTimer();
        }
        return;
    }
    m_actions.EnableCall(true);
    SetCallState(CALL_IDLE);
    StopPolling();
}

void VoiceCallControl::AnswerJobDone(const std::string& reply, int result)
{
    // The module says OK to ATA once the call is connected: it is active from now, and its clock runs from
    // the answer, not from the next poll.
    DialJobDone(reply, result);
    if (result == SAW_OK)
        SetCallState(CALL_ACTIVE);
}

void VoiceCallControl::HangUpJobDone(const std::string&, int result)
{
    if (result != SAW_OK)
        return;
    m_actions.EnableCall(true);
    SetCallState(CALL_IDLE);
}

void VoiceCallControl::CallListJobDone(const std::string& reply, int)
{
    const CallListReading reading = m_page == Page::Tab ? ReadTabCallList(reply) : ReadCallList(reply);
    if (!reading.listed) {
        SetCallState(CALL_IDLE);
        StopPolling();
        return;
    }
    // A call line without its <stat> leaves the state as it was.
    if (reading.state)
        SetCallState(*reading.state);
    if (reading.number)
        ShowCallNumber(*reading.number);
}

void VoiceCallControl::ShowCallNumber(const std::string& number)
{
    if (number == m_listedNumber)
        return;
    m_listedNumber = number;
    m_actions.SetNumber(number);
}

void VoiceCallControl::OnCallListTimer() { m_actions.QueueCallList(); }

}  // namespace corv
