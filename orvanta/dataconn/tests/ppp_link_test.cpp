// The dial client over the AT port of the simulated module, whose PPP peer negotiates as each row of the table
// says: the outcome, what the client sent and what it shows. Every frame the client sent in all rows is then
// decoded by tshark (where installed) and must carry a good FCS and good IP and UDP checksums.
#include "orvanta/dataconn/ppp/ppp_dial.h"

#include "orvanta/core/tests/at_test_support.h"
#include "orvanta/dataconn/tests/ppp_pcap.h"
#include "orvanta/dataconn/tests/run_program.h"
#include "tools/modem-sim/ppp_peer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace corv {
namespace {

using modemsim::PppPeer;
using modemsim::PppPeerScript;

// The client wired to the simulated module as the dial page wires it to the port.
struct Link {
    // The rig is built while client is still null. The pppFeed callback reads the pointer only
    // when it is called, so it is enough that the body creates the client before it installs the
    // peer that answers the dial. Both sinks capture this, so a Link must stay at one address.
    explicit Link(PppPeerScript script, PppTimings timings = Quick())
        : peer(std::move(script)),
          rig({}, [this](ReceivePathSinks& s) {
              // This is true from the start, also during a dial while the client's own Online() is
              // still false.
              s.pppOnline = [] { return true; };
              s.pppFeed = [this](std::string_view bytes) { client->OnReceived(bytes); };
          })
    {
        PppClientIo io;
        io.sendCommand = [this](const std::string& text, bool crlf) {
            (void)rig.engine.SendCommand(text, SendMode::Text, crlf);
        };
        io.sendBytes = [this](std::string_view octets) { (void)rig.engine.SendBytes(octets); };
        // The recording callbacks go through Record or take the mutex themselves, because tests
        // read the same fields in WaitFor from their own thread.
        io.note = [this](const std::string& text) { Record(notes, text); };
        io.sent = [this](const std::string& text) { Record(sent, text); };
        io.setRxHex = [this](bool on) { rig.receive.SetRxAsHex(on); };
        io.showAddresses = [this](const PppIpcpState& ipcp) {
            std::lock_guard lock(mutex);
            addresses = ipcp;
        };
        io.logLine = [this](const std::string& line) { Record(log, line); };
        // Storing the datagram and notifying under the mutex lets a WaitFor on udp.size() see the
        // new entry at once instead of at its next poll.
        io.udpReceived = [this](const UdpDatagram& d) {
            std::lock_guard lock(mutex);
            udp.push_back(d);
            changed.notify_all();
        };
        // The callback only raises a flag. Closing the link is left to the test's thread, which
        // calls CloseAfterPeerEnded once it has seen the flag.
        io.peerTerminated = [this] {
            std::lock_guard lock(mutex);
            peerEnded = true;
            changed.notify_all();
        };
        io.trace = [this](const std::string& text) { Record(traces, text); };
        client = std::make_unique<PppClient>(std::move(io), timings);
        // rig.sim is dereferenced only when the rig came up. Tests assert rig.ok() right after
        // construction, before they dial or use the simulator themselves.
        if (rig.ok())
            peer.Install(*rig.sim);
    }

    // The waits of the Parts, shortened only where nothing is expected to come.
    static PppTimings Quick()
    {
        PppTimings t;
        t.finalQuiet = 300ms;
        t.restorePause = 20ms;
        return t;
    }

    // The vector passed in must be one of this Link's own, since the mutex guards only those.
    // There is no notify here, so a predicate on notes or traces is seen at the next 5 ms poll.
    void Record(std::vector<std::string>& to, const std::string& text)
    {
        std::lock_guard lock(mutex);
        to.push_back(text);
    }
    // The predicate runs with the mutex held: it may read udp or peerEnded directly, but must not
    // lock the mutex again, as std::mutex is not recursive. It is tested before the deadline, so a
    // condition that already holds succeeds even with a zero limit. False means that the limit
    // passed.
    template <class Pred>
    bool WaitFor(Pred done, std::chrono::milliseconds limit = 20s)
    {
        // The peer's records have no notification of their own: look again whenever something changes here
        // or every few milliseconds.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // wait_for releases the mutex while it sleeps, so callbacks can record meanwhile. An
            // early or spurious wake-up does no harm because the loop tests the predicate again.
            changed.wait_for(lock, 5ms);
        }
        return true;
    }
    // The whole command text must be equal, and neither order nor count is looked at. The function
    // does not take this Link's mutex, so a WaitFor predicate may call it.
    bool Sent(const std::string& command) const
    {
        auto c = rig.sim->Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
    // The client's packets as the peer decoded them.
    std::vector<std::string> From(const std::string& protocol, const std::string& code) const
    {
        // Protocol, code and data are compared and returned as upper-case hex text in the order
        // received. From("C021", "01") gives the options of each LCP Configure-Request, such as
        // 020600000000: option 2 (ACCM), length 6, map 00000000.
        std::vector<std::string> data;
        for (const auto& p : peer.Received())
            if (p.protocol == protocol && p.code == code)
                data.push_back(p.data);
        return data;
    }

    // Members are initialised in this order and destroyed in reverse, so client, which the rig's
    // pppFeed callback calls into, outlives the rig.
    PppPeer peer;
    std::unique_ptr<PppClient> client;
    testing::SimRig rig;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> notes, sent, log, traces;
    std::vector<UdpDatagram> udp;
    PppIpcpState addresses;
    bool peerEnded = false;
};

// Frames in the octets the peer received: everything between two flags.
std::vector<std::vector<std::uint8_t>> FramesOf(const std::string& raw)
{
    // A closing flag also serves as the opening flag of the next frame. From 7E A 7E 7E B 7E come
    // 7E A 7E and 7E B 7E, and the empty pair in the middle is skipped. An octet 7E within a frame
    // is sent escaped, so a raw 7E is a flag.
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t open = raw.find('\x7E');
    while (open != std::string::npos) {
        std::size_t close = raw.find('\x7E', open + 1);
        // What follows the last flag is not a frame. This keeps a "+++" written after the last
        // frame out of the result.
        if (close == std::string::npos)
            break;
        if (close > open + 1)
            frames.emplace_back(raw.begin() + long(open), raw.begin() + long(close) + 1);
        // The search goes on from the closing flag itself, not behind it; otherwise a frame that
        // shares its opening flag with the one before would be lost.
        open = close;
    }
    return frames;
}

// NegotiationTable and OpenLinkCarriesUdpAndAnswersLcp append to this, and the tshark test at the
// end reads it. That test therefore needs them to have run earlier in the same process, which the
// order of definition gives by default.
std::vector<std::vector<std::uint8_t>> g_clientFrames;

// Each row gets fresh script, inputs and timings, and setUp changes only what differs. The check
// runs after Dial and before Terminate, so it sees the traffic of the dial alone. An ASSERT in it
// leaves just the lambda, and the loop still terminates the link.
struct Row {
    const char* what;
    std::function<void(PppPeerScript&, PppDialInputs&, PppTimings&)> setUp;
    PppDialOutcome outcome;
    std::function<void(Link&)> check;
    // Rows of the module in front of the peer's.
    modemsim::Scenario module = {};
    // The comment lines the dial shows, in their order, up to the end of the link; none: not compared.
    std::vector<std::string> notes = {};
};

using Notes = std::vector<std::string>;

// Joins the blocks in the order given, so that a row spells out the stages its dial goes through.
// An empty block adds nothing, which PeerTerminateOnTheOpenLink uses where no escape is expected.
Notes Cat(std::initializer_list<Notes> parts)
{
    Notes all;
    for (const Notes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// These texts are compared character for character, spacing included. The ATV1 line has one space
// before its end in kTerminateNotes and two in kRestoreNotes, so a tidied-up string would make
// rows fail.
const Notes kSetUpNotes = {
    "/* Use ATE0 to disable echo mode */", "/* Use ATV0 to set the response format */",
    "/* Use AT+CGDCONT=1,\"IP\",\"xxx\" to define a PDP context where CID=1, PDP type= IP, APN=xxx (xxx is the "
    "APN for the network provider China-Mobile and it should be replaced with the APN by your network provider) */",
    "/* Use ATD*99# to dial up with defined PDP context */"};
const Notes kNegotiationNotes = {
    "/* After this row will be into the process of negotiations */",
    "/* The sent and received data below will be hexadecimal mode except the information of the status about "
    "port pins */",
    "/* The period of negotiation in LCP */"};
// This comes after the authentication comment where the peer asks for PAP or CHAP, and directly
// after kNegotiationNotes where it does not.
const Notes kNcpNotes = {"/* The period of negotiation in NCP - 2*/"};
// The user's terminate of an open link.
const Notes kTerminateNotes = {"/* Send the request of terminate */", "/* Use ATE1 to enable echo mode */",
                               "/* Use ATV1 to set the response format */"};
// Expected only where the module has to be forced out of data mode; a row where it hangs up by
// itself must not show these.
const Notes kEscapeNotes = {"/* Switch to command mode */", "/* Force to interrupt the PPP dial */"};
// The module's settings restored after a dial that failed.
const Notes kRestoreNotes = {"/* Use ATE1 to enable echo mode */", "/* Use ATV1 to set the response format  */"};

TEST(PppLink, NegotiationTable)
{
    const PppDialInputs defaults{"user", "secret", PPP_AUTH_AUTO, 0, "AT+CGDCONT=1,\"IP\",\"cmnet\""};
    // In the hex of the IPCP options this address reads 0A404002: 10 is 0A, 64 is 40 and 2 is 02.
    const std::array<std::uint8_t, 4> assigned{10, 64, 64, 2};
    const Row rows[] = {
        {"the peer asks first and is answered first", [](auto&, auto&, auto&) {}, PppDialOutcome::Online,
         [&](Link& l) {
             // C021 with code 02 is an LCP Configure-Ack. It has to be the very first packet the
             // peer decodes, ahead of the client's own Configure-Request, code 01.
             auto first = l.peer.Received().front();
             EXPECT_EQ(first.protocol + first.code, "C02102") << "the peer's request is acknowledged first";
             EXPECT_EQ(l.From("C021", "01"), std::vector<std::string>{"020600000000"});
             EXPECT_EQ(l.From("8021", "01").front(), "030600000000") << "DNS choice 0: the address alone";
             EXPECT_EQ(l.addresses.ownIp, assigned);
             ASSERT_FALSE(l.log.empty()) << "the LCP passes are logged";
             EXPECT_TRUE(l.log.front().starts_with("TestitemDlg_pppdial,")) << l.log.front();
             EXPECT_NE(l.log.front().find("C021"), std::string::npos) << l.log.front();
             EXPECT_EQ(l.Sent("ATE0") && l.Sent("ATV0") && l.Sent("AT+CGDCONT=1,\"IP\",\"cmnet\""), true);
         },
         {},
         Cat({kSetUpNotes, kNegotiationNotes, kNcpNotes, kTerminateNotes})},
        {"the peer waits for the client",
         [](auto& s, auto&, auto& t) {
             // With a silent peer the client must open LCP itself, after waiting lcpPeerWait for a
             // request. The wait is cut to 200 ms because none comes.
             s.peerFirst = false;
             t.lcpPeerWait = 200ms;
         },
         PppDialOutcome::Online,
         [](Link& l) {
             auto first = l.peer.Received().front();
             // Protocol C021, code 01 and the ACCM option joined in one string: here the client's
             // own request is the first packet, not an Ack.
             EXPECT_EQ(first.protocol + first.code + first.data, "C02101020600000000");
             // The own-request step traces the peer's Ack and what the receive buffer holds behind it.
             const auto traced = [&l](const std::string& start) {
                 return std::any_of(l.traces.begin(), l.traces.end(),
                                    [&start](const std::string& t) { return t.starts_with(start); });
             };
             EXPECT_TRUE(traced("[PPP][LCP]config-ack, C02102")) << ::testing::PrintToString(l.traces);
             EXPECT_TRUE(traced("Remain Data = ")) << ::testing::PrintToString(l.traces);
             // No authentication is asked for in this row, so the CHAP step must not be entered.
             // The "CHAP success" row expects this same trace.
             EXPECT_FALSE(traced("[PPP]goto chap"));
         }},
        {"the peer answers the client's request with its own request first",
         [](auto& s, auto&, auto& t) {
             s.peerFirst = false;
             // The client has a request outstanding when the peer's arrives. It must handle that
             // one and still take the Ack to its own, or the dial would not come online.
             s.firstRequestAnswer = PppPeerScript::FirstRequestAnswer::OwnRequestFirst;
             t.lcpPeerWait = 200ms;
         },
         PppDialOutcome::Online,
         [](Link& l) {
             const auto traced = [&l](const std::string& start) {
                 return std::any_of(l.traces.begin(), l.traces.end(),
                                    [&start](const std::string& t) { return t.starts_with(start); });
             };
             EXPECT_TRUE(traced("[PPP][LCP]config-request, C02101")) << ::testing::PrintToString(l.traces);
         }},
        {"the peer answers the client's request with a Terminate-Request",
         [](auto& s, auto&, auto& t) {
             s.peerFirst = false;
             s.firstRequestAnswer = PppPeerScript::FirstRequestAnswer::Terminate;
             t.lcpPeerWait = 200ms;
         },
         PppDialOutcome::Failed,
         [](Link& l) {
             const auto traced = [&l](const std::string& start) {
                 return std::any_of(l.traces.begin(), l.traces.end(),
                                    [&start](const std::string& t) { return t.starts_with(start); });
             };
             EXPECT_TRUE(traced("[PPP][LCP]Terminate-request,C02105")) << ::testing::PrintToString(l.traces);
             EXPECT_EQ(l.From("C021", "06"), std::vector<std::string>{"627965"}) << "the Terminate is acknowledged";
         }},
        {"ACCM Nak: the next request carries the suggestion, inserted XON/XOFF are dropped",
         [](auto& s, auto&, auto&) {
             // Bit n of the ACCM stands for control character n. The suggested 000A0000 has bits
             // 17 and 19 set, which are 0x11 (XON) and 0x13 (XOFF), the characters the peer
             // inserts in this row.
             s.accmAnswer = PppPeerScript::AccmAnswer::Nak;
             s.insertXonXoff = true;
         },
         PppDialOutcome::Online,
         [](Link& l) {
             EXPECT_EQ(l.From("C021", "01"), (std::vector<std::string>{"020600000000", "0206000A0000"}));
             ASSERT_FALSE(l.traces.empty());
             // The trace holds protocol C021, code 03, identifier 01, the option 0206000A0000 and
             // the closing flag 7E. The length field and the FCS are not part of it.
             EXPECT_EQ(l.traces.front(), "[PPP][LCP]config-Nak, C02103010206000A00007E");
         }},
        {"ACCM Reject: the next request leaves it out",
         [](auto& s, auto&, auto&) { s.accmAnswer = PppPeerScript::AccmAnswer::Reject; }, PppDialOutcome::Online,
         [](Link& l) {
             // The second request has no options at all, hence the empty string: the ACCM was the
             // only option in the first one.
             EXPECT_EQ(l.From("C021", "01"), (std::vector<std::string>{"020600000000", ""}));
             ASSERT_FALSE(l.traces.empty());
             EXPECT_EQ(l.traces.front(), "[PPP][LCP]config-reject, C02104010206000000007E");
         }},
        {"PAP accepted; the data view never shows the password",
         [](auto& s, auto&, auto&) { s.auth = "PAP"; }, PppDialOutcome::Online,
         [](Link& l) {
             // PAP prefixes each field with its length: 04 and 75736572 for "user", then 06 and
             // 736563726574 for "secret". The password does go out on the line; it is the shown
             // text that must not hold it.
             EXPECT_EQ(l.From("C023", "01"), std::vector<std::string>{"047573657206736563726574"});
             // The search is for the octets of "secret" as spaced hex, the form they would have in
             // the data view.
             for (const std::string& s : l.sent)
                 EXPECT_EQ(s.find("73 65 63 72 65 74"), std::string::npos) << s;
         },
         {},
         Cat({kSetUpNotes, kNegotiationNotes, {"/* The period of authentication user in PAP */"}, kNcpNotes,
              kTerminateNotes})},
        {"PAP Nak ends the attempt; the peer never ends the link, so the module is escaped",
         [](auto& s, auto&, auto& t) {
             // No packet follows the Nak in this row, so the quiet time is cut to 1.5 s to keep
             // the test short.
             s.auth = "PAP";
             s.papAlwaysNak = true;
             t.stepQuiet = 1500ms;
         },
         PppDialOutcome::Failed,
         [](Link& l) {
             EXPECT_EQ(l.peer.Count("C023", "01"), 1) << "a refused password is not sent again";
             EXPECT_TRUE(l.Sent("ATH")) << "back to command mode";
             EXPECT_FALSE(l.peer.InDataMode());
         },
         {},
         Cat({kSetUpNotes, kNegotiationNotes, {"/* The period of authentication user in PAP */"}, kEscapeNotes,
              kRestoreNotes})},
        {"PAP Nak, then the peer's Terminate-Request: acknowledged, the module hangs up by itself",
         [](auto& s, auto&, auto&) {
             s.auth = "PAP";
             s.papAlwaysNak = true;
             s.terminateAfterAuthFailure = true;
         },
         PppDialOutcome::Failed,
         [](Link& l) {
             // Unlike the row before, the peer ends the link here. Once the Terminate is
             // acknowledged the module leaves data mode by itself, so neither "+++" nor ATH may be
             // sent.
             EXPECT_EQ(l.peer.Count("C023", "01"), 1);
             EXPECT_EQ(l.From("C021", "06"), std::vector<std::string>{"61757468"});
             EXPECT_FALSE(l.Sent("ATH")) << "NO CARRIER came";
             EXPECT_EQ(l.peer.RawReceived().find("+++"), std::string::npos);
         }},
        {"CHAP success", [](auto& s, auto&, auto&) { s.auth = "CHAP"; }, PppDialOutcome::Online,
         [](Link& l) {
             EXPECT_EQ(l.peer.Count("C223", "02"), 1);
             EXPECT_NE(std::find(l.traces.begin(), l.traces.end(), "[PPP]goto chap"), l.traces.end());
         },
         {},
         Cat({kSetUpNotes, kNegotiationNotes, {"/* The period of authentication user in CHAP */"}, kNcpNotes,
              kTerminateNotes})},
        {"CHAP failure; the peer never ends the link, so the module is escaped",
         [](auto& s, auto&, auto& t) {
             s.auth = "CHAP";
             s.chapFail = true;
             t.stepQuiet = 1500ms;
         },
         PppDialOutcome::Failed,
         [](Link& l) {
             EXPECT_TRUE(l.Sent("ATH"));
             EXPECT_FALSE(l.peer.InDataMode());
         }},
        {"CHAP failure, then the peer's Terminate-Request: acknowledged",
         [](auto& s, auto&, auto&) {
             s.auth = "CHAP";
             s.chapFail = true;
             s.terminateAfterAuthFailure = true;
         },
         PppDialOutcome::Failed,
         [](Link& l) {
             EXPECT_EQ(l.From("C021", "06"), std::vector<std::string>{"61757468"});
             EXPECT_FALSE(l.Sent("ATH")) << "NO CARRIER came";
         }},
        {"CHAP re-challenge is answered again",
         [](auto& s, auto&, auto&) {
             s.auth = "CHAP";
             // Two Responses, code 02, are expected: one for the authentication and one for the
             // repeated Challenge.
             s.chapRechallenge = true;
         },
         PppDialOutcome::Online, [](Link& l) { EXPECT_EQ(l.peer.Count("C223", "02"), 2); }},
        {"CHAP with a non-MD5 algorithm is Nak'd with MD5",
         [](auto& s, auto&, auto&) {
             s.auth = "CHAP";
             // The Nak expected below, 0305C22305, is option 3 (authentication protocol), length
             // 5, protocol C223 (CHAP) and algorithm 05 (MD5).
             s.chapAlgorithm = 0x80;
         },
         PppDialOutcome::Online,
         [](Link& l) { EXPECT_EQ(l.From("C021", "03"), std::vector<std::string>{"0305C22305"}); }},
        {"CHAP insisting on a non-MD5 algorithm fails",
         [](auto& s, auto&, auto& t) {
             s.auth = "CHAP";
             s.chapAlgorithm = 0x80;
             // The peer keeps to its algorithm after the Nak, so LCP finds no agreement. The count
             // of 0 Responses shows that the client does not go on to CHAP regardless; stepTotal
             // is cut to 1.5 s for this.
             s.chapTakesNak = false;
             t.stepTotal = 1500ms;
         },
         PppDialOutcome::Failed, [](Link& l) { EXPECT_EQ(l.peer.Count("C223", "02"), 0); }},
        {"IPCP Reject of the DNS options: the address alone is asked again",
         [](auto& s, auto& in, auto&) {
             s.ipcpAnswer = PppPeerScript::IpcpAnswer::RejectDns;
             // Two DNS servers add options 81 and 83 to the address option 03, each with length 06
             // and a zero value. After the Reject only option 03 is left, and after the Nak it
             // carries 0A404002.
             in.dnsCount = 2;
         },
         PppDialOutcome::Online,
         [&](Link& l) {
             auto requests = l.From("8021", "01");
             // The size is asserted before indexing, since a failed dial could leave fewer than
             // the three requests.
             ASSERT_GE(requests.size(), 3u);
             EXPECT_EQ(requests[0], "030600000000810600000000830600000000");
             EXPECT_EQ(requests[1], "030600000000");
             EXPECT_EQ(requests[2], "03060A404002");
             EXPECT_EQ(l.addresses.ownIp, assigned);
             EXPECT_EQ(l.addresses.bOwnDns1 + l.addresses.bOwnDns2, 0);
         }},
        {"IPCP Nak gives the DNS servers",
         [](auto&, auto& in, auto&) { in.dnsCount = 1; }, PppDialOutcome::Online,
         [](Link& l) {
             // The last request repeats what the peer suggested: 0306 0A404002 for the address and
             // 8106 08080808 for the first DNS server, 8.8.8.8.
             EXPECT_EQ(l.From("8021", "01").back(), "03060A4040028106" "08080808");
             EXPECT_EQ(l.addresses.ownDns1, (std::array<std::uint8_t, 4>{8, 8, 8, 8}));
         }},
        {"IPCP Reject of everything fails",
         [](auto& s, auto&, auto&) { s.ipcpAnswer = PppPeerScript::IpcpAnswer::RejectAll; },
         PppDialOutcome::Failed, [](Link&) {}, {},
         Cat({kSetUpNotes, kNegotiationNotes, kNcpNotes, {"/* The peer rejected every IPCP option */"}, kEscapeNotes,
              kRestoreNotes})},
        {"IPCP never answered: 12 requests in all",
         [](auto& s, auto&, auto& t) {
             s.ipcpAnswer = PppPeerScript::IpcpAnswer::None;
             // The first request and 11 resends make 12. The shorter interval changes how long
             // that takes, not the number.
             t.ipcpResend = 100ms;
         },
         PppDialOutcome::Failed, [](Link& l) { EXPECT_EQ(l.peer.Count("8021", "01"), 12); }},
        {"the peer terminates during authentication: acknowledged, no +++ or ATH",
         [](auto& s, auto&, auto&) {
             s.auth = "PAP";
             s.terminateInAuth = true;
         },
         PppDialOutcome::Failed,
         [](Link& l) {
             EXPECT_EQ(l.From("C021", "06"), std::vector<std::string>{"627965"});
             EXPECT_FALSE(l.Sent("ATH"));
             EXPECT_EQ(l.peer.RawReceived().find("+++"), std::string::npos);
             // The restoring commands may reach the simulator after Dial has returned, so they are
             // waited for rather than checked at once.
             EXPECT_TRUE(l.WaitFor([&] { return l.Sent("ATE1") && l.Sent("ATV1"); }));
         }},
        {"the peer terminates during authentication, the module is slow to hang up: escaped before any AT command",
         [](auto& s, auto&, auto&) {
             s.auth = "PAP";
             s.terminateInAuth = true;
             // The module stays in data mode although the Terminate was acknowledged. An AT
             // command written now would go to the peer as data, so the client has to escape
             // first.
             s.hangUpOnTerminateAck = false;
         },
         PppDialOutcome::Failed,
         [](Link& l) {
             EXPECT_EQ(l.From("C021", "06"), std::vector<std::string>{"627965"});
             EXPECT_TRUE(l.Sent("ATH"));
             EXPECT_FALSE(l.peer.InDataMode());
             EXPECT_TRUE(l.WaitFor([&] { return l.Sent("ATE1") && l.Sent("ATV1"); }));
             // What the peer received raw is what was written in data mode. Finding ATE1, ATV1 or
             // ATH there would mean that a command was sent before the escape took effect.
             const std::string data = l.peer.RawReceived();
             for (const char* command : {"ATE1", "ATV1", "ATH"})
                 EXPECT_EQ(data.find(command), std::string::npos) << command << " written in data mode";
         }},
        {"dial answered ERROR: no negotiation, no +++",
         [](auto& s, auto&, auto&) { s.dialReply = "ERROR"; }, PppDialOutcome::Failed,
         [](Link& l) {
             EXPECT_FALSE(l.Sent("ATH"));
             // The module did not enter data mode, so not one frame may reach the peer and there
             // is nothing to escape from.
             EXPECT_TRUE(l.peer.Received().empty());
         },
         {},
         Cat({kSetUpNotes, kRestoreNotes})},
        {"dial answered NO CARRIER", [](auto& s, auto&, auto&) { s.dialReply = "NO CARRIER"; },
         PppDialOutcome::Failed, [](Link& l) { EXPECT_FALSE(l.Sent("ATH")); }},
        {"ATE0 never answered: the set-up fails and the module's settings are restored",
         [](auto&, auto&, auto& t) { t.atStep = 300ms; }, PppDialOutcome::SetupFailed,
         [](Link& l) {
             EXPECT_TRUE(l.WaitFor([&] { return l.Sent("ATE1") && l.Sent("ATV1"); }));
             // A failed step ends the set-up: the dial command must not follow, while the echo and
             // response settings are still put back.
             EXPECT_FALSE(l.Sent("ATD*99#"));
         },
         {{"ATE0", {}, "", false, {}}},
         {"/* Use ATE0 to disable echo mode */", "/* Use ATE1 to enable echo mode */",
          "/* Use ATV1 to set the response format */"}},
        {"ATV0 refused: the set-up fails at once, with the step's own comment before ATE1",
         [](auto&, auto&, auto&) {}, PppDialOutcome::SetupFailed,
         [](Link& l) {
             EXPECT_TRUE(l.WaitFor([&] { return l.Sent("ATE1") && l.Sent("ATV1"); }));
             EXPECT_FALSE(l.Sent("AT+CGDCONT=1,\"IP\",\"cmnet\""));
             EXPECT_FALSE(l.Sent("ATD*99#"));
         },
         {{"ATV0", {}, "ERROR", false, {}}},
         {"/* Use ATE0 to disable echo mode */", "/* Use ATV0 to set the response format */",
          "/* Use ATE1 to enable echomode */", "/* Use ATV1 to set the response format */"}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PppPeerScript script;
        PppDialInputs inputs = defaults;
        PppTimings timings = Link::Quick();
        // setUp has to run before the Link is built, because the script and the timings are handed
        // over in the constructor.
        row.setUp(script, inputs, timings);
        Link link(script, timings);
        ASSERT_TRUE(link.rig.ok());
        if (!row.module.empty())
            link.rig.sim->AddScenario(row.module);
        // Non-zero lets the client go on; setting it to 0 from another thread is the user's stop.
        // It is passed by address and must outlive the calls that use it.
        std::atomic<int> busy{1};
        EXPECT_EQ(link.client->Dial(inputs, &busy), row.outcome);
        EXPECT_EQ(link.client->Online(), row.outcome == PppDialOutcome::Online);
        EXPECT_EQ(link.peer.BadFrames(), 0);
        row.check(link);
        // Failed and stopped dials have already closed up inside Dial. Only an online link is left
        // to terminate, and that has to take the module out of data mode again.
        if (row.outcome == PppDialOutcome::Online) {
            EXPECT_EQ(link.client->Terminate(&busy), PppTerminateOutcome::Closed);
            EXPECT_FALSE(link.client->Online());
            EXPECT_FALSE(link.peer.InDataMode());
        }
        // The comparison comes after Terminate, so the notes of an online row end with
        // kTerminateNotes. The mutex is held because Record may still append.
        if (!row.notes.empty()) {
            std::lock_guard lock(link.mutex);
            EXPECT_EQ(link.notes, row.notes);
        }
        // Collected last, so that the frames of the Terminate are also among those tshark decodes.
        auto frames = FramesOf(link.peer.RawReceived());
        g_clientFrames.insert(g_clientFrames.end(), frames.begin(), frames.end());
    }
}

// The open link: datagrams both ways, the peer's Echo-Request answered with the client's own magic number,
// an unknown protocol rejected, and the terminate when the peer never answers it (the module is brought back
// to command mode by "+++" after the guard time, then "ATH").
TEST(PppLink, OpenLinkCarriesUdpAndAnswersLcp)
{
    PppPeerScript script;
    script.answerTerminate = false;
    Link link(script);
    ASSERT_TRUE(link.rig.ok());
    std::atomic<int> busy{1};
    ASSERT_EQ(link.client->Dial({"user", "secret", PPP_AUTH_AUTO, 2, "AT+CGDCONT=1,\"IP\",\"cmnet\""}, &busy),
              PppDialOutcome::Online);

    // Once the link is open the peer probes it by itself with an Echo-Request and an unknown
    // protocol, so the test only waits for both answers.
    ASSERT_TRUE(link.WaitFor([&] { return !link.peer.EchoReplyMagic().empty() && link.peer.Count("C021", "08"); }))
        << "Echo-Reply and Protocol-Reject";
    // The client's requests carry no Magic-Number option, and without one the number in an
    // Echo-Reply has to be zero.
    EXPECT_EQ(link.peer.EchoReplyMagic(), "00000000") << "the client's magic number, not the peer's";
    // The data of a Protocol-Reject starts with the rejected protocol: four hex digits for two
    // octets.
    EXPECT_EQ(link.From("C021", "08").front().substr(0, 4), "8057");

    const Ipv4Address own{10, 64, 64, 2}, server{192, 168, 1, 20};
    // The payload holds the flag 7E, the escape 7D, XON, XOFF, a zero octet and 7F. The length 6
    // is given explicitly because the string would otherwise end at the zero octet.
    const std::string special("~}\x11\x13\x00\x7f", 6);
    for (const std::string& payload : {std::string("abc"), special, std::string(1400, 'x')}) {
        SCOPED_TRACE(payload.size());
        // The number of datagrams is taken before sending, so the wait below ends with the echo of
        // this payload and not with an earlier one.
        std::size_t before;
        {
            std::lock_guard lock(link.mutex);
            before = link.udp.size();
        }
        ASSERT_TRUE(link.client->SendUdp({own, server, 4321, 6004, payload}));
        ASSERT_TRUE(link.WaitFor([&] { return link.udp.size() > before; }));
        std::lock_guard lock(link.mutex);
        EXPECT_EQ(link.udp.back().payload, payload) << "echoed back";
        // The peer sends the datagram back with the ports exchanged, so the source port 4321
        // returns as the destination.
        EXPECT_EQ(link.udp.back().destinationPort, 4321);
    }
    // 1400 octets, sent in the loop, are the longest payload accepted. One more is refused with
    // false and nothing goes out, which is why the peer holds exactly three datagrams below.
    EXPECT_FALSE(link.client->SendUdp({own, server, 4321, 6004, std::string(1401, 'x')})) << "1401 octets";

    auto datagrams = link.peer.Datagrams();
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_EQ(datagrams[0].payload, "abc");
    // For "abc" the UDP length is 8 + 3 = 11, and the IP total length adds a 20-octet header: 31.
    EXPECT_EQ(datagrams[0].totalLength, 31);
    EXPECT_EQ(datagrams[0].udpLength, 11);
    for (const auto& d : datagrams)
        EXPECT_TRUE(d.checksumsGood);
    EXPECT_NE(datagrams[0].identification, datagrams[1].identification);
    EXPECT_NE(datagrams[1].identification, datagrams[2].identification);

    EXPECT_EQ(link.client->Terminate(&busy), PppTerminateOutcome::NoAnswer);
    EXPECT_FALSE(link.peer.InDataMode()) << "the escape was taken";
    EXPECT_TRUE(link.Sent("ATH"));
    EXPECT_TRUE(link.WaitFor([&] { return link.Sent("ATE1") && link.Sent("ATV1"); }));
    EXPECT_FALSE(link.client->Online());

    auto frames = FramesOf(link.peer.RawReceived());
    g_clientFrames.insert(g_clientFrames.end(), frames.begin(), frames.end());
}

// The peer ends the open link, or starts LCP afresh on it: a Terminate-Request is acknowledged at once, the
// page is told, and the close (the page's worker) waits for the module's NO CARRIER; a module still in data
// mode is escaped and hung up before any other AT command, and its settings are restored either way.
TEST(PppLink, PeerTerminateOnTheOpenLink)
{
    const struct {
        const char* what;
        bool hangUpOnTerminateAck;
        bool restart;  // a Configure-Request instead of the Terminate-Request
        bool escaped;
    } rows[] = {
        {"Terminate-Request, the module hangs up at once: nothing escaped", true, false, false},
        {"Terminate-Request, the module is slow to hang up: escaped", false, false, true},
        {"Configure-Request: the module stays in data mode and is escaped", true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PppPeerScript script;
        script.hangUpOnTerminateAck = row.hangUpOnTerminateAck;
        Link link(script);
        ASSERT_TRUE(link.rig.ok());
        std::atomic<int> busy{1};
        ASSERT_EQ(link.client->Dial({"user", "secret", PPP_AUTH_AUTO, 0, "AT+CGDCONT=1,\"IP\",\"cmnet\""}, &busy),
                  PppDialOutcome::Online);
        // The notes of the dial are counted first so that only those added by the close are
        // compared at the end.
        std::size_t notesBefore;
        {
            std::lock_guard lock(link.mutex);
            notesBefore = link.notes.size();
        }
        if (row.restart)
            link.peer.SendLcpRestart(*link.rig.sim);
        else
            link.peer.SendTerminate(*link.rig.sim);
        ASSERT_TRUE(link.WaitFor([&] { return link.peerEnded; }));
        // The link counts as offline from the peer's request on, before CloseAfterPeerEnded has
        // done its work.
        EXPECT_FALSE(link.client->Online());
        link.client->CloseAfterPeerEnded();
        // The module hangs up, or is escaped, only after the Terminate-Ack reached the peer.
        EXPECT_EQ(link.peer.Count("C021", "06"), row.restart ? 0 : 1);

        EXPECT_FALSE(link.peer.InDataMode());
        EXPECT_EQ(link.Sent("ATH"), row.escaped);
        const std::string data = link.peer.RawReceived();
        // The "+++" is written in data mode, so it shows in the peer's raw octets exactly when the
        // module had to be escaped.
        EXPECT_EQ(data.find("+++") != std::string::npos, row.escaped);
        for (const char* command : {"ATE1", "ATV1", "ATH"})
            EXPECT_EQ(data.find(command), std::string::npos) << command << " written in data mode";
        EXPECT_TRUE(link.WaitFor([&] { return link.Sent("ATE1") && link.Sent("ATV1"); }));
        std::lock_guard lock(link.mutex);
        const Notes closing(link.notes.begin() + long(notesBefore), link.notes.end());
        EXPECT_EQ(closing, Cat({row.escaped ? kEscapeNotes : Notes{},
                                {"/* Use ATE1 to enable echo mode */", "/* Use ATV1 to set the response format */"}}));
    }
}

// A peer that keeps the link alive with Echo-Requests from the moment IPCP is open: the link is online then,
// not once the peer falls silent. The stop is the user giving up after five Echo-Replies.
TEST(PppLink, EchoingPeerDoesNotHoldTheDial)
{
    PppPeerScript script;
    // The one-time probes of the open link are off, so the Echo-Replies counted below come from
    // the repeated requests alone.
    script.probeOpenLink = false;
    script.echoInterval = 300ms;
    PppTimings timings = Link::Quick();
    // A request every 300 ms means the line is never quiet for 3 s, and stepTotal is far longer
    // than the test needs. A dial that waited for silence would still be running at the fifth
    // reply, after about 1.5 s, and would be stopped instead of coming online.
    timings.finalQuiet = 3000ms;
    timings.stepTotal = 120s;
    Link link(script, timings);
    ASSERT_TRUE(link.rig.ok());
    std::atomic<int> busy{1};
    // A plain bool is enough: the predicate reads it with link.mutex held, and it is set under the
    // same mutex.
    bool dialEnded = false;
    std::thread stopper([&] {
        link.WaitFor([&] { return dialEnded || link.peer.Count("C021", "0A") >= 5; }, 60s);
        busy = 0;
    });
    const PppDialOutcome outcome =
        link.client->Dial({"user", "secret", PPP_AUTH_AUTO, 0, "AT+CGDCONT=1,\"IP\",\"cmnet\""}, &busy);
    {
        std::lock_guard lock(link.mutex);
        dialEnded = true;
        link.changed.notify_all();
    }
    // The join comes before the ASSERT, because an early return with a thread still joinable would
    // end the whole program.
    stopper.join();
    ASSERT_EQ(outcome, PppDialOutcome::Online);
    // Counting from the replies already sent shows that two more come after Dial has returned,
    // while busy is 0.
    const int replies = link.peer.Count("C021", "0A");
    EXPECT_TRUE(link.WaitFor([&] { return link.peer.Count("C021", "0A") >= replies + 2; }))
        << "the open link goes on answering";
    // The stopper has set busy to 0, which Terminate would take as the user's stop.
    busy = 1;
    EXPECT_EQ(link.client->Terminate(&busy), PppTerminateOutcome::Closed);
    EXPECT_FALSE(link.peer.InDataMode());
}

// A stop while LCP runs: no failure to report, but the module still goes back to command mode.
TEST(PppLink, StopDuringLcpStillHangsUp)
{
    PppPeerScript script;
    // A silent peer keeps the client in LCP for the unshortened lcpPeerWait, which gives the stop
    // time to arrive before the link is negotiated.
    script.peerFirst = false;
    script.accmAnswer = PppPeerScript::AccmAnswer::Nak;
    Link link(script);
    ASSERT_TRUE(link.rig.ok());
    std::atomic<int> busy{1};
    std::thread stopper([&] {
        // The user's stop comes once the module went into data mode.
        link.WaitFor([&] { return link.peer.InDataMode(); });
        busy = 0;
    });
    // EXPECT and not ASSERT, so that the join below is reached even when the outcome differs.
    EXPECT_EQ(link.client->Dial({"user", "secret", PPP_AUTH_AUTO, 0, "AT+CGDCONT=1,\"IP\",\"cmnet\""}, &busy),
              PppDialOutcome::Stopped);
    stopper.join();
    EXPECT_TRUE(link.Sent("ATH"));
    EXPECT_FALSE(link.peer.InDataMode());
    EXPECT_FALSE(link.client->Online());
}

// Every frame the client sent above, decoded by an independent dissector.
TEST(PppLink, TsharkAcceptsEveryFrameTheClientSent)
{
    if (!test::ProgramAvailable("tshark"))
        GTEST_SKIP() << "tshark not installed";
    ASSERT_FALSE(g_clientFrames.empty());
    // The process id in the name keeps test runs at the same time from writing to one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("corv_ppp_link_" + std::to_string(getpid()) + ".pcap")).string();
    test::WriteHdlcPcap(path, g_clientFrames);
    std::vector<std::string> argv = {"tshark", "-n"};
    for (const std::string& o : test::HdlcPcapTsharkOptions())
        argv.push_back(o);
    // tshark does not verify IP and UDP checksums unless told to, and the status cells would then
    // not read "1". The "-r" has to stay last here because the path is appended directly after it.
    for (const char* o : {"-o", "ip.check_checksum:TRUE", "-o", "udp.check_checksum:TRUE", "-r"})
        argv.push_back(o);
    argv.push_back(path);
    // The order of these fields fixes the cell numbers used below: 1 is the FCS status, 2
    // malformed, 3 and 4 the IP and UDP checksum status, 5 the UDP length. The protocols in cell 6
    // only help to read a failure.
    for (const char* f : {"-T", "fields", "-E", "separator=/t", "-e", "frame.number", "-e", "ppp.fcs.status", "-e",
                          "_ws.malformed", "-e", "ip.checksum.status", "-e", "udp.checksum.status", "-e",
                          "udp.length", "-e", "frame.protocols"})
        argv.push_back(f);
    auto run = test::RunProgram(argv, 120s);
    // Removed before the assertions, so that a failed one does not leave the capture behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(run.started && !run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    std::size_t count = 0, udp = 0;
    bool sawAbc = false;
    while (std::getline(lines, line)) {
        ++count;
        std::vector<std::string> cells;
        std::istringstream in(line);
        std::string cell;
        while (std::getline(in, cell, '\t'))
            cells.push_back(cell);
        // getline yields no cell for an empty field at the end of a line. Padding to seven makes
        // the indexes below valid for such lines too.
        cells.resize(7);
        SCOPED_TRACE(line);
        EXPECT_EQ(cells[1], "1") << "FCS";
        EXPECT_EQ(cells[2], "") << "malformed";
        // The UDP status is empty in a frame without UDP, such as an LCP or IPCP packet, so the IP
        // and UDP checks apply to datagrams alone.
        if (!cells[4].empty()) {
            ++udp;
            EXPECT_EQ(cells[3], "1") << "IP header checksum";
            EXPECT_EQ(cells[4], "1") << "UDP checksum";
            sawAbc = sawAbc || cells[5] == "11";
        }
    }
    // One line per frame: a smaller count would mean that frames were lost in the capture or in
    // the decoding.
    EXPECT_EQ(count, g_clientFrames.size());
    // The three payloads of OpenLinkCarriesUdpAndAnswersLcp are the only datagrams collected. A
    // test that adds UDP frames to g_clientFrames has to raise this number.
    EXPECT_EQ(udp, 3u);
    EXPECT_TRUE(sawAbc) << "\"abc\" as a UDP length of 11";
}

}  // namespace
}  // namespace corv
