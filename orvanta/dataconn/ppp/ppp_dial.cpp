#include "orvanta/dataconn/ppp/ppp_dial.h"

#include "platform/append_whole.h"
#include "platform/bounded_file.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include <unistd.h>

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
          Note(note);
      }),
      m_onlineCodec()
{
}

void PppClient::Note(const std::string& text) const
{
    if (m_io.note && !m_portGone.load())
        m_io.note(text);
}

void PppClient::Abort()
{
    m_abort = true;
    m_rxChanged.notify_all();
}

void PppClient::PortGone()
{
    m_portGone = true;
    Abort();
}

void PppClient::LinkLost()
{
    std::lock_guard lock(m_rxMutex);
    m_online = false;
    m_onlineCollected.clear();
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
    if (m_portGone.load())
        return;
    if (m_io.sendCommand)
        m_io.sendCommand(text, withCrLf);
    m_lastSend = Clock::now();
}

void PppClient::SendFrame(const std::string& protocol, const std::string& code, const std::string& id,
                          const std::string& data, bool withLinkAccm, const std::string& shownData)
{
    if (m_portGone.load())
        return;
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
    Note("/* Switch to command mode */");
    const auto quietSince = m_lastSend + m_timings.guard;
    if (Clock::now() < quietSince)
        Pause(std::chrono::duration_cast<std::chrono::milliseconds>(quietSince - Clock::now()));
    ClearReceived();
    SendCommand("+++", false);
    WaitForLine(JudgeCommandModeReply, m_timings.commandMode + m_timings.guard, nullptr);
    const auto afterEscape = m_lastSend + m_timings.guard;
    if (Clock::now() < afterEscape)
        Pause(std::chrono::duration_cast<std::chrono::milliseconds>(afterEscape - Clock::now()));
    Note("/* Force to interrupt the PPP dial */");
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
    Note(kAte1Comment);
    SendCommand("ATE1", true);
    Pause(m_timings.restorePause);
    Note(atv1Comment);
    SendCommand("ATV1", true);
    Pause(m_timings.restorePause);
}

namespace {

// The AT set-up in front of the dial: echo off, numeric results, the PDP context.
struct SetupStep {
    const char* note;
    const char* command;  // nullptr: the page's main command
    const char* token;    // the result line that passes the step
    bool rxHexAfter;      // received data is shown as hex from the next step on
    bool rxHexOffOnFailure;
    const char* ate1NoteOnFailure;  // the comment before "ATE1" when the module refused or never answered
};

constexpr SetupStep kSetupSteps[] = {
    {"/* Use ATE0 to disable echo mode */", "ATE0", "OK", false, false, kAte1Comment},
    {"/* Use ATV0 to set the response format */", "ATV0", "0", true, false, "/* Use ATE1 to enable echomode */"},
    {"/* Use AT+CGDCONT=1,\"IP\",\"xxx\" to define a PDP context where CID=1, PDP type= IP, APN=xxx (xxx is the "
     "APN for the network provider China-Mobile and it should be replaced with the APN by your network "
     "provider) */",
     nullptr, "0", false, true, kAte1Comment},
};

// The steps of the negotiation; Open and Failed end it.
enum class Phase { LcpWait, LcpAnswer, LcpOwn, Auth, Pap, Chap, IpcpWait, IpcpAnswer, IpcpOwn, Final, Open, Failed };

}  // namespace

// One dial's negotiation: a table of steps, each one wait for frames with its own times, and the rules that
// say what a frame does in it. One runner goes through them.
struct PppClient::DialRun {
    // What a step does when it starts, or when its wait ran out: the step to go on with (its own: it waits).
    using OnEvent = Phase (*)(DialRun&);
    // What a frame that a rule names does: the step to go on with (its own: the step waits on).
    using OnFrame = Phase (*)(DialRun&, const Frame&);
    struct FrameRule {
        const char* protocol;
        const char* code;
        OnFrame act;
    };
    struct Step {
        Phase phase;
        const char* note = nullptr;  // shown each time the step starts
        OnEvent start = nullptr;
        // The wait ends `total` after the step started or `quiet` after the last activity, whichever comes
        // first. With quietFromSend the quiet time counts from the later of the last sending and the last
        // activity, so that each resend of the own request starts it again.
        std::chrono::milliseconds PppTimings::*total = nullptr;
        std::chrono::milliseconds PppTimings::*quiet = nullptr;
        bool quietFromSend = false;
        bool logPasses = false;       // each pass that took data writes a line to the negotiation log
        OnEvent onTimeout = nullptr;  // none: the dial fails for lack of an answer
        // Frames that no rule names get the open link's answers (Echo-Reply, rejects, Terminate-Ack); without,
        // they are dropped.
        bool openLinkAnswers = false;
        std::vector<FrameRule> rules = {};
    };

    DialRun(PppClient& client, const PppDialInputs& inputs, const std::atomic<int>* running)
        : c(client), in(inputs), running(running)
    {
    }

    PppClient& c;
    const PppDialInputs& in;
    const std::atomic<int>* running;
    Phase phase = Phase::LcpWait;
    Clock::time_point stepStart;

    bool stopped = false;
    bool timedOut = false;
    bool dataMode = true;
    // The peer ended the link with a Terminate-Request; the module hangs up after it.
    bool peerEnded = false;
    // The peer refused the name or password; it ends the link next.
    bool authRefused = false;
    bool peerAckedOwnLcp = false;
    bool answeredPeer = false;
    bool chapAnswered = false;
    bool ownIpcpSent = false;
    bool peerAckedOwnIpcp = false;
    int ipcpIdentifier = 3;
    std::string keptIpcpIdentifier = "03";
    std::string keptIpcpOptions;
    int resends = 0;

    // The negotiation, a step a row.
    static const std::vector<Step>& Steps()
    {
        using T = PppTimings;
        static const std::vector<Step> steps = {
            // LCP: the peer's request is waited for first and answered, then the own request goes out.
            {.phase = Phase::LcpWait,
             .start = [](DialRun& r) {
                 // What came behind CONNECT is the first data this step takes.
                 if (!r.c.m_collected.empty())
                     r.c.LogPass(__LINE__);
                 return r.phase;
             },
             .total = &T::lcpPeerWait, .quiet = &T::lcpPeerWait, .logPasses = true, .onTimeout = Then<Phase::LcpOwn>,
             .rules = {{kLcp, "01", [](DialRun& r, const Frame& f) {
                           r.peerAckedOwnLcp = false;
                           return KeepFor<Phase::LcpAnswer>(r, f);
                       }}}},
            {.phase = Phase::LcpAnswer,
             .start = [](DialRun& r) {
                 r.c.m_state.Reset();
                 r.answeredPeer = false;
                 return r.phase;
             },
             .total = &T::stepTotal, .quiet = &T::stepQuiet, .logPasses = true,
             .rules = {{kLcp, "01", AnswerLcpRequest},
                       {kLcp, "02", [](DialRun& r, const Frame& f) { return r.TakeLcpAck(f), r.phase; }},
                       {kLcp, "03", LcpNakOrReject}, {kLcp, "04", LcpNakOrReject}, {kLcp, "05", PeerTerminate}}},
            {.phase = Phase::LcpOwn,
             .start = [](DialRun& r) { return r.c.SendOwnLcpRequest(), r.phase; },
             .total = &T::stepTotal, .quiet = &T::stepQuiet,
             .rules = {{kLcp, "01", KeepFor<Phase::LcpAnswer>},
                       {kLcp, "02", [](DialRun& r, const Frame& f) {
                            if (!r.TakeLcpAck(f))
                                return r.phase;
                            return r.answeredPeer ? Phase::Auth : Phase::LcpAnswer;
                        }},
                       {kLcp, "03", LcpNakOrReject}, {kLcp, "04", LcpNakOrReject}, {kLcp, "05", PeerTerminate}}},
            {.phase = Phase::Auth, .start = ChooseAuthentication},
            // Authentication. A refusal is the peer's verdict on the name and password: sending them again
            // changes nothing.
            {.phase = Phase::Pap, .note = "/* The period of authentication user in PAP */", .start = SendPapRequest,
             .total = &T::stepTotal, .quiet = &T::stepQuiet, .openLinkAnswers = true,
             .rules = {{kPap, "02", To<Phase::IpcpWait>},
                       {kPap, "03", [](DialRun& r, const Frame&) { return r.authRefused = true, Phase::Failed; }},
                       {kLcp, "01", KeepFor<Phase::LcpAnswer>}}},
            {.phase = Phase::Chap, .note = "/* The period of authentication user in CHAP */",
             .start = [](DialRun& r) {
                 if (r.c.m_io.trace)
                     r.c.m_io.trace("[PPP]goto chap");
                 return r.chapAnswered = false, r.phase;
             },
             .total = &T::stepTotal, .quiet = &T::stepQuiet, .openLinkAnswers = true,
             .rules = {{kChap, "01", AnswerChapChallenge},
                       {kChap, "03",
                        [](DialRun& r, const Frame&) { return r.chapAnswered ? Phase::IpcpWait : r.phase; }},
                       {kChap, "04", [](DialRun& r, const Frame&) {
                            if (!r.chapAnswered)
                                return r.phase;
                            r.authRefused = true;
                            return Phase::Failed;
                        }},
                       {kLcp, "01", KeepFor<Phase::LcpAnswer>}}},
            // IPCP: as LCP, the peer's request first; the own request is resent while nothing comes.
            {.phase = Phase::IpcpWait, .note = "/* The period of negotiation in NCP - 2*/",
             .start = [](DialRun& r) {
                 r.peerAckedOwnIpcp = r.answeredPeer = r.ownIpcpSent = false;
                 return r.phase;
             },
             .total = &T::ipcpPeerWait, .quiet = &T::ipcpPeerWait, .onTimeout = Then<Phase::IpcpOwn>,
             .openLinkAnswers = true,
             .rules = {{kIpcp, "01", KeepFor<Phase::IpcpAnswer>}, {kLcp, "01", KeepFor<Phase::LcpAnswer>}}},
            {.phase = Phase::IpcpAnswer,
             .start = [](DialRun& r) {
                 // Only the peer's half starts afresh: the client's own request stands.
                 PppIpcpState& ipcp = r.c.m_state.ipcp;
                 ipcp.bPeerIp = ipcp.bPeerDns1 = ipcp.bPeerDns2 = 0;
                 ipcp.peerIp = ipcp.peerDns1 = ipcp.peerDns2 = {};
                 r.answeredPeer = false;
                 return r.phase;
             },
             .total = &T::stepTotal, .quiet = &T::ipcpQuiet, .openLinkAnswers = true,
             .rules = {{kIpcp, "01", AnswerIpcpRequest},
                       {kIpcp, "02", [](DialRun& r, const Frame& f) {
                            // A repeated Ack of the request already acknowledged changes nothing.
                            return r.peerAckedOwnIpcp ? r.phase : KeepFor<Phase::IpcpOwn>(r, f);
                        }},
                       {kIpcp, "03", IpcpNakOrRejectInAnswer}, {kIpcp, "04", IpcpNakOrRejectInAnswer},
                       {kLcp, "01", KeepFor<Phase::LcpAnswer>}}},
            {.phase = Phase::IpcpOwn, .start = SendOwnIpcpOnce, .total = &T::ipcpTotal, .quiet = &T::ipcpResend,
             .quietFromSend = true, .onTimeout = ResendOwnIpcp, .openLinkAnswers = true,
             .rules = {{kIpcp, "01", KeepFor<Phase::IpcpAnswer>}, {kIpcp, "02", IpcpAckOfOwn},
                       {kIpcp, "03", IpcpNakOrRejectOfOwn}, {kIpcp, "04", IpcpNakOrRejectOfOwn},
                       {kLcp, "01", KeepFor<Phase::LcpAnswer>}}},
            // The peer may still renew either request before the link counts as open.
            {.phase = Phase::Final, .total = &T::stepTotal, .quiet = &T::finalQuiet,
             .onTimeout = [](DialRun& r) { return r.timedOut ? Phase::Failed : Phase::Open; },
             .openLinkAnswers = true,
             .rules = {{kIpcp, "01", KeepFor<Phase::IpcpAnswer>}, {kLcp, "01", KeepFor<Phase::LcpAnswer>}}},
        };
        return steps;
    }

    // Goes through the steps from `first` until the link is open or the dial failed.
    Phase Run(Phase first)
    {
        phase = first;
        while (phase != Phase::Open && phase != Phase::Failed) {
            const auto& steps = Steps();
            const auto step = std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.phase == phase; });
            if (step->note)
                c.Note(step->note);
            if (step->start && (phase = step->start(*this)) != step->phase)
                continue;
            stepStart = Clock::now();
            phase = WaitIn(*step);
        }
        return phase;
    }

private:
    Phase WaitIn(const Step& step)
    {
        const auto deadline = [&] {
            const auto quietFrom =
                step.quietFromSend ? std::max(c.m_lastSend, c.m_lastActivity) : std::max(c.m_lastActivity, stepStart);
            return std::min(stepStart + c.m_timings.*step.total, quietFrom + c.m_timings.*step.quiet);
        };
        Frame f;
        while (phase == step.phase) {
            const Wait w = c.NextFrameUntil(f, deadline, running, step.logPasses);
            if (w == Wait::Stopped) {
                stopped = true;
                return Phase::Failed;
            }
            if (w == Wait::Frame) {
                phase = OnFrameIn(step, f);
            } else if (step.onTimeout) {
                phase = step.onTimeout(*this);
            } else {
                timedOut = true;
                return Phase::Failed;
            }
        }
        return phase;
    }

    Phase OnFrameIn(const Step& step, const Frame& f)
    {
        if (step.phase == Phase::LcpOwn && f.protocol == kLcp)
            TraceOwnLcpStep(f);
        for (const FrameRule& rule : step.rules)
            if (f.protocol == rule.protocol && f.code == rule.code)
                return rule.act(*this, f);
        bool terminated = false;
        if (step.openLinkAnswers && c.AnswerOpenLink(f, terminated) && terminated) {
            peerEnded = true;
            return Phase::Failed;
        }
        return phase;
    }

    // The LCP frames of the own-request step, with the frame and what the receive buffer holds behind it.
    void TraceOwnLcpStep(const Frame& f) const
    {
        if (!c.m_io.trace)
            return;
        const std::string frame = f.protocol + f.code + f.id + f.data;
        static const std::pair<const char*, const char*> kCodes[] = {
            {"01", "[PPP][LCP]config-request, "}, {"02", "[PPP][LCP]config-ack, "}, {"03", "[PPP][LCP]config-Nak, "},
            {"04", "[PPP][LCP]config-reject, "},  {"05", "[PPP][LCP]Terminate-request,"},
        };
        for (const auto& [code, text] : kCodes) {
            if (f.code != code)
                continue;
            c.m_io.trace(text + frame + c.m_collected);
            if (f.code == "02")
                c.m_io.trace("Remain Data = " + c.m_collected);
            return;
        }
        // Terminate-Ack, Echo-Request and Echo-Reply are only traced.
        if (f.code == "06" || f.code == "09" || f.code == "0A")
            c.m_io.trace("[PPP][LCP]" + frame);
    }

    template <Phase next>
    static Phase Then(DialRun&)
    {
        return next;
    }
    template <Phase next>
    static Phase To(DialRun&, const Frame&)
    {
        return next;
    }
    // The frame is read again by the step that follows.
    template <Phase next>
    static Phase KeepFor(DialRun& r, const Frame& f)
    {
        r.c.Keep(f);
        return next;
    }

    // ---- LCP

    // The answer to the peer's Configure-Request that its check gave: Reject, Nak or Ack. True when it was
    // acknowledged.
    bool AnswerRequest(const char* protocol, const Frame& f, int verdict, const std::string& reject,
                       const std::string& nak, bool withLinkAccm)
    {
        if (verdict == PPP_CONFIG_REJECT) {
            c.SendFrame(protocol, "04", f.id, reject, withLinkAccm);
        } else if (verdict == PPP_CONFIG_NAK) {
            c.SendFrame(protocol, "03", f.id, nak, withLinkAccm);
        } else if (verdict == PPP_CONFIG_ACK) {
            c.SendFrame(protocol, "02", f.id, f.data, withLinkAccm);
            answeredPeer = true;
            return true;
        }
        return false;
    }

    static Phase AnswerLcpRequest(DialRun& r, const Frame& f)
    {
        std::string reject, nak;
        const int verdict = CPppFrameCodec::CheckPeerLcpRequest(f.data, reject, nak, r.c.m_state, r.in.authPreference);
        // The LCP answers go out escaped as if no ACCM had been agreed yet.
        if (!r.AnswerRequest(kLcp, f, verdict, reject, nak, false))
            return r.phase;
        return r.peerAckedOwnLcp ? Phase::Auth : Phase::LcpOwn;
    }

    bool TakeLcpAck(const Frame& f)
    {
        if (f.id != Hex2(c.m_lcpIdentifier))
            return false;
        peerAckedOwnLcp = true;
        c.m_receiveAccm = AccmOf(c.m_ownLcpOptions);
        return true;
    }

    static Phase LcpNakOrReject(DialRun& r, const Frame& f)
    {
        PppClient& c = r.c;
        if (f.code == "03") {
            // Judged on a copy: the peer's suggestions for the client's request do not change how the client
            // escapes what it sends.
            PppLinkState probe = c.m_state;
            if (!CPppFrameCodec::ParseLcpNak(f.data, probe))
                return r.phase;
            c.m_ownLcpOptions = f.data;
        } else {
            // What the peer rejected is left out of the next request.
            c.m_ownLcpOptions = WithoutRejected(c.m_ownLcpOptions, f.data);
        }
        c.m_lcpIdentifier = NextLcpIdentifier(HexValue(f.id));
        c.SendOwnLcpRequest();
        return r.phase;
    }

    static Phase PeerTerminate(DialRun& r, const Frame& f)
    {
        r.c.SendFrame(kLcp, "06", f.id, f.data, true);
        r.peerEnded = true;
        return Phase::Failed;
    }

    // ---- Authentication

    static Phase ChooseAuthentication(DialRun& r)
    {
        const PppLinkState& state = r.c.m_state;
        if (r.in.authPreference == PPP_AUTH_NONE || !state.bAuthOption)
            return Phase::IpcpWait;
        if (state.nAuthProtocol == 0)
            return Phase::Pap;
        if (state.nAuthProtocol == 1)
            return Phase::Chap;
        return Phase::IpcpWait;
    }

    static Phase SendPapRequest(DialRun& r)
    {
        auto data = CPppFrameCodec::BuildPapRequestData(r.in.user, r.in.password);
        auto shown = CPppFrameCodec::BuildPapRequestData(r.in.user, std::string(r.in.password.size(), '*'));
        if (!data.ok() || !shown.ok()) {
            r.c.Note("/* " + (data.ok() ? shown.error().text : data.error().text) + " */");
            return Phase::Failed;
        }
        r.c.SendFrame(kPap, "01", "02", *data, true, *shown);
        return r.phase;
    }

    static Phase AnswerChapChallenge(DialRun& r, const Frame& f)
    {
        std::string valueSize, value;
        if (!CPppFrameCodec::ParseChapChallenge(f.data, valueSize, value))
            return r.phase;
        const std::string response = CPppFrameCodec::ChapResponseData(f.id, value, r.in.password, r.in.user);
        if (response.empty())
            return r.phase;
        r.c.SendFrame(kChap, "02", f.id, response, true);
        r.chapAnswered = true;
        r.stepStart = Clock::now();  // the wait for the verdict counts from the response
        return r.phase;
    }

    // ---- IPCP

    // Both requests acknowledged: IPCP is open and so is the link. Echo-Requests and the like that keep
    // coming belong to the open link and are answered there; they do not hold the dial.
    Phase IpcpOpened() const { return timedOut ? Phase::Final : Phase::Open; }

    static Phase AnswerIpcpRequest(DialRun& r, const Frame& f)
    {
        std::string reject, nak, accepted;
        const int verdict = CPppFrameCodec::CheckPeerIpcpRequest(f.data, reject, nak, accepted, r.c.m_state.ipcp);
        if (!r.AnswerRequest(kIpcp, f, verdict, reject, nak, true))
            return r.phase;
        return r.peerAckedOwnIpcp ? r.IpcpOpened() : Phase::IpcpOwn;
    }

    void SendOwnIpcp(const std::string& options)
    {
        ipcpIdentifier = NextIpcpIdentifier(ipcpIdentifier);
        keptIpcpIdentifier = Hex2(ipcpIdentifier);
        keptIpcpOptions = options;
        c.SendFrame(kIpcp, "01", keptIpcpIdentifier, keptIpcpOptions, true);
    }

    // Nak or Reject of the client's IPCP request; false when no option is left to ask for.
    bool TakeIpcpNakOrReject(const Frame& f)
    {
        PppIpcpState probe = c.m_state.ipcp;
        if (f.code == "03") {
            if (!CPppFrameCodec::ApplyIpcpNak(f.data, probe))
                return true;
        } else {
            CPppFrameCodec::ApplyIpcpReject(f.data, probe);
        }
        c.m_state.ipcp = probe;
        const std::string options = c.OwnIpcpOptions();
        if (options.empty())
            return false;
        SendOwnIpcp(options);
        return true;
    }

    static Phase IpcpNakOrRejectInAnswer(DialRun& r, const Frame& f)
    {
        if (!r.ownIpcpSent || r.TakeIpcpNakOrReject(f))
            return r.phase;
        r.c.Note("/* The peer rejected every IPCP option */");
        return Phase::Failed;
    }

    static Phase SendOwnIpcpOnce(DialRun& r)
    {
        if (!r.ownIpcpSent) {
            PppIpcpState& ipcp = r.c.m_state.ipcp;
            const int dns = r.in.dnsCount;
            ipcp.bOwnIp = dns >= 0 && dns <= 2;
            ipcp.bOwnDns1 = dns == 1 || dns == 2;
            ipcp.bOwnDns2 = dns == 2;
            ipcp.ownIp = ipcp.ownDns1 = ipcp.ownDns2 = {};
            r.ipcpIdentifier = 2;
            r.SendOwnIpcp(r.c.OwnIpcpOptions());
            r.ownIpcpSent = true;
        }
        r.resends = 0;
        return r.phase;
    }

    static Phase ResendOwnIpcp(DialRun& r)
    {
        if (Clock::now() >= r.stepStart + r.c.m_timings.ipcpTotal || r.resends >= kMaxResends) {
            r.timedOut = true;
            return Phase::Final;
        }
        r.c.SendFrame(kIpcp, "01", r.keptIpcpIdentifier, r.keptIpcpOptions, true);
        ++r.resends;
        return r.phase;
    }

    static Phase IpcpAckOfOwn(DialRun& r, const Frame& f)
    {
        if (f.id != r.keptIpcpIdentifier)
            return r.phase;
        CPppFrameCodec::ApplyIpcpAck(f.data, r.c.m_state.ipcp);
        if (r.c.m_io.showAddresses)
            r.c.m_io.showAddresses(r.c.m_state.ipcp);
        r.peerAckedOwnIpcp = true;
        return r.answeredPeer ? r.IpcpOpened() : Phase::IpcpAnswer;
    }

    static Phase IpcpNakOrRejectOfOwn(DialRun& r, const Frame& f)
    {
        r.resends = 0;
        if (r.TakeIpcpNakOrReject(f))
            return r.phase;
        r.c.Note("/* The peer rejected every IPCP option */");
        r.timedOut = true;
        return Phase::Final;
    }
};

PppDialOutcome PppClient::Dial(const PppDialInputs& inputs, const std::atomic<int>* running)
{
    {
        std::lock_guard lock(m_rxMutex);
        m_rxQueue.clear();
        m_workerRunning = true;
        m_online = false;
    }
    m_abort = false;
    m_portGone = false;
    m_text.clear();
    m_collected.clear();
    m_onlineCollected.clear();
    m_hasKept = false;
    m_receiveAccm = 0xFFFFFFFFu;
    m_ownLcpOptions = "020600000000";
    m_lcpIdentifier = 1;
    m_lastActivity = Clock::now();
    if (m_io.showAsText)
        m_io.showAsText();
    auto finish = [this](PppDialOutcome outcome) {
        std::lock_guard lock(m_rxMutex);
        m_workerRunning = false;
        return outcome;
    };

    for (const SetupStep& step : kSetupSteps) {
        Note(step.note);
        ClearReceived();
        SendCommand(step.command ? std::string(step.command) : inputs.mainCommand, true);
        const std::string_view token = step.token;
        const int verdict = WaitForLine(
            [&](std::string_view line) { return line == token ? 1 : IsError(line) ? 0 : -1; }, m_timings.atStep,
            running);
        if (verdict == 1) {
            if (step.rxHexAfter && m_io.setRxHex)
                m_io.setRxHex(true);
            continue;
        }
        const bool stopped = verdict == -2;
        if (step.rxHexOffOnFailure && m_io.setRxHex)
            m_io.setRxHex(false);
        Note(stopped ? kAte1Comment : step.ate1NoteOnFailure);
        SendCommand("ATE1", true);
        Pause(std::chrono::milliseconds(100));
        Note("/* Use ATV1 to set the response format */");
        SendCommand("ATV1", true);
        return finish(stopped ? PppDialOutcome::Stopped : PppDialOutcome::SetupFailed);
    }

    DialRun run(*this, inputs, running);
    // The dial: only CONNECT starts the negotiation; what follows it on the line is already PPP.
    Note("/* Use ATD*99# to dial up with defined PDP context */");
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
    Phase phase = Phase::Failed;
    if (dialed != 1) {
        run.stopped = dialed == -2;
        run.dataMode = dialed != 0;  // a refused dial left the module in command mode
    } else {
        m_collected = ToHex(m_text);
        m_text.clear();
        Note("/* After this row will be into the process of negotiations */");
        Note("/* The sent and received data below will be hexadecimal mode except the information of the status "
             "about port pins */");
        Note("/* The period of negotiation in LCP */");
        phase = run.Run(Phase::LcpWait);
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

    bool peerEnded = run.peerEnded;
    bool dataMode = run.dataMode;
    if (run.authRefused && !run.stopped)
        peerEnded = AwaitPeerTerminate(running);
    LeaveDataMode(peerEnded, dataMode, "/* Use ATV1 to set the response format  */");
    m_online = false;
    return finish(run.stopped ? PppDialOutcome::Stopped : PppDialOutcome::Failed);
}

void PppClient::LeaveDataMode(bool peerEnded, bool dataMode, const char* atv1Comment)
{
    if (m_io.setRxHex)
        m_io.setRxHex(false);
    // The module is in data mode until it says NO CARRIER: nothing but the escape may go out before.
    if (peerEnded)
        dataMode = WaitForLine(JudgeHangUp, m_timings.commandMode, nullptr) != 1;
    if (dataMode)
        BackToCommandMode();
    RestoreModuleSettings(atv1Comment);
}

void PppClient::CloseAfterPeerEnded()
{
    m_text.clear();
    m_collected.clear();
    m_hasKept = false;
    LeaveDataMode(true, true, "/* Use ATV1 to set the response format */");
    std::lock_guard lock(m_rxMutex);
    m_workerRunning = false;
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
    m_portGone = false;
    m_text.clear();
    m_hasKept = false;
    if (m_io.showAsText)
        m_io.showAsText();
    if (m_io.setRxHex)
        m_io.setRxHex(true);
    Note("/* Send the request of terminate */");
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
        // The module's answers from here on, and what came behind the frame, are for the close's worker.
        if (f.code == "05")
            SendFrame(kLcp, "06", f.id, f.data, true);
        m_online = false;
        m_workerRunning = true;
        const std::vector<std::uint8_t> rest = CPppFrameCodec::FrameOctets(m_onlineCollected);
        m_rxQueue.assign(rest.begin(), rest.end());
        m_onlineCollected.clear();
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
    const auto headers = BuildUdpHeaders(datagram, m_ipIdentification++);
    static constexpr std::uint8_t kPppIpv4Header[] = {0xFF, 0x03, 0x00, 0x21};
    const std::span payload(reinterpret_cast<const std::uint8_t*>(datagram.payload.data()), datagram.payload.size());
    std::uint16_t fcs = CPppFrameCodec::Fcs16Update(0xFFFF, kPppIpv4Header, int(sizeof kPppIpv4Header));
    fcs = CPppFrameCodec::Fcs16Update(fcs, headers.data(), int(headers.size()));
    fcs = std::uint16_t(~CPppFrameCodec::Fcs16Update(fcs, payload.data(), int(payload.size())));
    const std::uint8_t check[] = {std::uint8_t(fcs & 0xFF), std::uint8_t(fcs >> 8)};

    // The frame is escaped straight into the octets for the port: at worst every octet doubles.
    const auto table = CPppFrameCodec::MakeEscapeTable(m_state.bAccmKnown, m_state.accmMap);
    // Built in a buffer this thread keeps: a stream of datagrams allocates and clears no frame of its own.
    thread_local std::vector<std::uint8_t> buffer;
    buffer.resize(std::max(buffer.size(), 2 * (sizeof kPppIpv4Header + headers.size() + payload.size() + sizeof check) + 2));
    std::uint8_t* begin = buffer.data();
    std::uint8_t* end = begin;
    *end++ = 0x7E;
    end = CPppFrameCodec::EscapeInto(end, kPppIpv4Header, table);
    end = CPppFrameCodec::EscapeInto(end, headers, table);
    end = CPppFrameCodec::EscapeInto(end, payload, table);
    end = CPppFrameCodec::EscapeInto(end, check, table);
    *end++ = 0x7E;
    const std::string_view wire(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
    if (m_io.sent)
        m_io.sent(CPppFrameCodec::SpaceHexPairs(ToHex(wire)) + "\r\n");
    std::lock_guard lock(m_sendMutex);
    if (m_io.sendBytes)
        m_io.sendBytes(wire);
    return true;
}

bool CPppLogFile::Append(const std::string& line) const
{
    // Opened without waiting and judged first: a FIFO or a device at the path takes nothing. The line goes in
    // whole or not at all.
    const Result<int> opened = OpenRegularFileForAppending(m_path);
    if (!opened)
        return false;
    const int error = AppendWhole(*opened, line);
    return ::close(*opened) == 0 && error == 0;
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
