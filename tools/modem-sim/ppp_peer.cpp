/*
 * Plays the network end of a PPP dial-up link inside the modem simulator. A matching dial command
 * answers CONNECT and routes incoming bytes to a handler that undoes the HDLC framing, checks each
 * frame and passes it to LCP, authentication, IPCP or IPv4 handling. The link opens in that order:
 * both sides' LCP requests acknowledged, then PAP or CHAP if the script asks for it, then both
 * IPCP requests acknowledged. The script decides at each step whether the peer behaves, refuses,
 * terminates or stays silent. Packet contents travel between the methods as upper-case hex text
 * and become octets only when sent or computed on. Records for tests are guarded by m_lock and
 * outlive a single dial.
 */
#include "tools/modem-sim/ppp_peer.h"

#include <openssl/evp.h>

#include <algorithm>

namespace corv::modemsim {

namespace {

using namespace std::chrono_literals;

// CRC-16/X-25 computed bit by bit (the client uses a table): the peer's own check.
std::uint16_t Fcs(std::string_view octets)
{
    // The bits are taken lowest first, hence the right shift and the reflected polynomial 0x8408.
    // The text "123456789" gives 0x906E.
    std::uint16_t crc = 0xFFFF;
    for (unsigned char b : octets) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0x8408) : std::uint16_t(crc >> 1);
    }
    return std::uint16_t(~crc);
}

// Upper-case digits matter: protocols, codes and option types are compared as text with literals
// such as "C021" and "0A".
std::string Hex(std::string_view octets)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : octets) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Reads digits of either case: 'D' | 0x20 is 'd', which gives 13, so "7D" and "7d" both become
// 0x7D. The input must hold hex digits only, and an odd digit at the end is dropped.
std::string Octets(std::string_view hex)
{
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(digit(hex[i]) << 4 | digit(hex[i + 1]));
    return out;
}

std::string HexByte(int v) { return Hex(std::string(1, char(v))); }

// Gives 0 to 255; the cast through unsigned char keeps octets from 0x80 up from turning negative.
// Needs at least two digits.
int Value(std::string_view hex2) { return static_cast<unsigned char>(Octets(hex2)[0]); }

// All three fields are hex text. The whole covers the type and length octets as well, so it can be
// copied unchanged into a Nak, a Reject or a new request.
struct Option {
    std::string type, whole, value;
};

// Splits a hex option list by its length octets, which count the type and length octets too.
// "0206000A0000" has n = 6, so the whole is 12 digits and the value is the last 8, "000A0000".
std::vector<Option> Options(const std::string& list)
{
    std::vector<Option> out;
    for (std::size_t i = 0; i + 4 <= list.size();) {
        std::size_t n = std::size_t(Value(list.substr(i + 2, 2)));
        // A length under 2 would make the value's size wrap, and 0 would never advance the loop. A
        // malformed option ends the list; those before it are kept.
        if (n < 2 || i + 2 * n > list.size())
            break;
        out.push_back({list.substr(i, 2), list.substr(i, 2 * n), list.substr(i + 4, 2 * n - 4)});
        i += 2 * n;
    }
    return out;
}

std::string Address(const std::array<std::uint8_t, 4>& a)
{
    return Hex(std::string_view(reinterpret_cast<const char*>(a.data()), 4));
}

// Ones' complement sum of big-endian 16-bit words, as IP and UDP use it, not yet inverted. An odd
// last octet counts as the high half of a word. A sum can be carried on through the second
// argument, provided the earlier part had an even length, as the 12-octet pseudo header has.
std::uint16_t Sum16(std::string_view octets, std::uint32_t sum = 0)
{
    for (std::size_t i = 0; i < octets.size(); i += 2) {
        std::uint32_t hi = static_cast<unsigned char>(octets[i]);
        std::uint32_t lo = i + 1 < octets.size() ? static_cast<unsigned char>(octets[i + 1]) : 0;
        sum += hi << 8 | lo;
    }
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(sum);
}

std::uint16_t Be16(std::string_view s, std::size_t at)
{
    return std::uint16_t(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}

// Returns the 16 raw octets of the digest, not hex, because the CHAP check compares it with the
// decoded response.
std::string Md5(std::string_view message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(message.data(), message.size(), digest, &n, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), n);
}

}  // namespace

PppPeer::PppPeer(PppPeerScript script) : m_script(std::move(script)) {}

// The row's action and the byte handler both hold this pointer, so the peer must outlive their use
// by the simulator. Any dial reply other than CONNECT is sent as it stands and the link stays in
// command mode.
void PppPeer::Install(ModemSim& sim)
{
    Scenario rows;
    ScenarioRow dial;
    dial.command = R"(ATD\*99#)";
    dial.action = [this](ModemSim& s, const std::string&) {
        if (m_script.dialReply != "CONNECT") {
            s.Reply({}, m_script.dialReply);
            return;
        }
        s.Reply({}, "CONNECT");
        NewLink();
        m_dataMode = true;
        // The connect counts as line activity, so a "+++" sent straight after it still has to wait
        // out the guard time.
        m_lastByte = std::chrono::steady_clock::now();
        s.SetByteHandler([this](ModemSim& sim2, std::string_view bytes) { OnBytes(sim2, bytes); });
        if (m_script.peerFirst)
            SendOwnLcpRequest(s);
    };
    rows.push_back(dial);
    rows.push_back({R"(AT\+CGDCONT=.*)", {}, "OK", false, {}});
    rows.push_back({R"(ATH0?)", {}, "OK", false, {}});
    sim.AddScenario(rows);
}

// The received packets, raw bytes, datagrams and the bad-frame count are left alone, so a test
// that dials twice sees the records of both links.
void PppPeer::NewLink()
{
    // Every dial negotiates from the start: nothing of an earlier link's LCP, authentication or IPCP state
    // carries over.
    m_frame.clear();
    m_inFrame = false;
    m_escape = false;
    m_pluses = 0;
    m_sendAccm = 0xFFFFFFFFu;
    m_ownLcp.clear();
    m_lcpAckedClient = m_lcpAckedByClient = m_lcpOpen = false;
    m_accmAnswered = false;
    m_challenge.clear();
    m_rechallenged = false;
    m_ipcpStarted = false;
    m_ownIpcp.clear();
    m_ipcpAckedClient = m_ipcpAckedByClient = false;
    m_open = false;
    m_dnsRejected = false;
    // Own requests use the incremented id, so the first LCP request carries 0x21 and the first
    // IPCP request 0x51. An id still at 0x20 or 0x50 therefore means that no own request has been
    // sent yet, which OnLcp and OnIpcp test for. The first CHAP challenge uses 0x30 itself.
    m_lcpId = 0x20;
    m_challengeId = 0x30;
    m_ipcpId = 0x50;
    m_echoId = 0x60;
}

// Returns a copy made under the lock, so a test can go through it while OnFrame appends further
// packets.
std::vector<PppPeer::Packet> PppPeer::Received() const
{
    std::lock_guard lock(m_lock);
    return m_received;
}

std::string PppPeer::RawReceived() const
{
    std::lock_guard lock(m_lock);
    return m_raw;
}

int PppPeer::BadFrames() const
{
    std::lock_guard lock(m_lock);
    return m_badFrames;
}

std::vector<PppPeer::Datagram> PppPeer::Datagrams() const
{
    std::lock_guard lock(m_lock);
    return m_datagrams;
}

std::size_t PppPeer::DatagramCount() const
{
    std::lock_guard lock(m_lock);
    return m_datagrams.size();
}

// A bad frame also ends the wait, so a broken sender shows up at once instead of after the whole
// timeout. The result is true only if the count was reached. NewLink does not reset the bad-frame
// count, so a bad frame from an earlier dial ends the wait as well.
bool PppPeer::WaitForDatagrams(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    return m_recorded.wait_for(lock, timeout, [&] { return m_datagrams.size() >= count || m_badFrames > 0; }) &&
           m_datagrams.size() >= count;
}

// Both arguments are two- or four-digit upper-case hex, for example "C021" and "01" for LCP
// requests. IPv4 packets are not in this record; they are counted as datagrams.
int PppPeer::Count(const std::string& protocol, const std::string& code) const
{
    std::lock_guard lock(m_lock);
    return int(std::count_if(m_received.begin(), m_received.end(),
                             [&](const Packet& p) { return p.protocol == protocol && p.code == code; }));
}

bool PppPeer::LinkOpen() const { return m_open.load(); }
bool PppPeer::InDataMode() const { return m_dataMode.load(); }

std::string PppPeer::EchoReplyMagic() const
{
    std::lock_guard lock(m_lock);
    return m_echoMagic;
}

void PppPeer::OnBytes(ModemSim& sim, std::string_view bytes)
{
    // Once the link is open in this mode nothing is stored or parsed, which keeps long transfers
    // cheap. It also means that echo replies, terminate requests and "+++" get no reaction from
    // here on.
    if (m_script.countOnlyWhenOpen && m_open) {
        // Every frame of the sender has flags of its own: two flags per frame.
        for (char c : bytes)
            if (c == 0x7E && (m_inFrame = !m_inFrame) == false)
                ++m_counted;
        return;
    }
    // One time stamp serves the whole chunk, so the silence is measured between reads, not between
    // the bytes of one read.
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_lock);
        m_raw.append(bytes);
    }
    for (char c : bytes) {
        // "+++" between guard times of silence: back to command mode.
        if (c == '+' && m_frame.empty() && !m_escape) {
            // Only the first plus needs silence before it; the next two follow it directly, in the
            // same read or a later one. A plus that comes too early is dropped and restarts the
            // silence. Inside a frame that already has content a plus is ordinary data.
            if (m_pluses == 0 && now - m_lastByte < m_script.escapeGuard) {
                m_lastByte = now;
                continue;
            }
            if (m_pluses == 0)
                m_plusStart = now;
            if (++m_pluses == 3) {
                m_pluses = 0;
                m_dataMode = false;
                m_open = false;
                // The handler goes before the OK is due, so what the client sends after the escape
                // is no longer read as PPP. The OK itself comes one guard time later.
                sim.SetByteHandler({});
                sim.InjectRaw(FormatResult("OK", sim.Verbose()), m_script.escapeGuard);
                return;
            }
            continue;
        }
        m_pluses = 0;
        m_lastByte = now;
        // One flag can close a frame and open the next, so the parser stays in a frame after it.
        // Two flags in a row leave the frame empty and are skipped.
        if (c == 0x7E) {
            if (m_inFrame && !m_frame.empty())
                OnFrame(sim, m_frame);
            m_frame.clear();
            m_inFrame = true;
            m_escape = false;
            continue;
        }
        if (!m_inFrame)
            continue;
        if (c == 0x7D) {
            m_escape = true;
            continue;
        }
        // The octet after 0x7D has bit 5 inverted: 7D 5E on the wire is 7E in the frame.
        m_frame += m_escape ? char(c ^ 0x20) : c;
        m_escape = false;
    }
    m_lastByte = now;
}

void PppPeer::OnFrame(ModemSim& sim, const std::string& frame)
{
    // The check sequence is the last two octets, low octet first, and covers everything before
    // them. A frame that fails is counted and dropped without an answer, and waiting tests are
    // woken.
    if (frame.size() < 4 || Fcs(frame.substr(0, frame.size() - 2)) !=
                                std::uint16_t(static_cast<unsigned char>(frame[frame.size() - 2]) |
                                              static_cast<unsigned char>(frame[frame.size() - 1]) << 8)) {
        {
            std::lock_guard lock(m_lock);
            ++m_badFrames;
        }
        m_recorded.notify_all();
        return;
    }
    // Address, control and both protocol octets are required, since this peer never negotiates
    // header compression. Those four and the two check octets make the 6 taken off below.
    if (static_cast<unsigned char>(frame[0]) != 0xFF || frame[1] != 0x03 || frame.size() < 6)
        return;
    const std::string protocol = Hex(frame.substr(2, 2));
    const std::string information = frame.substr(4, frame.size() - 6);
    if (protocol == "0021") {
        OnIpv4(sim, information);
        return;
    }
    if (information.size() < 4)
        return;
    Packet p{protocol, HexByte(static_cast<unsigned char>(information[0])), HexByte(static_cast<unsigned char>(information[1])),
             Hex(information.substr(4, std::min<std::size_t>(Be16(information, 2), information.size()) - 4))};
    {
        std::lock_guard lock(m_lock);
        m_received.push_back(p);
    }
    if (protocol == "C021") {
        OnLcp(sim, p);
    } else if (protocol == "C023" && p.code == "01" && m_script.auth == "PAP") {
        // A PAP request holds two strings, each after its own length octet: n octets of user name
        // from index 1, the password's length at n + 1 and the password from n + 2.
        std::string data = Octets(p.data);
        std::size_t n = data.empty() ? 0 : static_cast<unsigned char>(data[0]);
        std::string user = data.substr(1, n);
        std::string password = data.size() > n + 1 ? data.substr(n + 2, static_cast<unsigned char>(data[n + 1])) : "";
        bool good = !m_script.papAlwaysNak && user == m_script.user && password == m_script.password;
        SendPacket(sim, "C023", good ? 2 : 3, Value(p.id), good ? "00" : "0442616421");
        if (good)
            StartIpcp(sim);
        else
            AuthFailed(sim);
    } else if (protocol == "C223" && p.code == "02" && m_script.auth == "CHAP") {
        // The CHAP response is MD5 over the id octet, the secret and the challenge, in that order.
        // The data starts with the digest's size, 16, then the digest, then the name from index
        // 17.
        std::string expected =
            Md5(Octets(p.id) + m_script.password + Octets(m_challenge));
        std::string data = Octets(p.data);
        bool good = !m_script.chapFail && data.size() >= 17 && data[0] == 16 && data.substr(1, 16) == expected &&
                    data.substr(17) == m_script.user && Value(p.id) == m_challengeId;
        // The first correct response gets a second challenge in place of a success. Its id and its
        // last octet differ, so a repeat of the earlier response no longer matches.
        if (good && m_script.chapRechallenge && !m_rechallenged) {
            m_rechallenged = true;
            m_challenge = "00112233445566778899AABBCCDDEE01";
            SendPacket(sim, "C223", 1, ++m_challengeId, "10" + m_challenge + Hex("peer"));
            return;
        }
        SendPacket(sim, "C223", good ? 3 : 4, Value(p.id), good ? Hex("Welcome") : Hex("Denied"));
        if (good)
            StartIpcp(sim);
        else
            AuthFailed(sim);
    } else if (protocol == "8021") {
        OnIpcp(sim, p);
    }
}

void PppPeer::SendOwnLcpRequest(ModemSim& sim)
{
    // The option list is built when it is empty. After a Nak or Reject, what OnLcp left in it goes
    // out again under a new id, and only an acknowledgement of that newest id counts.
    if (m_ownLcp.empty()) {
        m_ownLcp = "010405DC02060000000005065A5A0001";
        if (m_script.auth == "PAP")
            m_ownLcp += "0304C023";
        else if (m_script.auth == "CHAP")
            m_ownLcp += "0305C223" + HexByte(m_script.chapAlgorithm);
    }
    SendPacket(sim, "C021", 1, ++m_lcpId, m_ownLcp);
}

void PppPeer::OnLcp(ModemSim& sim, const Packet& p)
{
    const int code = Value(p.code);
    if (code == 1) {
        // True until the peer has sent a request of its own. With Terminate that never changes, so
        // each further request from the client is terminated too.
        if (!m_script.peerFirst && m_lcpId == 0x20) {
            if (m_script.firstRequestAnswer == PppPeerScript::FirstRequestAnswer::Terminate) {
                SendPacket(sim, "C021", 5, 0x78, Hex("bye"));
                return;
            }
            if (m_script.firstRequestAnswer == PppPeerScript::FirstRequestAnswer::OwnRequestFirst)
                SendOwnLcpRequest(sim);
        }
        // The client's request: an ACCM is all it may ask for.
        std::string nak, reject;
        for (const Option& o : Options(p.data)) {
            if (o.type != "02") {
                reject += o.whole;
                continue;
            }
            // The ACCM is refused at most once; the client's next request is then accepted
            // whatever map it names. The suggested 000A0000 has bits 17 and 19 set, which asks for
            // 0x11 and 0x13 to be escaped.
            if (!m_accmAnswered && m_script.accmAnswer == PppPeerScript::AccmAnswer::Nak)
                nak += "0206000A0000";
            else if (!m_accmAnswered && m_script.accmAnswer == PppPeerScript::AccmAnswer::Reject)
                reject += o.whole;
        }
        if (!reject.empty() || !nak.empty()) {
            m_accmAnswered = true;
            // A Reject goes before a Nak: when both have options, only the rejected ones are sent.
            SendPacket(sim, "C021", reject.empty() ? 3 : 4, Value(p.id), reject.empty() ? nak : reject);
        } else {
            // From now on the peer escapes only what the client's ACCM asks for.
            m_sendAccm = 0xFFFFFFFFu;
            for (const Option& o : Options(p.data))
                if (o.type == "02" && o.value.size() == 8)
                    m_sendAccm = std::uint32_t(Be16(Octets(o.value), 0)) << 16 | Be16(Octets(o.value), 2);
            SendPacket(sim, "C021", 2, Value(p.id), p.data);
            m_lcpAckedClient = true;
            LcpMaybeOpen(sim);
        }
        // Without an earlier own request, the peer's first one follows its answer to the client,
        // whether that was an Ack, a Nak or a Reject.
        if (!m_script.peerFirst && m_lcpId == 0x20)
            SendOwnLcpRequest(sim);
    } else if (code == 2) {
        if (Value(p.id) == m_lcpId) {
            m_lcpAckedByClient = true;
            LcpMaybeOpen(sim);
        }
    } else if (code == 3) {
        // The client's suggestions replace the peer's values.
        std::string options;
        // Own options keep their order, and options the client adds on its own are ignored. The
        // authentication option changes only if the script allows it, so otherwise the peer
        // insists on the same protocol and algorithm.
        for (const Option& mine : Options(m_ownLcp)) {
            std::string whole = mine.whole;
            for (const Option& o : Options(p.data))
                if (o.type == mine.type && (mine.type != "03" || m_script.chapTakesNak))
                    whole = o.whole;
            options += whole;
        }
        m_ownLcp = options;
        SendOwnLcpRequest(sim);
    } else if (code == 4) {
        std::string options;
        for (const Option& mine : Options(m_ownLcp)) {
            bool gone = false;
            for (const Option& o : Options(p.data))
                gone = gone || o.type == mine.type;
            if (!gone)
                options += mine.whole;
        }
        m_ownLcp = options;
        SendOwnLcpRequest(sim);
    } else if (code == 5) {
        if (m_script.answerTerminate) {
            SendPacket(sim, "C021", 6, Value(p.id), "");
            HangUp(sim);
        }
    } else if (code == 6) {
        if (m_script.hangUpOnTerminateAck)
            HangUp(sim);
    } else if (code == 0x0A) {
        {
            std::lock_guard lock(m_lock);
            m_echoMagic = p.data.substr(0, 8);
        }
        // Each reply schedules the next echo request, so a client that stops answering also stops
        // the requests.
        if (m_open && m_script.echoInterval.count() > 0)
            SendPacket(sim, "C021", 9, ++m_echoId, "5A5A0001", m_script.echoInterval);
    }
}

void PppPeer::AuthFailed(ModemSim& sim)
{
    if (m_script.terminateAfterAuthFailure)
        SendPacket(sim, "C021", 5, 0x79, Hex("auth"));
}

// Called after either side's acknowledgement, as they can come in any order; it acts once, when
// both are there. With PAP nothing is sent here, because the client speaks first.
void PppPeer::LcpMaybeOpen(ModemSim& sim)
{
    if (!m_lcpAckedClient || !m_lcpAckedByClient || m_lcpOpen)
        return;
    m_lcpOpen = true;
    if (m_script.terminateInAuth) {
        SendPacket(sim, "C021", 5, 0x77, Hex("bye"));
        return;
    }
    if (m_script.auth == "CHAP") {
        m_challenge = "00112233445566778899AABBCCDDEEFF";
        SendPacket(sim, "C223", 1, m_challengeId, "10" + m_challenge + Hex("peer"));
    } else if (m_script.auth.empty()) {
        StartIpcp(sim);
    }
}

void PppPeer::StartIpcp(ModemSim& sim)
{
    // A client that repeats its PAP request is answered again, but IPCP must not start over.
    if (m_ipcpStarted)
        return;
    m_ipcpStarted = true;
    m_ownIpcp = "0306" + Address(m_script.peerIp);
    if (m_script.peerIpcpFirst)
        SendOwnIpcpRequest(sim);
}

void PppPeer::SendOwnIpcpRequest(ModemSim& sim) { SendPacket(sim, "8021", 1, ++m_ipcpId, m_ownIpcp); }

void PppPeer::OnIpcp(ModemSim& sim, const Packet& p)
{
    const int code = Value(p.code);
    if (code == 1) {
        // The peer's own request goes out before the answer to the client's first one, and also
        // when the script gives no answer at all.
        if (!m_script.peerIpcpFirst && m_ipcpId == 0x50)
            SendOwnIpcpRequest(sim);
        using A = PppPeerScript::IpcpAnswer;
        if (m_script.ipcpAnswer == A::None)
            return;
        std::string reject, nak;
        for (const Option& o : Options(p.data)) {
            bool dns = o.type == "81" || o.type == "83";
            if (m_script.ipcpAnswer == A::RejectAll || (dns && m_script.ipcpAnswer == A::RejectDns)) {
                reject += o.whole;
                continue;
            }
            if (o.value == "00000000") {
                const auto& value = o.type == "03" ? m_script.assignedIp : o.type == "81" ? m_script.dns1 : m_script.dns2;
                nak += o.type + "06" + Address(value);
            }
        }
        if (!reject.empty()) {
            SendPacket(sim, "8021", 4, Value(p.id), reject);
        } else if (!nak.empty()) {
            SendPacket(sim, "8021", 3, Value(p.id), nak);
        } else {
            SendPacket(sim, "8021", 2, Value(p.id), p.data);
            m_ipcpAckedClient = true;
            IpcpMaybeOpen(sim);
        }
    } else if (code == 2 && Value(p.id) == m_ipcpId) {
        m_ipcpAckedByClient = true;
        IpcpMaybeOpen(sim);
    } else if (code == 3) {
        for (const Option& o : Options(p.data))
            if (o.type == "03")
                m_ownIpcp = o.whole;
        SendOwnIpcpRequest(sim);
    } else if (code == 4) {
        // An empty list is sent as a request without options, so the peer no longer names its
        // address.
        m_ownIpcp.clear();
        SendOwnIpcpRequest(sim);
    }
}

void PppPeer::IpcpMaybeOpen(ModemSim& sim)
{
    if (!m_ipcpAckedClient || !m_ipcpAckedByClient || m_open)
        return;
    m_inFrame = false;
    m_open = true;
    if (m_script.probeOpenLink) {
        SendPacket(sim, "C021", 9, 0x33, "5A5A0001" + Hex("ping"));
        // No branch of OnFrame handles protocol 8057, so whatever the client answers under it is
        // only recorded for the test.
        SendPacket(sim, "8057", 1, 0x01, "010A0000000000000001");
    }
    if (m_script.echoInterval.count() > 0)
        SendPacket(sim, "C021", 9, ++m_echoId, "5A5A0001");
}

void PppPeer::OnIpv4(ModemSim& sim, const std::string& packet)
{
    // 28 octets are the smallest IPv4 header, 20, plus the UDP header, 8, which makes the fixed
    // offsets below valid.
    if (packet.size() < 28)
        return;
    Datagram d;
    const std::size_t ihl = std::size_t(packet[0] & 0x0F) * 4;
    d.totalLength = Be16(packet, 2);
    d.identification = Be16(packet, 4);
    std::copy(packet.begin() + 12, packet.begin() + 16, d.source.begin());
    std::copy(packet.begin() + 16, packet.begin() + 20, d.destination.begin());
    // The header length is given in 32-bit words: 0x45 means 5 words, 20 octets. Packets whose
    // lengths do not agree are dropped without a record.
    if (ihl < 20 || packet.size() < ihl + 8 || d.totalLength != packet.size())
        return;
    const std::string udp = packet.substr(ihl);
    d.sourcePort = Be16(udp, 0);
    d.destinationPort = Be16(udp, 2);
    d.udpLength = Be16(udp, 4);
    if (d.udpLength < 8 || d.udpLength > udp.size())
        return;
    d.payload = udp.substr(8, d.udpLength - 8);
    std::string pseudo = packet.substr(12, 8) + std::string(1, '\0') + char(17) + packet.substr(ihl + 4, 2);
    // A sum that includes its own checksum field comes to 0xFFFF when it is right. A wrong
    // checksum or protocol number is noted in the record, but the datagram is still stored and
    // echoed.
    d.checksumsGood = packet[9] == 17 && Sum16(packet.substr(0, ihl)) == 0xFFFF &&
                      Sum16(udp.substr(0, d.udpLength), Sum16(pseudo)) == 0xFFFF;
    {
        std::lock_guard lock(m_lock);
        m_datagrams.push_back(d);
    }
    m_recorded.notify_all();
    if (!m_script.echoUdp)
        return;
    // An echo server behind the network: the datagram comes back with the addresses and ports swapped.
    Datagram back;
    back.source = d.destination;
    back.destination = d.source;
    back.sourcePort = d.destinationPort;
    back.destinationPort = d.sourcePort;
    back.payload = d.payload;
    SendDatagram(sim, back);
}

void PppPeer::SendDatagram(ModemSim& sim, const Datagram& d)
{
    // With a 4-octet payload the UDP length is 12 and the IP total length 32.
    const std::size_t udpLength = 8 + d.payload.size();
    std::string ip(20, '\0');
    ip[0] = 0x45;
    ip[2] = char((20 + udpLength) >> 8);
    ip[3] = char(20 + udpLength);
    const std::uint16_t id = ++m_ipId;
    ip[4] = char(id >> 8);
    ip[5] = char(id);
    ip[8] = 64;
    ip[9] = 17;
    std::copy(d.source.begin(), d.source.end(), ip.begin() + 12);
    std::copy(d.destination.begin(), d.destination.end(), ip.begin() + 16);
    // The checksum field must still be zero here, as the sum covers the whole header.
    std::uint16_t sum = std::uint16_t(~Sum16(ip));
    ip[10] = char(sum >> 8);
    ip[11] = char(sum);
    std::string udp(8, '\0');
    udp[0] = char(d.sourcePort >> 8);
    udp[1] = char(d.sourcePort);
    udp[2] = char(d.destinationPort >> 8);
    udp[3] = char(d.destinationPort);
    udp[4] = char(udpLength >> 8);
    udp[5] = char(udpLength);
    udp += d.payload;
    std::string pseudo = ip.substr(12, 8) + std::string(1, '\0') + char(17) + udp.substr(4, 2);
    std::uint16_t udpSum = std::uint16_t(~Sum16(udp, Sum16(pseudo)));
    // In UDP over IPv4 a checksum of 0 means that none was computed, so a computed 0 is sent as
    // its equal, 0xFFFF.
    if (udpSum == 0)
        udpSum = 0xFFFF;
    udp[6] = char(udpSum >> 8);
    udp[7] = char(udpSum);
    SendRaw(sim, "0021", ip + udp);
}

void PppPeer::SendTerminate(ModemSim& sim) { SendPacket(sim, "C021", 5, 0x78, ""); }

// The fixed id lies apart from the counter of own requests, so the client's answer is not normally
// taken for an Ack of the negotiated one. The peer's own LCP state is left as it was.
void PppPeer::SendLcpRestart(ModemSim& sim) { SendPacket(sim, "C021", 1, 0x7A, "010405DC"); }

// The data is hex text, two digits per octet, and the length counts the 4 header octets:
// "010405DC" gives 8. A delay is passed on to the simulator with the finished frame.
void PppPeer::SendPacket(ModemSim& sim, const std::string& protocol, int code, int id, const std::string& data,
                         std::chrono::milliseconds after)
{
    std::string information;
    information += char(code);
    information += char(id);
    const std::size_t length = 4 + data.size() / 2;
    information += char(length >> 8);
    information += char(length);
    information += Octets(data);
    SendRaw(sim, protocol, information, after);
}

void PppPeer::SendRaw(ModemSim& sim, const std::string& protocol, const std::string& information,
                      std::chrono::milliseconds after)
{
    std::string frame = "\xFF\x03" + Octets(protocol) + information;
    // Computed before escaping, as the receiver checks the frame after undoing the escapes.
    const std::uint16_t fcs = Fcs(frame);
    frame += char(fcs & 0xFF);
    frame += char(fcs >> 8);
    // LCP packets go with every control octet escaped, as before an ACCM is agreed.
    const std::uint32_t accm = protocol == "C021" ? 0xFFFFFFFFu : m_sendAccm;
    std::string wire = "\x7E";
    for (std::size_t i = 0; i < frame.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(frame[i]);
        // Flag and escape octets are always escaped, control octets only if their bit is set in
        // the map. The range test comes first so that the shift stays below 32.
        if (b == 0x7E || b == 0x7D || (b < 0x20 && (accm >> b & 1u))) {
            wire += char(0x7D);
            wire += char(b ^ 0x20);
        } else {
            wire += char(b);
        }
        // Puts a bare XON and XOFF after the four header octets. They are not covered by the check
        // sequence, so the frame is good only if the receiver drops them.
        if (m_script.insertXonXoff && i == 3)
            wire += "\x11\x13";
    }
    wire += char(0x7E);
    sim.InjectRaw(wire, after);
}

void PppPeer::HangUp(ModemSim& sim)
{
    m_dataMode = false;
    m_open = false;
    sim.SetByteHandler({});
    sim.InjectUrc("NO CARRIER");
}

}  // namespace corv::modemsim
