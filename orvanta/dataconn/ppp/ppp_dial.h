// The dial page's own PPP client on the module's AT port: the dial (AT set-up, "ATD*99#", LCP, PAP or CHAP,
// IPCP), the link while it is up (UDP datagrams both ways, the peer's LCP requests answered) and the
// terminate (LCP Terminate-Request, back to command mode).
//
// Received octets come from the receive path (OnReceived, on the user-interface thread) unchanged: while a
// dial or terminate runs they are queued for its worker, while the link is up they are cut into frames at
// once. Nothing is taken from the bounded hex text of the shared receive buffers, so no frame is lost.
#pragma once

#include "orvanta/dataconn/ppp/ppp_frame_codec.h"
#include "orvanta/dataconn/ppp/ppp_udp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace corv {

// What the client needs of the page and the port.
struct PppClientIo {
    // An AT command through the send engine; "+++" goes without CR LF.
    std::function<void(const std::string& text, bool withCrLf)> sendCommand;
    // One escaped frame, unchanged.
    std::function<void(std::string_view octets)> sendBytes;
    // A comment line ("/* ... */") and a sent frame as spaced hex, into the data view.
    std::function<void(const std::string& text)> note;
    std::function<void(const std::string& text)> sent;
    // The data view shows received blocks as hex while this is on.
    std::function<void(bool on)> setRxHex;
    // A data view that shows its lines as hex goes back to text, so that the frames shown as spaced hex text
    // read as they are and not as the hex of that text.
    std::function<void()> showAsText;
    // The addresses the peer confirmed, once IPCP is done.
    std::function<void(const PppIpcpState& ipcp)> showAddresses;
    // One line of the negotiation log ("orvatna.log").
    std::function<void(const std::string& line)> logLine;
    // While the link is up: a UDP datagram received, and the peer ending the link.
    std::function<void(const UdpDatagram& datagram)> udpReceived;
    // The peer ended the link (Terminate-Request) or started it afresh (Configure-Request): the link is down,
    // and received octets wait for CloseAfterPeerEnded, which the page runs on a worker. Called with the
    // receive lock held, on the thread that cut the frame.
    std::function<void()> peerTerminated;
    // A line for a developer who watches the negotiation from outside (the debug output); may be left empty.
    std::function<void(const std::string& text)> trace;
};

struct PppDialInputs {
    std::string user;
    std::string password;
    int authPreference = PPP_AUTH_AUTO;
    int dnsCount = 0;         // position of the DNS-number list: 0, 1 or 2 servers asked for
    std::string mainCommand;  // the command that defines the PDP context
};

// The waits of the client, in milliseconds of the monotonic clock.
struct PppTimings {
    std::chrono::milliseconds atStep{5000};
    std::chrono::milliseconds lcpPeerWait{3000};
    std::chrono::milliseconds stepTotal{20000};
    std::chrono::milliseconds stepQuiet{5000};
    std::chrono::milliseconds ipcpPeerWait{3000};
    std::chrono::milliseconds ipcpQuiet{3000};
    std::chrono::milliseconds ipcpResend{3000};
    std::chrono::milliseconds ipcpTotal{60000};
    std::chrono::milliseconds finalQuiet{3000};
    std::chrono::milliseconds terminateQuiet{5000};
    std::chrono::milliseconds commandMode{5000};  // each wait for the module's answer to "+++" and "ATH"
    std::chrono::milliseconds guard{1000};        // escape guard time: silence before and after "+++"
    std::chrono::milliseconds restorePause{500};
};

// SetupFailed: an AT step of the set-up failed; Failed: the dial or the negotiation; Stopped: the busy flag
// was cleared.
enum class PppDialOutcome { Online, Failed, SetupFailed, Stopped };
enum class PppTerminateOutcome { Closed, NoAnswer };

// The text of the dial step's answer: CONNECT in either result form starts the negotiation, the other final
// results of a dial end it. Unknown: no final result yet.
enum class DialReply { Unknown, Connect, Refused };
DialReply ClassifyDialReply(std::string_view line);

class PppClient {
public:
    static constexpr int kMaxResends = 11;

    explicit PppClient(PppClientIo io, PppTimings timings = {});

    // Worker threads. running is the busy flag: cleared, it ends every wait at once.
    PppDialOutcome Dial(const PppDialInputs& inputs, const std::atomic<int>* running);
    PppTerminateOutcome Terminate(const std::atomic<int>* running);
    // After peerTerminated: waits for the module's NO CARRIER, brings it back to command mode when it stays
    // in data mode, and restores its echo and result format, as a dial that the peer ended does.
    void CloseAfterPeerEnded();
    // Ends every wait of a running worker, its clean-up included (the page is going away).
    void Abort();
    // The port went while a worker ran: every wait ends as with Abort, and nothing more is sent or noted
    // (the clean-up's escape, hang-up and restore commands would reach no module). Any thread.
    void PortGone();
    // The port under the link is gone: the link is down at once, without a frame to the peer (none would
    // reach it). User-interface thread.
    void LinkLost();

    // Every block the port delivers while a worker runs or the link is up; user-interface thread.
    void OnReceived(std::string_view octets);
    // The link state the dial set up, for OnReceived and SendUdp; readers on the UI thread.
    bool Online() const { return m_online.load(); }

    // Sends one datagram over the link (user-interface thread). False when the link is down or the payload
    // does not fit the peer's MRU.
    bool SendUdp(const UdpDatagram& datagram);
    // The payload that fits one frame: 1400 octets, less when the peer's MRU is smaller.
    std::size_t MaxUdpPayload() const;

    const PppLinkState& LinkState() const { return m_state; }

private:
    struct Frame {
        std::string protocol, code, id, data;
        std::string information;  // everything after the protocol field, for the rejects
    };
    enum class Wait { Frame, Timeout, Stopped };
    using Clock = std::chrono::steady_clock;
    // One dial's negotiation: its flags, the table of its steps and the runner that goes through them.
    struct DialRun;

    // Worker side.
    void Note(const std::string& text) const;
    void SendFrame(const std::string& protocol, const std::string& code, const std::string& id,
                   const std::string& data, bool withLinkAccm, const std::string& shownData = {});
    void SendCommand(const std::string& text, bool withCrLf);
    bool TakeBytes(Clock::time_point until, const std::atomic<int>* running);
    // A final result line that the wait accepts: 1 found, 0 refused (ERROR and the like), -1 time-out, -2 stop.
    int WaitForLine(const std::function<int(std::string_view line)>& judge, std::chrono::milliseconds limit,
                    const std::atomic<int>* running);
    Wait NextFrame(Frame& frame, Clock::time_point start, std::chrono::milliseconds total,
                   std::chrono::milliseconds quiet, const std::atomic<int>* running, bool logPasses = false);
    Wait NextFrameUntil(Frame& frame, const std::function<Clock::time_point()>& deadline,
                        const std::atomic<int>* running, bool logPasses);
    bool Stopped(const std::atomic<int>* running) const;
    void Pause(std::chrono::milliseconds pause);
    void ClearReceived();
    void SendOwnLcpRequest();
    void SendProtocolReject(const Frame& frame);
    void Keep(const Frame& frame) { m_kept = frame; m_hasKept = true; }
    // Answers for the open link: Echo-Request, Terminate-Request and unknown protocols. True when handled.
    bool AnswerOpenLink(const Frame& frame, bool& terminated);
    // "+++" between guard times, then "ATH".
    void BackToCommandMode();
    // After a refused authentication: waits for the peer's Terminate-Request and acknowledges it. True when
    // the peer ended the link.
    bool AwaitPeerTerminate(const std::atomic<int>* running);
    void RestoreModuleSettings(const char* atv1Comment);
    // The end of a link in data mode: the module's hang-up awaited when the peer ended the link, the escape
    // when it is still in data mode, then its settings restored.
    void LeaveDataMode(bool peerEnded, bool dataMode, const char* atv1Comment);
    std::string OwnIpcpOptions() const;
    void LogPass(int line);

    // Online side (UI thread).
    void OnlineFrame(const std::string& decoded);
    // Answers every whole frame of m_onlineCollected; m_rxMutex held.
    void CutOnlineFrames();

    PppClientIo m_io;
    PppTimings m_timings;
    CPppFrameCodec m_codec;        // worker's frame buffer
    CPppFrameCodec m_onlineCodec;  // the UI thread's

    PppLinkState m_state;
    std::string m_ownLcpOptions;   // the client's own LCP request, less what the peer rejected
    std::uint32_t m_receiveAccm = 0xFFFFFFFFu;
    std::atomic<bool> m_online{false};
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_portGone{false};
    int m_rejectIdentifier = 0x40;
    std::uint16_t m_ipIdentification = 0;
    int m_lcpIdentifier = 1;

    // Octets for the worker.
    std::mutex m_rxMutex;
    std::condition_variable m_rxChanged;
    std::string m_rxQueue;

    // Worker state of one run.
    std::string m_text;       // AT replies not yet judged
    std::string m_collected;  // hex text of received frames not yet cut
    Frame m_kept;
    bool m_hasKept = false;
    Clock::time_point m_lastActivity;
    Clock::time_point m_lastSend;
    std::mutex m_sendMutex;   // frames from the worker and the UI thread never interleave

    std::string m_onlineCollected;
};

// The negotiation log: each line appended to the file and the file closed again.
class CPppLogFile {
public:
    explicit CPppLogFile(std::string path) : m_path(std::move(path)) {}
    // The line goes in whole or not at all: false when the file cannot be opened or takes only part of it (that
    // part is cut off again). What is not a regular file at the path is refused without waiting on it.
    bool Append(const std::string& line) const;

private:
    std::string m_path;
};

// "TestitemDlg_pppdial,<line>,YYYY-MM-DD hh:mm:ss <hex>\r\n" with the local time.
std::string FormatPppLogLine(int sourceLine, const std::string& hex);

}  // namespace corv
