#include "orvanta/dataconn/ppp/ppp_dial.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <thread>

namespace corv {

namespace {

constexpr const char* kLcp = "C021";
constexpr const char* kPap = "C023";
constexpr const char* kChap = "C223";
constexpr const char* kIpcp = "8021";
constexpr const char* kIpv4 = "0021";

constexpr const char* kAte1Comment = "/* Use ATE1 to enable echo mode */";

std::string Hex2(int v)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(v >> 4) & 0x0F], kDigits[v & 0x0F]};
}

int HexValue(std::string_view pair) { return CPppFrameCodec::HexPairToByte(pair); }

std::string ToHex(std::string_view octets)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(octets.size() * 2);
    for (unsigned char b : octets) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string_view Trim(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

bool IsError(std::string_view line)
{
    return line == "ERROR" || line == "4" || line.starts_with("+CME ERROR");
}

// The answer to "+++" and "ATH": OK or NO CARRIER in either result form.
int JudgeCommandModeReply(std::string_view line)
{
    return line == "0" || line == "OK" || line == "3" || line == "NO CARRIER" ? 1 : -1;
}

// The module's hang-up after the peer ended the link: NO CARRIER in either result form.
int JudgeHangUp(std::string_view line) { return line == "3" || line == "NO CARRIER" ? 1 : -1; }

// The value of the ACCM option in an option list, all ones (RFC 1662's default) when it has none.
std::uint32_t AccmOf(const std::string& options)
{
    for (std::size_t i = 0; i + 4 <= options.size();) {
        std::size_t length = std::size_t(HexValue(std::string_view(options).substr(i + 2, 2)));
        if (length < 2 || i + 2 * length > options.size())
            break;
        if (options.compare(i, 2, "02") == 0 && length == 6) {
            std::uint32_t v = 0;
            for (int k = 0; k < 4; ++k)
                v = v << 8 | std::uint32_t(HexValue(std::string_view(options).substr(i + 4 + 2 * k, 2)));
            return v;
        }
        i += 2 * length;
    }
    return 0xFFFFFFFFu;
}

// The options of `options` whose type the reject list does not name.
std::string WithoutRejected(const std::string& options, const std::string& rejected)
{
    auto types = [](const std::string& list) {
        std::vector<std::pair<std::string, std::string>> out;
        for (std::size_t i = 0; i + 4 <= list.size();) {
            std::size_t length = std::size_t(HexValue(std::string_view(list).substr(i + 2, 2)));
            if (length < 2 || i + 2 * length > list.size())
                break;
            out.emplace_back(list.substr(i, 2), list.substr(i, 2 * length));
            i += 2 * length;
        }
        return out;
    };
    auto gone = types(rejected);
    std::string kept;
    // A plain pair, not a structured binding: clang before 16 cannot capture a binding in the lambda.
    for (const auto& option : types(options)) {
        bool rejectedType =
            std::any_of(gone.begin(), gone.end(), [&](const auto& g) { return g.first == option.first; });
        if (!rejectedType)
            kept += option.second;
    }
    return kept;
}

int NextLcpIdentifier(int id) { return id >= 0x5A ? 1 : id + 1; }
int NextIpcpIdentifier(int id) { return id >= 240 ? 160 : id + 1; }

}  // namespace

DialReply ClassifyDialReply(std::string_view text)
{
    std::string_view line = Trim(text);
    if (line == "1" || line.starts_with("CONNECT"))
        return DialReply::Connect;
    for (std::string_view refused : {"3", "4", "6", "7", "8", "NO CARRIER", "ERROR", "NO DIALTONE", "BUSY",
                                     "NO ANSWER"})
        if (line == refused)
            return DialReply::Refused;
    if (line.starts_with("+CME ERROR"))
        return DialReply::Refused;
    return DialReply::Unknown;
}

PppClient::PppClient(PppClientIo io, PppTimings timings)
    : m_io(std::move(io)),
      m_timings(timings),
      m_codec([this](const std::string& note) {
          if (m_io.note)
              m_io.note(note);
      }),
      m_onlineCodec()
{
}

void PppClient::Abort()
{
    m_abort = true;
    m_rxChanged.notify_all();
}

bool PppClient::Stopped(const std::atomic<int>* running) const
{
    return m_abort.load() || (running && running->load() == 0);
}

void PppClient::Pause(std::chrono::milliseconds pause)
{
    std::unique_lock lock(m_rxMutex);
    m_rxChanged.wait_for(lock, pause, [this] { return m_abort.load(); });
}

void PppClient::ClearReceived()
{
    std::lock_guard lock(m_rxMutex);
    m_rxQueue.clear();
    m_text.clear();
}

void PppClient::SendCommand(const std::string& text, bool withCrLf)
{
    if (m_io.sendCommand)
        m_io.sendCommand(text, withCrLf);
    m_lastSend = Clock::now();
}

void PppClient::SendFrame(const std::string& protocol, const std::string& code, const std::string& id,
                          const std::string& data, bool withLinkAccm, const std::string& shownData)
{
    CPppFrameCodec codec;
    const std::string frame = codec.BuildPppFrame(protocol, code, id, data);
    if (frame.empty())
        return;
    const int known = withLinkAccm ? m_state.bAccmKnown : 0;
    const std::string escaped = CPppFrameCodec::EscapeFrameHex(frame, known, m_state.accmMap);
    std::string shown = escaped;
    if (!shownData.empty())
        shown = CPppFrameCodec::EscapeFrameHex(codec.BuildPppFrame(protocol, code, id, shownData), known,
                                               m_state.accmMap);
    if (m_io.sent)
        m_io.sent(CPppFrameCodec::SpaceHexPairs(shown) + "\r\n");
    const std::vector<std::uint8_t> octets = CPppFrameCodec::FrameOctets(escaped);
    std::lock_guard lock(m_sendMutex);
    if (m_io.sendBytes)
        m_io.sendBytes(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
    m_lastSend = Clock::now();
}

void PppClient::SendOwnLcpRequest()
{
    SendFrame(kLcp, "01", Hex2(m_lcpIdentifier), m_ownLcpOptions, false);
}

void PppClient::SendProtocolReject(const Frame& frame)
{
    // The rejected packet goes back behind its protocol, cut to what the peer's MRU takes.
    std::string data = frame.protocol + frame.information;
    const std::size_t room = 2 * std::size_t(std::max(m_state.nMru - 4, 0));
    if (data.size() > room)
        data.resize(room);
    m_rejectIdentifier = m_rejectIdentifier >= 0xFF ? 0x40 : m_rejectIdentifier + 1;
    SendFrame(kLcp, "08", Hex2(m_rejectIdentifier), data, true);
}

bool PppClient::TakeBytes(Clock::time_point until, const std::atomic<int>* running)
{
    std::string bytes;
    {
        std::unique_lock lock(m_rxMutex);
        while (m_rxQueue.empty()) {
            if (Stopped(running))
                return false;
            const auto now = Clock::now();
            if (now >= until)
                return false;
            // The busy flag has no notification of its own: look at it every few milliseconds.
            m_rxChanged.wait_until(lock, std::min(until, now + std::chrono::milliseconds(20)));
        }
        bytes.swap(m_rxQueue);
    }
    m_text += bytes;
    m_collected += ToHex(bytes);
    m_lastActivity = Clock::now();
    return true;
}

int PppClient::WaitForLine(const std::function<int(std::string_view line)>& judge, std::chrono::milliseconds limit,
                           const std::atomic<int>* running)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        std::size_t end;
        while ((end = m_text.find_first_of("\r\n")) != std::string::npos) {
            std::string_view raw = std::string_view(m_text).substr(0, end);
            // A result that follows the last frame of the link on the same line is read behind its flag.
            if (std::size_t flag = raw.rfind('\x7E'); flag != std::string_view::npos)
                raw.remove_prefix(flag + 1);
            const std::string line(Trim(raw));
            m_text.erase(0, end + 1);
            if (line.empty())
                continue;
            const int verdict = judge(line);
            if (verdict >= 0)
                return verdict;
        }
        m_collected.clear();
        if (!TakeBytes(deadline, running))
            return Stopped(running) ? -2 : -1;
    }
}

PppClient::Wait PppClient::NextFrame(Frame& frame, Clock::time_point start, std::chrono::milliseconds total,
                                     std::chrono::milliseconds quiet, const std::atomic<int>* running,
                                     bool logPasses)
{
    return NextFrameUntil(
        frame,
        [&] { return std::min(start + total, std::max(m_lastActivity, start) + quiet); }, running, logPasses);
}

PppClient::Wait PppClient::NextFrameUntil(Frame& frame, const std::function<Clock::time_point()>& deadline,
                                          const std::atomic<int>* running, bool logPasses)
{
    if (m_hasKept) {
        m_hasKept = false;
        frame = m_kept;
        return Wait::Frame;
    }
    for (;;) {
        while (auto cut = CPppFrameCodec::CutReceivedFrame(m_collected)) {
            const std::string decoded = CPppFrameCodec::DecodeReceivedFrame(*cut, m_receiveAccm);
            // A damaged frame is dropped alone; what follows it is still read.
            if (!m_codec.CheckFrameLength(decoded) || !m_codec.CheckFrameFcs(decoded))
                continue;
            CPppFrameCodec::SplitPppFrame(decoded, frame.protocol, frame.code, frame.id, frame.data);
            frame.information = decoded.substr(10, decoded.size() - 16);
            return Wait::Frame;
        }
        m_text.clear();
        if (Stopped(running))
            return Wait::Stopped;
        if (!TakeBytes(deadline(), running))
            return Stopped(running) ? Wait::Stopped : Wait::Timeout;
        if (logPasses)
            LogPass(__LINE__);
    }
}

void PppClient::LogPass(int line)
{
    if (m_io.logLine)
        m_io.logLine(FormatPppLogLine(line, m_collected));
}

bool PppClient::AnswerOpenLink(const Frame& frame, bool& terminated)
{
    if (frame.protocol == kLcp) {
        const int code = HexValue(frame.code);
        switch (code) {
        case 0x01: case 0x02: case 0x03: case 0x04:
            return false;
        case 0x05:
            SendFrame(kLcp, "06", frame.id, frame.data, true);
            terminated = true;
            return true;
        case 0x09: {
            // No magic number was negotiated for the client, so its own is 0 (RFC 1661).
            SendFrame(kLcp, "0A", frame.id, CPppFrameCodec::EchoReplyData({}, frame.data), true);
            return true;
        }
        case 0x06: case 0x07: case 0x08: case 0x0A: case 0x0B:
            return true;
        default: {
            std::string data = frame.information;
            const std::size_t room = 2 * std::size_t(std::max(m_state.nMru - 4, 0));
            if (data.size() > room)
                data.resize(room);
            m_rejectIdentifier = m_rejectIdentifier >= 0xFF ? 0x40 : m_rejectIdentifier + 1;
            SendFrame(kLcp, "07", Hex2(m_rejectIdentifier), data, true);
            return true;
        }
        }
    }
    if (frame.protocol == kPap || frame.protocol == kChap || frame.protocol == kIpcp || frame.protocol == kIpv4)
        return false;
    // IPv6 control, compression and the like: the client speaks none of them.
    SendProtocolReject(frame);
    return true;
}

std::string PppClient::OwnIpcpOptions() const
{
    std::string options;
    auto add = [&](const char* type, int flag, const std::array<std::uint8_t, 4>& address) {
        if (!flag)
            return;
        options += type;
        options += "06";
        for (std::uint8_t v : address)
            options += Hex2(v);
    };
    add("03", m_state.ipcp.bOwnIp, m_state.ipcp.ownIp);
    add("81", m_state.ipcp.bOwnDns1, m_state.ipcp.ownDns1);
    add("83", m_state.ipcp.bOwnDns2, m_state.ipcp.ownDns2);
    return options;
}

void PppClient::BackToCommandMode()
{
    // The escape needs a guard time of silence from our side before and after "+++", or the module takes
    // the pluses for data and stays online.
    if (m_io.note)
        m_io.note("/* Switch to command mode */");
    const auto quietSince = m_lastSend + m_timings.guard;
    if (Clock::now() < quietSince)
        Pause(std::chrono::duration_cast<std::chrono::milliseconds>(quietSince - Clock::now()));
    ClearReceived();
    SendCommand("+++", false);
    WaitForLine(JudgeCommandModeReply, m_timings.commandMode + m_timings.guard, nullptr);
    const auto afterEscape = m_lastSend + m_timings.guard;
    if (Clock::now() < afterEscape)
        Pause(std::chrono::duration_cast<std::chrono::milliseconds>(afterEscape - Clock::now()));
    if (m_io.note)
        m_io.note("/* Force to interrupt the PPP dial */");
    ClearReceived();
    SendCommand("ATH", true);
    WaitForLine(JudgeCommandModeReply, m_timings.commandMode, nullptr);
}

bool PppClient::AwaitPeerTerminate(const std::atomic<int>* running)
{
    // A peer that refused the authentication ends the link; its Terminate-Request is acknowledged so that
    // it closes at once instead of repeating the request until its counter runs out.
    Frame f;
    const auto start = Clock::now();
    for (;;) {
        if (NextFrame(f, start, m_timings.stepQuiet, m_timings.stepQuiet, running) != Wait::Frame)
            return false;
        bool terminated = false;
        if (AnswerOpenLink(f, terminated) && terminated)
            return true;
    }
}

void PppClient::RestoreModuleSettings(const char* atv1Comment)
{
    if (m_io.note)
        m_io.note(kAte1Comment);
    SendCommand("ATE1", true);
    Pause(m_timings.restorePause);
    if (m_io.note)
        m_io.note(atv1Comment);
    SendCommand("ATV1", true);
    Pause(m_timings.restorePause);
}

PppDialOutcome PppClient::Dial(const PppDialInputs& inputs, const std::atomic<int>* running)
{
    {
        std::lock_guard lock(m_rxMutex);
        m_rxQueue.clear();
        m_workerRunning = true;
        m_online = false;
    }
    m_abort = false;
    m_text.clear();
    m_collected.clear();
    m_onlineCollected.clear();
    m_hasKept = false;
    m_receiveAccm = 0xFFFFFFFFu;
    m_ownLcpOptions = "020600000000";
    m_lcpIdentifier = 1;
    m_lastActivity = Clock::now();
    auto finish = [this](PppDialOutcome outcome) {
        std::lock_guard lock(m_rxMutex);
        m_workerRunning = false;
        return outcome;
    };

    // AT set-up: echo off, numeric results, the PDP context.
    struct Step {
        const char* comment;
        std::string command;
        const char* token;
    };
    const Step steps[] = {
        {"/* Use ATE0 to disable echo mode */", "ATE0", "OK"},
        {"/* Use ATV0 to set the response format */", "ATV0", "0"},
        {"/* Use AT+CGDCONT=1,\"IP\",\"xxx\" to define a PDP context where CID=1, PDP type= IP, APN=xxx (xxx is the "
         "APN for the network provider China-Mobile and it should be replaced with the APN by your network "
         "provider) */",
         inputs.mainCommand, "0"},
    };
    for (int i = 0; i < 3; ++i) {
        if (m_io.note)
            m_io.note(steps[i].comment);
        ClearReceived();
        SendCommand(steps[i].command, true);
        const std::string token = steps[i].token;
        const int verdict = WaitForLine(
            [&](std::string_view line) { return line == token ? 1 : IsError(line) ? 0 : -1; }, m_timings.atStep,
            running);
        if (verdict == 1) {
            if (i == 1 && m_io.setRxHex)
                m_io.setRxHex(true);
            continue;
        }
        const bool stopped = verdict == -2;
        if (i == 2 && m_io.setRxHex)
            m_io.setRxHex(false);
        if (m_io.note)
            m_io.note(!stopped && i == 1 ? "/* Use ATE1 to enable echomode */" : kAte1Comment);
        SendCommand("ATE1", true);
        Pause(std::chrono::milliseconds(100));
        if (m_io.note)
            m_io.note("/* Use ATV1 to set the response format */");
        SendCommand("ATV1", true);
        return finish(stopped ? PppDialOutcome::Stopped : PppDialOutcome::SetupFailed);
    }

    enum class Phase { LcpWait, LcpAnswer, LcpOwn, Auth, Pap, Chap, IpcpWait, IpcpAnswer, IpcpOwn, Final, Open, Failed };
    Phase phase = Phase::LcpWait;
    bool stopped = false;
    bool timedOut = false;
    bool dataMode = true;
    // The peer ended the link with a Terminate-Request; the module hangs up after it.
    bool peerEnded = false;
    // The peer refused the name or password; it ends the link next.
    bool authRefused = false;

    // The dial: only CONNECT starts the negotiation; what follows it on the line is already PPP.
    if (m_io.note)
        m_io.note("/* Use ATD*99# to dial up with defined PDP context */");
    ClearReceived();
    SendCommand("ATD*99#", true);
    const int dialed = WaitForLine(
        [](std::string_view line) {
            switch (ClassifyDialReply(line)) {
            case DialReply::Connect: return 1;
            case DialReply::Refused: return 0;
            default: return -1;
            }
        },
        m_timings.atStep, running);
    if (dialed != 1) {
        phase = Phase::Failed;
        stopped = dialed == -2;
        dataMode = dialed != 0;  // a refused dial left the module in command mode
    } else {
        m_collected = ToHex(m_text);
        m_text.clear();
        if (m_io.note) {
            m_io.note("/* After this row will be into the process of negotiations */");
            m_io.note("/* The sent and received data below will be hexadecimal mode except the information of the "
                      "status about port pins */");
            m_io.note("/* The period of negotiation in LCP */");
        }
    }

    bool peerAckedOwnLcp = false;
    bool answeredPeer = false;
    bool ownIpcpSent = false;
    bool peerAckedOwnIpcp = false;
    int ipcpIdentifier = 3;
    std::string keptIpcpIdentifier = "03";
    std::string keptIpcpOptions;
    Frame f;

    auto peerTerminate = [&](const Frame& frame) {
        SendFrame(kLcp, "06", frame.id, frame.data, true);
        peerEnded = true;
        phase = Phase::Failed;
    };
    // Both requests acknowledged: IPCP is open and so is the link. Echo-Requests and the like that keep coming
    // belong to the open link and are answered there; they do not hold the dial.
    auto ipcpOpened = [&] { return timedOut ? Phase::Final : Phase::Open; };
    auto waitFailed = [&](Wait w) {
        if (w == Wait::Stopped)
            stopped = true;
        else
            timedOut = true;
        phase = Phase::Failed;
    };
    auto lcpNakOrReject = [&](const Frame& frame) {
        if (frame.code == "03") {
            // Judged on a copy: the peer's suggestions for the client's request do not change how the client
            // escapes what it sends.
            PppLinkState probe = m_state;
            if (!CPppFrameCodec::ParseLcpNak(frame.data, probe))
                return;
            m_ownLcpOptions = frame.data;
            m_lcpIdentifier = NextLcpIdentifier(HexValue(frame.id));
            SendOwnLcpRequest();
        } else {
            // What the peer rejected is left out of the next request.
            m_ownLcpOptions = WithoutRejected(m_ownLcpOptions, frame.data);
            m_lcpIdentifier = NextLcpIdentifier(HexValue(frame.id));
            SendOwnLcpRequest();
        }
    };
    auto lcpAck = [&](const Frame& frame) {
        if (frame.id != Hex2(m_lcpIdentifier))
            return false;
        peerAckedOwnLcp = true;
        m_receiveAccm = AccmOf(m_ownLcpOptions);
        return true;
    };
    auto sendOwnIpcp = [&](const std::string& options) {
        ipcpIdentifier = NextIpcpIdentifier(ipcpIdentifier);
        keptIpcpIdentifier = Hex2(ipcpIdentifier);
        keptIpcpOptions = options;
        SendFrame(kIpcp, "01", keptIpcpIdentifier, keptIpcpOptions, true);
    };
    // Nak or Reject of the client's IPCP request; false when no option is left to ask for.
    auto ipcpNakOrReject = [&](const Frame& frame) {
        PppIpcpState probe = m_state.ipcp;
        if (frame.code == "03") {
            if (!CPppFrameCodec::ApplyIpcpNak(frame.data, probe))
                return true;
        } else {
            CPppFrameCodec::ApplyIpcpReject(frame.data, probe);
        }
        m_state.ipcp = probe;
        const std::string options = OwnIpcpOptions();
        if (options.empty())
            return false;
        sendOwnIpcp(options);
        return true;
    };

    while (phase != Phase::Open && phase != Phase::Failed) {
        switch (phase) {
        case Phase::LcpWait: {
            const auto start = Clock::now();
            // What came behind CONNECT is the first data this step takes.
            if (!m_collected.empty())
                LogPass(__LINE__);
            for (;;) {
                Wait w = NextFrame(f, start, m_timings.lcpPeerWait, m_timings.lcpPeerWait, running, true);
                if (w == Wait::Stopped) {
                    waitFailed(w);
                    break;
                }
                if (w == Wait::Timeout) {
                    phase = Phase::LcpOwn;
                    break;
                }
                if (f.protocol == kLcp && f.code == "01") {
                    Keep(f);
                    peerAckedOwnLcp = false;
                    phase = Phase::LcpAnswer;
                    break;
                }
            }
            break;
        }
        case Phase::LcpAnswer: {
            m_state.Reset();
            answeredPeer = false;
            const auto start = Clock::now();
            while (phase == Phase::LcpAnswer) {
                Wait w = NextFrame(f, start, m_timings.stepTotal, m_timings.stepQuiet, running, true);
                if (w != Wait::Frame) {
                    waitFailed(w);
                    break;
                }
                if (f.protocol != kLcp)
                    continue;
                if (f.code == "01") {
                    std::string reject, nak;
                    const int verdict =
                        CPppFrameCodec::CheckPeerLcpRequest(f.data, reject, nak, m_state, inputs.authPreference);
                    if (verdict == PPP_CONFIG_REJECT) {
                        SendFrame(kLcp, "04", f.id, reject, false);
                    } else if (verdict == PPP_CONFIG_NAK) {
                        SendFrame(kLcp, "03", f.id, nak, false);
                    } else if (verdict == PPP_CONFIG_ACK) {
                        SendFrame(kLcp, "02", f.id, f.data, false);
                        answeredPeer = true;
                        phase = peerAckedOwnLcp ? Phase::Auth : Phase::LcpOwn;
                    }
                } else if (f.code == "02") {
                    lcpAck(f);
                } else if (f.code == "03" || f.code == "04") {
                    lcpNakOrReject(f);
                } else if (f.code == "05") {
                    peerTerminate(f);
                }
            }
            break;
        }
        case Phase::LcpOwn: {
            SendOwnLcpRequest();
            const auto start = Clock::now();
            while (phase == Phase::LcpOwn) {
                Wait w = NextFrame(f, start, m_timings.stepTotal, m_timings.stepQuiet, running);
                if (w != Wait::Frame) {
                    waitFailed(w);
                    break;
                }
                if (f.protocol != kLcp)
                    continue;
                if (f.code == "01") {
                    Keep(f);
                    phase = Phase::LcpAnswer;
                } else if (f.code == "02") {
                    if (lcpAck(f))
                        phase = answeredPeer ? Phase::Auth : Phase::LcpAnswer;
                } else if (f.code == "03" || f.code == "04") {
                    lcpNakOrReject(f);
                } else if (f.code == "05") {
                    peerTerminate(f);
                }
            }
            break;
        }
        case Phase::Auth:
            if (inputs.authPreference == PPP_AUTH_NONE || !m_state.bAuthOption)
                phase = Phase::IpcpWait;
            else if (m_state.nAuthProtocol == 0)
                phase = Phase::Pap;
            else if (m_state.nAuthProtocol == 1)
                phase = Phase::Chap;
            else
                phase = Phase::IpcpWait;
            break;
        case Phase::Pap: {
            if (m_io.note)
                m_io.note("/* The period of authentication user in PAP */");
            auto data = CPppFrameCodec::BuildPapRequestData(inputs.user, inputs.password);
            auto shown = CPppFrameCodec::BuildPapRequestData(inputs.user, std::string(inputs.password.size(), '*'));
            if (!data.ok() || !shown.ok()) {
                if (m_io.note)
                    m_io.note("/* " + (data.ok() ? shown.error().text : data.error().text) + " */");
                phase = Phase::Failed;
                break;
            }
            SendFrame(kPap, "01", "02", *data, true, *shown);
            const auto start = Clock::now();
            while (phase == Phase::Pap) {
                Wait w = NextFrame(f, start, m_timings.stepTotal, m_timings.stepQuiet, running);
                if (w != Wait::Frame) {
                    waitFailed(w);
                    break;
                }
                bool terminated = false;
                if (f.protocol == kPap) {
                    // A Nak is the peer's verdict on the name and password: sending them again changes nothing.
                    if (f.code == "02") {
                        phase = Phase::IpcpWait;
                    } else if (f.code == "03") {
                        authRefused = true;
                        phase = Phase::Failed;
                    }
                } else if (f.protocol == kLcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::LcpAnswer;
                } else if (AnswerOpenLink(f, terminated) && terminated) {
                    peerEnded = true;
                    phase = Phase::Failed;
                }
            }
            break;
        }
        case Phase::Chap: {
            if (m_io.note)
                m_io.note("/* The period of authentication user in CHAP */");
            bool answered = false;
            auto start = Clock::now();
            while (phase == Phase::Chap) {
                Wait w = NextFrame(f, start, m_timings.stepTotal, m_timings.stepQuiet, running);
                if (w != Wait::Frame) {
                    waitFailed(w);
                    break;
                }
                bool terminated = false;
                if (f.protocol == kChap) {
                    if (f.code == "01") {
                        std::string valueSize, value;
                        if (!CPppFrameCodec::ParseChapChallenge(f.data, valueSize, value))
                            continue;
                        const std::string response =
                            CPppFrameCodec::ChapResponseData(f.id, value, inputs.password, inputs.user);
                        if (response.empty())
                            continue;
                        SendFrame(kChap, "02", f.id, response, true);
                        answered = true;
                        start = Clock::now();
                    } else if (f.code == "03" && answered) {
                        phase = Phase::IpcpWait;
                    } else if (f.code == "04" && answered) {
                        authRefused = true;
                        phase = Phase::Failed;
                    }
                } else if (f.protocol == kLcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::LcpAnswer;
                } else if (AnswerOpenLink(f, terminated) && terminated) {
                    peerEnded = true;
                    phase = Phase::Failed;
                }
            }
            break;
        }
        case Phase::IpcpWait: {
            if (m_io.note)
                m_io.note("/* The period of negotiation in NCP - 2*/");
            peerAckedOwnIpcp = false;
            answeredPeer = false;
            ownIpcpSent = false;
            const auto start = Clock::now();
            while (phase == Phase::IpcpWait) {
                Wait w = NextFrame(f, start, m_timings.ipcpPeerWait, m_timings.ipcpPeerWait, running);
                if (w == Wait::Stopped) {
                    waitFailed(w);
                    break;
                }
                if (w == Wait::Timeout) {
                    phase = Phase::IpcpOwn;
                    break;
                }
                bool terminated = false;
                if (f.protocol == kIpcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::IpcpAnswer;
                } else if (f.protocol == kLcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::LcpAnswer;
                } else if (AnswerOpenLink(f, terminated) && terminated) {
                    peerEnded = true;
                    phase = Phase::Failed;
                }
            }
            break;
        }
        case Phase::IpcpAnswer: {
            // Only the peer's half starts afresh: the client's own request stands.
            m_state.ipcp.bPeerIp = m_state.ipcp.bPeerDns1 = m_state.ipcp.bPeerDns2 = 0;
            m_state.ipcp.peerIp = m_state.ipcp.peerDns1 = m_state.ipcp.peerDns2 = {};
            answeredPeer = false;
            const auto start = Clock::now();
            while (phase == Phase::IpcpAnswer) {
                Wait w = NextFrame(f, start, m_timings.stepTotal, m_timings.ipcpQuiet, running);
                if (w != Wait::Frame) {
                    waitFailed(w);
                    break;
                }
                bool terminated = false;
                if (f.protocol == kIpcp && f.code == "01") {
                    std::string reject, nak, accepted;
                    const int verdict = CPppFrameCodec::CheckPeerIpcpRequest(f.data, reject, nak, accepted, m_state.ipcp);
                    if (verdict == PPP_CONFIG_REJECT) {
                        SendFrame(kIpcp, "04", f.id, reject, true);
                    } else if (verdict == PPP_CONFIG_NAK) {
                        SendFrame(kIpcp, "03", f.id, nak, true);
                    } else if (verdict == PPP_CONFIG_ACK) {
                        SendFrame(kIpcp, "02", f.id, f.data, true);
                        answeredPeer = true;
                        phase = peerAckedOwnIpcp ? ipcpOpened() : Phase::IpcpOwn;
                    }
                } else if (f.protocol == kIpcp && f.code == "02") {
                    // A repeated Ack of the request already acknowledged changes nothing.
                    if (peerAckedOwnIpcp)
                        continue;
                    Keep(f);
                    phase = Phase::IpcpOwn;
                } else if (f.protocol == kIpcp && (f.code == "03" || f.code == "04")) {
                    if (ownIpcpSent && !ipcpNakOrReject(f)) {
                        if (m_io.note)
                            m_io.note("/* The peer rejected every IPCP option */");
                        phase = Phase::Failed;
                    }
                } else if (f.protocol == kLcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::LcpAnswer;
                } else if (AnswerOpenLink(f, terminated) && terminated) {
                    peerEnded = true;
                    phase = Phase::Failed;
                }
            }
            break;
        }
        case Phase::IpcpOwn: {
            if (!ownIpcpSent) {
                m_state.ipcp.bOwnIp = inputs.dnsCount >= 0 && inputs.dnsCount <= 2;
                m_state.ipcp.bOwnDns1 = inputs.dnsCount == 1 || inputs.dnsCount == 2;
                m_state.ipcp.bOwnDns2 = inputs.dnsCount == 2;
                m_state.ipcp.ownIp = m_state.ipcp.ownDns1 = m_state.ipcp.ownDns2 = {};
                ipcpIdentifier = 2;
                sendOwnIpcp(OwnIpcpOptions());
                ownIpcpSent = true;
            }
            int resends = 0;
            const auto start = Clock::now();
            auto deadline = [&] {
                return std::min(start + m_timings.ipcpTotal,
                                std::max(m_lastSend, m_lastActivity) + m_timings.ipcpResend);
            };
            while (phase == Phase::IpcpOwn) {
                Wait w = NextFrameUntil(f, deadline, running, false);
                if (w == Wait::Stopped) {
                    waitFailed(w);
                    break;
                }
                if (w == Wait::Timeout) {
                    if (Clock::now() >= start + m_timings.ipcpTotal || resends >= kMaxResends) {
                        timedOut = true;
                        phase = Phase::Final;
                        break;
                    }
                    SendFrame(kIpcp, "01", keptIpcpIdentifier, keptIpcpOptions, true);
                    ++resends;
                    continue;
                }
                bool terminated = false;
                if (f.protocol == kIpcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::IpcpAnswer;
                } else if (f.protocol == kIpcp && f.code == "02") {
                    if (f.id != keptIpcpIdentifier)
                        continue;
                    CPppFrameCodec::ApplyIpcpAck(f.data, m_state.ipcp);
                    if (m_io.showAddresses)
                        m_io.showAddresses(m_state.ipcp);
                    peerAckedOwnIpcp = true;
                    phase = answeredPeer ? ipcpOpened() : Phase::IpcpAnswer;
                } else if (f.protocol == kIpcp && (f.code == "03" || f.code == "04")) {
                    resends = 0;
                    if (!ipcpNakOrReject(f)) {
                        if (m_io.note)
                            m_io.note("/* The peer rejected every IPCP option */");
                        timedOut = true;
                        phase = Phase::Final;
                    }
                } else if (f.protocol == kLcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::LcpAnswer;
                } else if (AnswerOpenLink(f, terminated) && terminated) {
                    peerEnded = true;
                    phase = Phase::Failed;
                }
            }
            break;
        }
        case Phase::Final: {
            const auto start = Clock::now();
            while (phase == Phase::Final) {
                Wait w = NextFrame(f, start, m_timings.stepTotal, m_timings.finalQuiet, running);
                if (w == Wait::Stopped) {
                    waitFailed(w);
                    break;
                }
                if (w == Wait::Timeout) {
                    phase = timedOut ? Phase::Failed : Phase::Open;
                    break;
                }
                bool terminated = false;
                if (f.protocol == kIpcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::IpcpAnswer;
                } else if (f.protocol == kLcp && f.code == "01") {
                    Keep(f);
                    phase = Phase::LcpAnswer;
                } else if (AnswerOpenLink(f, terminated) && terminated) {
                    peerEnded = true;
                    phase = Phase::Failed;
                }
            }
            break;
        }
        case Phase::Open:
        case Phase::Failed:
            break;
        }
    }

    if (phase == Phase::Open) {
        std::lock_guard lock(m_rxMutex);
        // What arrived behind the last negotiation frame belongs to the open link.
        m_onlineCollected = m_collected + ToHex(m_rxQueue);
        m_rxQueue.clear();
        m_ipIdentification = 1;
        m_online = true;
        m_workerRunning = false;
        // The peer may have sent an Echo-Request or a datagram right behind its last negotiation frame: it is
        // answered now, not when the next block happens to arrive.
        CutOnlineFrames();
        return PppDialOutcome::Online;
    }

    if (authRefused && !stopped)
        peerEnded = AwaitPeerTerminate(running);
    if (m_io.setRxHex)
        m_io.setRxHex(false);
    // The module is in data mode until it says NO CARRIER: nothing but the escape may go out before.
    if (peerEnded)
        dataMode = WaitForLine(JudgeHangUp, m_timings.commandMode, nullptr) != 1;
    if (dataMode)
        BackToCommandMode();
    RestoreModuleSettings("/* Use ATV1 to set the response format  */");
    m_online = false;
    return finish(stopped ? PppDialOutcome::Stopped : PppDialOutcome::Failed);
}

PppTerminateOutcome PppClient::Terminate(const std::atomic<int>* running)
{
    {
        std::lock_guard lock(m_rxMutex);
        m_workerRunning = true;
        m_collected = m_onlineCollected;
        m_onlineCollected.clear();
        m_rxQueue.clear();
    }
    m_abort = false;
    m_text.clear();
    m_hasKept = false;
    if (m_io.setRxHex)
        m_io.setRxHex(true);
    if (m_io.note)
        m_io.note("/* Send the request of terminate */");
    SendFrame(kLcp, "05", "05", "", true);

    bool acked = false;
    Frame f;
    const auto start = Clock::now();
    while (!acked) {
        Wait w = NextFrame(f, start, m_timings.stepTotal, m_timings.terminateQuiet, running);
        if (w != Wait::Frame)
            break;
        if (f.protocol != kLcp)
            continue;
        if (f.code == "06") {
            acked = true;
        } else if (f.code == "05") {
            // Both sides closing at once: the peer's request is acknowledged and ends the link as well.
            SendFrame(kLcp, "06", f.id, f.data, true);
            acked = true;
        }
    }

    bool leftByItself = false;
    if (acked) {
        // A module that hangs up by itself after the link ended says so within the wait, often in the very
        // block that brought the Terminate-Ack: what came behind the frame is kept.
        leftByItself = WaitForLine(JudgeCommandModeReply, m_timings.commandMode, nullptr) == 1;
    }
    if (m_io.setRxHex)
        m_io.setRxHex(false);
    // Without an answer the module is still in data mode all the same: it is brought back to command mode.
    if (!leftByItself)
        BackToCommandMode();
    RestoreModuleSettings("/* Use ATV1 to set the response format */");

    std::lock_guard lock(m_rxMutex);
    m_online = false;
    m_workerRunning = false;
    return acked ? PppTerminateOutcome::Closed : PppTerminateOutcome::NoAnswer;
}

void PppClient::OnReceived(std::string_view octets)
{
    std::lock_guard lock(m_rxMutex);
    if (m_workerRunning) {
        m_rxQueue.append(octets);
        m_rxChanged.notify_all();
        return;
    }
    if (!m_online)
        return;
    m_onlineCollected += ToHex(octets);
    CutOnlineFrames();
}

void PppClient::CutOnlineFrames()
{
    while (m_online) {
        auto cut = CPppFrameCodec::CutReceivedFrame(m_onlineCollected);
        if (!cut)
            break;
        OnlineFrame(CPppFrameCodec::DecodeReceivedFrame(*cut, m_receiveAccm));
    }
}

void PppClient::OnlineFrame(const std::string& decoded)
{
    // Every frame must carry its good check sequence; a damaged one is dropped alone.
    if (!m_onlineCodec.CheckFrameFcs(decoded) || decoded.size() < 16)
        return;
    const std::string protocol = decoded.substr(6, 4);
    if (protocol == kIpv4) {
        const std::vector<std::uint8_t> packet = CPppFrameCodec::FrameOctets(decoded.substr(10, decoded.size() - 16));
        if (auto datagram = ParseUdpDatagram(packet); datagram && m_io.udpReceived)
            m_io.udpReceived(*datagram);
        return;
    }
    Frame f;
    if (!m_onlineCodec.CheckFrameLength(decoded)) {
        if (protocol == kLcp || protocol == kIpcp)
            return;
        f.protocol = protocol;
        f.information = decoded.substr(10, decoded.size() - 16);
        SendProtocolReject(f);
        return;
    }
    CPppFrameCodec::SplitPppFrame(decoded, f.protocol, f.code, f.id, f.data);
    f.information = decoded.substr(10, decoded.size() - 16);
    if (f.protocol == kLcp && (f.code == "01" || f.code == "05")) {
        // The peer ends the link, or starts it afresh (which ends this one): acknowledged, the link is down.
        if (f.code == "05")
            SendFrame(kLcp, "06", f.id, f.data, true);
        m_online = false;
        if (m_io.peerTerminated)
            m_io.peerTerminated();
        return;
    }
    bool terminated = false;
    AnswerOpenLink(f, terminated);
}

std::size_t PppClient::MaxUdpPayload() const
{
    const int room = m_state.nMru - int(kIpv4HeaderOctets + kUdpHeaderOctets);
    return std::min<std::size_t>(kUdpMaxPayload, room > 0 ? std::size_t(room) : 0);
}

bool PppClient::SendUdp(const UdpDatagram& datagram)
{
    if (!m_online || datagram.payload.size() > MaxUdpPayload())
        return false;
    // A new identification for every datagram (RFC 791), so a receiver never mixes up two of them.
    const std::vector<std::uint8_t> packet = BuildUdpDatagram(datagram, m_ipIdentification++);
    std::vector<std::uint8_t> frame = {0xFF, 0x03, 0x00, 0x21};
    frame.insert(frame.end(), packet.begin(), packet.end());
    const std::uint16_t fcs = CPppFrameCodec::Fcs16(frame.data(), int(frame.size()));
    frame.push_back(std::uint8_t(fcs & 0xFF));
    frame.push_back(std::uint8_t(fcs >> 8));
    const std::vector<std::uint8_t> octets = CPppFrameCodec::EscapeFrameOctets(frame, m_state.bAccmKnown, m_state.accmMap);
    const std::string_view wire(reinterpret_cast<const char*>(octets.data()), octets.size());
    if (m_io.sent)
        m_io.sent(CPppFrameCodec::SpaceHexPairs(ToHex(wire)) + "\r\n");
    std::lock_guard lock(m_sendMutex);
    if (m_io.sendBytes)
        m_io.sendBytes(wire);
    return true;
}

bool CPppLogFile::Append(const std::string& line) const
{
    std::ofstream out(m_path, std::ios::out | std::ios::app | std::ios::binary);
    if (!out)
        return false;
    out << line;
    return bool(out);
}

std::string FormatPppLogLine(int sourceLine, const std::string& hex)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s,%d,%4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d ", "TestitemDlg_pppdial", sourceLine,
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp + hex + "\r\n";
}

}  // namespace corv
