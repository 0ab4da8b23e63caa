// Everything the module sends on the AT port passes through here, one block at a time, on the UI thread:
// the block is shown, fed to the PPP client while a link is up, cut into lines for the line receivers,
// appended to the shared receive buffers (waking the threads that wait for replies) and finally offered
// to the SMS or TCP/UDP page when that page is shown.
#pragma once

#include "orvanta/core/display_sink.h"
#include "platform/message.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

class SharedRxBuffers;
class RxWakeup;

inline constexpr unsigned WM_RX_LINE = 1588;  // data: the line without CR LF; wParam and lParam 0

// The page whose unsolicited results the receive path looks for.
enum class RxPage { Other, Sms, TcpUdp };

struct ReceivePathSinks {
    DisplayTextFn display;
    std::function<bool()> pppOnline;                    // m_bPppOnline
    std::function<void(std::string_view bytes)> pppFeed;  // PppFeedReceived
    SharedRxBuffers* buffers = nullptr;
    RxWakeup* wakeup = nullptr;
    // SMS page
    std::function<void(int index)> pushNewMessageIndex;
    // TCP/UDP page
    std::function<void(const std::string& text)> tcpAppendReceived;
    std::function<bool()> tcpEchoMode;
    std::function<void()> tcpSetConnClosed;
    std::function<void()> tcpSetPdpDeactivated;
};

class ReceivePath {
public:
    static constexpr std::size_t kLineBufferSize = 5120;
    static constexpr std::size_t kSmsCollectLimit = 2000;
    static constexpr std::size_t kTcpCollectLimit = 1500;
    // The largest data block a module hands over at once: a read of 1500 bytes, or an echo server's answer
    // to the page's largest send with the server's 42-character header in front.
    static constexpr std::size_t kLargestDataBlock = 1542;

    explicit ReceivePath(ReceivePathSinks sinks);

    // Line receivers get every complete line, in the order registered. Receivers may be registered from
    // any thread, also while blocks are being handled.
    void RegisterLineReceiver(MessageTarget* target);
    void SetModuleFamily(int family) { m_family = family; }
    // A page switch drops what was collected for the previous page.
    void SetCurrentPage(RxPage page);
    // m_bRxAsHex: show received blocks as spaced hex (set by the PPP threads while they negotiate).
    void SetRxAsHex(bool on) { m_bRxAsHex = on; }

    // One received block (handler of WM_PORT_RXDATA).
    void OnPortRxData(std::string_view block);

    const std::string& CollectedText() const { return m_strUrcBuffer; }

private:
    void CutLines(std::string_view block);
    // Hands the collected line to the line receivers and starts the next.
    void EndLine();
    void DisplayMasked(std::string_view text);
    // A run of bytes without a CR, stored as StoreLineByte stores each.
    void StoreLineBytes(std::string_view run);
    void StoreLineByte(char c);
    void BroadcastLine(const std::string& line);
    void DispatchReceived(std::string_view block);
    void SmsStep(std::string_view text);
    void TcpStep(std::string_view text);
    void TcpStepFamily0();
    void TcpStepJird();
    // Where the first data header of the collected text starts when it announces a block of at most
    // kLargestDataBlock bytes (or is not whole yet); npos otherwise.
    std::size_t PendingDataHeader() const;
    void HandPayload(std::string payload);

    ReceivePathSinks m_sinks;
    std::mutex m_csRxLineWnds;
    std::vector<MessageTarget*> m_vecRxLineWnds;
    int m_family = 0;
    std::atomic<RxPage> m_page{RxPage::Other};
    std::atomic<bool> m_bRxAsHex{false};
    std::string m_line;        // the line collected so far, across blocks
    std::string m_heldText;    // the end of a block that may begin a secret, shown with the next block
    bool m_pendingCr = false;  // the last byte seen was a CR not yet known to end a line
    std::string m_strUrcBuffer;
};

// "0D0A41" -> "0D 0A 41": blanks removed, then one blank between pairs when more than 2 characters remain.
std::string SpaceHexPairs(std::string_view hex);
// The echo server puts a 42-character header "CORVANE ECHO SERVER [..] .. ]" before the echoed data and a
// CR LF after it; what is left is the data the module sent.
std::string StripEchoServerHeader(const std::string& payload);

// The header of one TCP data block of the module family 0: "IPD" then the length in decimal, an optional
// "TCP" or "UDP", then ':' ("IPD5TCP:hello", "IPD62:..."). Returns the header's length and the payload
// length, or nothing when the text at `at` is not such a header.
struct IpdHeader {
    std::size_t headerLength = 0;
    std::size_t payloadLength = 0;
};
bool ParseIpdHeader(std::string_view text, std::size_t at, IpdHeader& header);
// True when the text at `at` is the start of such a header that ends with the text ("IPD1", "IPD12TC").
bool IpdHeaderIncomplete(std::string_view text, std::size_t at);

}  // namespace corv
