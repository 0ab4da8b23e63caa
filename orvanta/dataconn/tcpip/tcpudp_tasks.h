// The TCP/UDP page's tasks on the module's own TCP/IP stack, in both command dialects: activating and
// deactivating the PDP context, opening and closing the connection, sending data and asking for its
// acknowledgement, and the echo-server step. Each runs on the calling worker thread, explains its steps
// in the data view with comment lines and tells the user about failures through the message callback.
#pragma once

#include "orvanta/core/display_sink.h"
#include "orvanta/core/send_and_wait.h"

#include <atomic>
#include <functional>
#include <string>

namespace corv {

class SendEngine;
class SharedRxBuffers;

struct TcpUdpLink {
    AtChannel* channel = nullptr;
    SendEngine* engine = nullptr;
    SharedRxBuffers* buffers = nullptr;
    DisplayTextFn display;  // comment lines; empty: DisplayText
    // A message box with an OK button; returns when the user closed it.
    std::function<void(const std::string& text)> message;
    // m_bTcpUdpActive of the application.
    std::atomic<int>* contextActive = nullptr;
};

// Family 0 speaks the family-0 dialect; 1 and 2 the family-1/2 dialect.
inline bool UsesFamily0Dialect(int family) { return family == 0; }

struct ActivateRequest {
    int family = 1;
    std::string apn;  // blanks are removed before use
    std::string user;
    std::string password;
    int auth = 0;  // 0 None, 1 PAP, 2 CHAP, 3 PAP or CHAP
};
struct ActivateOutcome {
    bool active = false;
    std::string address;
};
ActivateOutcome RunActivate(const TcpUdpLink& link, const RunningFlag* running, const ActivateRequest& request);

struct OpenRequest {
    int family = 1;
    bool byIp = true;  // "IP" ticked: the address is dotted; else a server name
    std::string address;
    bool udp = false;
    int accessMode = 1;  // 0 buffer, 1 direct push
    std::string port;
};
// True when the connection is open; "Fail to connect to server!" otherwise.
bool RunOpen(const TcpUdpLink& link, const RunningFlag* running, const OpenRequest& request);
// Closes the connection; false (after "Fail to close the connection!") when the module refused or did not
// answer the close.
bool RunClose(const TcpUdpLink& link, const RunningFlag* running, int family);
// Deactivates the context; false (after "Fail to deact!") when the module refused or did not answer.
bool RunDeact(const TcpUdpLink& link, const RunningFlag* running, int family);

struct SendRequest {
    int family = 1;
    std::string data;
    bool echoMode = false;
    bool autoQuery = true;
    bool tcp = true;
    int intervalMs = 1000;
};
inline constexpr std::size_t kMaxSendLength = 1460;
inline constexpr std::size_t kMaxEchoSendLength = 1458;
// The interval of the automatic queries is valid from 1 to 15000 ms.
bool ValidQueryInterval(long interval);
// Sends the data after the module's "> " prompt and, when asked, queries until the peer acknowledged it.
// True when the module reported the data sent.
bool RunSend(const TcpUdpLink& link, const RunningFlag* running, const SendRequest& request);

// The echo-server step: the module's IMEI, the request "$ECHO&IMEI=<imei>" CR LF sent over the open
// connection, and the wait for the server's answer holding it. Non-zero when the answer came.
int TcpEchoTest(const TcpUdpLink& link, const RunningFlag* running, int family);

}  // namespace corv
