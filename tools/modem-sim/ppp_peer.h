// The network side of a PPP link behind the simulated module, for tests: after "ATD*99#" the module answers
// CONNECT and hands the line to this peer, which negotiates LCP, PAP or CHAP and IPCP as its script says,
// answers UDP datagrams by sending them back, and returns the module to command mode on "+++" after a guard
// time of silence or when the link is terminated.
//
// The peer frames, escapes and checks its frames (FCS-16, IP and UDP checksums) with code of its own; CHAP
// responses are checked with OpenSSL's MD5.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace corv::modemsim {

struct PppPeerScript {
    // The final result of "ATD*99#": "CONNECT" hands the line over; "ERROR", "NO CARRIER" and the like do not.
    std::string dialReply = "CONNECT";
    // The peer sends its LCP Configure-Request right behind CONNECT; otherwise only after the client's.
    bool peerFirst = true;
    // How the peer, when it waits for the client, answers the client's first LCP request: acknowledge it; send
    // its own Configure-Request in front of the Ack; end the link with a Terminate-Request instead.
    enum class FirstRequestAnswer { Ack, OwnRequestFirst, Terminate } firstRequestAnswer = FirstRequestAnswer::Ack;
    // What the peer does with the client's ACCM option the first time: accept it, Nak it (asking for XON
    // and XOFF to be escaped) or reject it.
    enum class AccmAnswer { Ack, Nak, Reject } accmAnswer = AccmAnswer::Ack;
    // Authentication the peer asks for: none, "PAP" or "CHAP" with this algorithm octet.
    std::string auth;
    std::uint8_t chapAlgorithm = 0x05;
    // The peer takes the client's Nak of its algorithm (MD5 instead).
    bool chapTakesNak = true;
    std::string user = "user";
    std::string password = "secret";
    // PAP: the peer Naks every request (true) or checks the name and password.
    bool papAlwaysNak = false;
    // CHAP: a second Challenge after the first good Response; Failure whatever the Response.
    bool chapRechallenge = false;
    bool chapFail = false;
    // The peer ends the link with a Terminate-Request instead of authenticating.
    bool terminateInAuth = false;
    // After a failed authentication (PAP Nak, CHAP Failure) the peer ends the link with a Terminate-Request.
    bool terminateAfterAuthFailure = false;
    // On the client's Terminate-Ack the module hangs up ("NO CARRIER"); false: it stays in data mode until
    // it is escaped.
    bool hangUpOnTerminateAck = true;
    // The peer sends its IPCP Configure-Request (its own address) as soon as IPCP may start.
    bool peerIpcpFirst = true;
    // How the peer answers the client's IPCP request: Nak the 0.0.0.0 addresses with those below and Ack the
    // next request; reject the DNS options first; reject everything; never answer.
    enum class IpcpAnswer { NakThenAck, RejectDns, RejectAll, None } ipcpAnswer = IpcpAnswer::NakThenAck;
    std::array<std::uint8_t, 4> peerIp{10, 64, 64, 1};
    std::array<std::uint8_t, 4> assignedIp{10, 64, 64, 2};
    std::array<std::uint8_t, 4> dns1{8, 8, 8, 8};
    std::array<std::uint8_t, 4> dns2{8, 8, 4, 4};
    // Datagrams are sent back to the client (an echo server behind the network).
    bool echoUdp = true;
    // Once the link is up the peer only counts the frames it gets (a sink for throughput measurements).
    bool countOnlyWhenOpen = false;
    // Once the link is up: an LCP Echo-Request and an IPV6CP Configure-Request go to the client.
    bool probeOpenLink = true;
    // Above zero: once the link is up the peer keeps it alive with LCP Echo-Requests, the next one this long
    // after the client's Echo-Reply to the last.
    std::chrono::milliseconds echoInterval{0};
    // A modem on the way puts XON and XOFF into the peer's frames (the client's ACCM asks to drop them).
    bool insertXonXoff = false;
    // On the client's Terminate-Request: Terminate-Ack, then the module hangs up ("NO CARRIER").
    bool answerTerminate = true;
    // The silence the module needs before and after "+++".
    std::chrono::milliseconds escapeGuard{800};
};

class PppPeer {
public:
    struct Packet {
        std::string protocol, code, id, data;  // upper-case hex
    };
    struct Datagram {
        std::array<std::uint8_t, 4> source{}, destination{};
        std::uint16_t sourcePort = 0, destinationPort = 0, identification = 0, totalLength = 0, udpLength = 0;
        std::string payload;
        bool checksumsGood = false;
    };

    explicit PppPeer(PppPeerScript script);
    // The dial, the PDP context and ATH, in front of the simulator's other rows.
    void Install(ModemSim& sim);

    std::vector<Packet> Received() const;
    // Every octet the client sent in data mode, and the frames whose check sequence was wrong.
    std::string RawReceived() const;
    int BadFrames() const;
    std::vector<Datagram> Datagrams() const;
    std::size_t DatagramCount() const;
    // Waits until `count` datagrams have come, or a damaged frame says they never all will; false when the
    // time-out passed first.
    bool WaitForDatagrams(std::size_t count, std::chrono::milliseconds timeout) const;
    // Frames counted while the link was up and the peer only counted.
    std::size_t CountedFrames() const { return m_counted.load(); }
    int Count(const std::string& protocol, const std::string& code) const;
    bool LinkOpen() const;
    bool InDataMode() const;
    // The magic-number field of the client's Echo-Reply, as hex; empty before one came.
    std::string EchoReplyMagic() const;
    // Sends a UDP datagram to the client (link open).
    void SendDatagram(ModemSim& sim, const Datagram& datagram);
    // Ends the link from the network side.
    void SendTerminate(ModemSim& sim);
    // Starts LCP afresh on the open link (the network renegotiates); the module stays in data mode.
    void SendLcpRestart(ModemSim& sim);

private:
    void OnBytes(ModemSim& sim, std::string_view bytes);
    void OnFrame(ModemSim& sim, const std::string& frame);
    void OnLcp(ModemSim& sim, const Packet& p);
    void OnIpcp(ModemSim& sim, const Packet& p);
    void OnIpv4(ModemSim& sim, const std::string& packet);
    void SendPacket(ModemSim& sim, const std::string& protocol, int code, int id, const std::string& data,
                    std::chrono::milliseconds after = {});
    void SendRaw(ModemSim& sim, const std::string& protocol, const std::string& information,
                 std::chrono::milliseconds after = {});
    void AuthFailed(ModemSim& sim);
    void SendOwnLcpRequest(ModemSim& sim);
    void SendOwnIpcpRequest(ModemSim& sim);
    void LcpMaybeOpen(ModemSim& sim);
    void StartIpcp(ModemSim& sim);
    void IpcpMaybeOpen(ModemSim& sim);
    void HangUp(ModemSim& sim);
    // A new dial: the negotiation state of the link before is dropped.
    void NewLink();

    PppPeerScript m_script;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_recorded;  // a datagram or a damaged frame was recorded
    std::vector<Packet> m_received;
    std::string m_raw;
    std::vector<Datagram> m_datagrams;
    std::string m_echoMagic;
    int m_badFrames = 0;

    // Simulator thread only.
    std::string m_frame;
    bool m_inFrame = false;
    bool m_escape = false;
    int m_pluses = 0;
    std::chrono::steady_clock::time_point m_lastByte{};
    std::chrono::steady_clock::time_point m_plusStart{};
    std::atomic<bool> m_dataMode{false};
    std::uint32_t m_sendAccm = 0xFFFFFFFFu;
    std::string m_ownLcp;
    int m_lcpId = 0x20;
    bool m_lcpAckedClient = false, m_lcpAckedByClient = false, m_lcpOpen = false;
    bool m_accmAnswered = false;
    int m_challengeId = 0x30;
    std::string m_challenge;
    bool m_rechallenged = false;
    bool m_ipcpStarted = false;
    std::string m_ownIpcp;
    int m_ipcpId = 0x50;
    bool m_ipcpAckedClient = false, m_ipcpAckedByClient = false;
    std::atomic<bool> m_open{false};
    std::atomic<std::size_t> m_counted{0};
    bool m_dnsRejected = false;
    std::atomic<std::uint16_t> m_ipId{0x100};  // a test may send while the peer echoes
    int m_echoId = 0x60;
};

}  // namespace corv::modemsim
