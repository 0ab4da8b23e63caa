// The module's own TCP/IP stack for tests, in both command dialects: SIM and registration state, the PDP
// context, one connection that opens a real socket on the host to a loopback server, data sent after the
// "> " prompt, data from the server handed to the client in buffer mode (notice, then a read command) or
// pushed with its notice, acknowledgement queries, the notice when the server closes, and the cell locator's
// position over the context.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corv::modemsim {

class TcpIpModule {
public:
    // 0: the family-0 dialect ("AT+JIACT", "AT+JIOPEN="TCP",...", "CONNECT OK", "IPD<n>TCP:" data, "CLOSED");
    // 1 or 2: the family-1/2 dialect (context 1, connection 0, "+JIOPEN:" results, "+JIURC:" notices).
    explicit TcpIpModule(int family) : m_family(family) {}
    ~TcpIpModule();
    TcpIpModule(const TcpIpModule&) = delete;
    TcpIpModule& operator=(const TcpIpModule&) = delete;

    // The state the module reports; set before the commands arrive.
    std::string cpin = "READY";      // "+CPIN: <cpin>"
    int cgregStat = 1;               // "+CGREG: 0,<stat>"
    std::string localIp = "10.64.12.7";
    std::string imei = "861234567890123";  // empty: AT+GSN answers OK without it
    // The position the cell locator (AT+JCELLLOC=1) gives while the context is up.
    std::string cellLongitude = "121.473701";
    std::string cellLatitude = "31.230416";
    int openError = 0;               // family 1/2: error code of "+JIOPEN:" when the socket connects
    // Commands (regular expressions, as in a scenario row) the module answers with ERROR.
    std::vector<std::string> failing;
    // Bytes the acknowledgement queries report as sent but not yet acknowledged by the peer.
    std::atomic<int> unacknowledged{0};
    // Takes the data after the send prompt but answers "SEND FAIL" and writes nothing to the socket.
    std::atomic<bool> sendFails{false};

    // How the module answers the context's deactivation from now on: "OK" (it deactivates), "ERROR" (it
    // refuses and the context stays), or nothing at all (empty). Any thread.
    void SetDeactivationAnswer(std::string answer);

    // Installs the module's rows in front of the simulator's other rows.
    void Install(ModemSim& sim);

    bool ContextActive() const { return m_context.load(); }
    bool Connected() const;
    // The access mode of the last family-1/2 open (0 buffer, 1 direct push), -1 before any.
    int AccessMode() const { return m_accessMode.load(); }
    // The AT+JICSGP command lines as received.
    std::vector<std::string> ContextCommands() const;

private:
    void Open(ModemSim& sim, const std::string& protocol, const std::string& host, const std::string& port);
    void CloseSocket();
    void Reader(ModemSim* sim, int fd, int stopFd);
    void Deliver(ModemSim& sim, const std::string& bytes);
    std::string TakeBuffered(std::size_t max);

    int m_family;
    std::atomic<bool> m_context{false};
    std::atomic<int> m_accessMode{-1};
    mutable std::mutex m_lock;
    int m_fd = -1;
    bool m_udp = false;
    int m_stop[2] = {-1, -1};
    std::thread m_reader;
    std::string m_buffered;  // buffer mode: data from the server not yet read
    std::size_t m_sentTotal = 0;
    std::vector<std::string> m_contextCommands;
    std::string m_deactAnswer = "OK";
};

}  // namespace corv::modemsim
