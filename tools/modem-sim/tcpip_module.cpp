/*
 * Answers a modem's TCP/IP commands by driving a real loopback socket. Install registers the
 * scenario rows; an open is accepted only once AT+JIACT has set m_context, and Open then connects
 * and starts a thread running Reader. Reader passes incoming bytes to Deliver, which injects them
 * into the simulator's output or parks them in m_buffered for AT+JIRD, while AT+JISEND writes to
 * the socket itself. m_lock guards the descriptors, buffer and counter that the command actions
 * share with that thread. CloseSocket stops and joins the thread, and runs before a new
 * connection, on AT+JICLOSE, on a granted deactivation and on destruction.
 */
#include "tools/modem-sim/tcpip_module.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <regex>

namespace corv::modemsim {
namespace {

// The result holds iterators into `line`, so the caller must keep that string alive while it reads
// the groups; a temporary would leave them dangling. It is empty unless the whole line matches,
// ignoring case.
std::smatch MatchLine(const std::string& line, const char* pattern)
{
    std::smatch m;
    std::regex_match(line, m, std::regex(pattern, std::regex::icase));
    return m;
}

// Only loopback peers: the simulated module never reaches beyond this machine.
bool LoopbackAddress(const std::string& host, sockaddr_in& out)
{
    if (host == "localhost") {
        out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    in_addr a{};
    // inet_pton takes only dotted-decimal text, so a host name other than "localhost" is refused
    // without a DNS lookup.
    if (::inet_pton(AF_INET, host.c_str(), &a) != 1)
        return false;
    // The first octet is the top byte in host order: 0x7F000001 >> 24 is 127 and passes,
    // 0x0A000001 >> 24 is 10 and does not.
    if ((ntohl(a.s_addr) >> 24) != 127)
        return false;
    out.sin_addr = a;
    return true;
}

}  // namespace

// Joining here is required: destroying a std::thread that is still joinable ends the process, and
// the reader uses this object's members.
TcpIpModule::~TcpIpModule() { CloseSocket(); }

// m_fd is reset only by CloseSocket, so this stays true after the server has closed its end, until
// the client closes, reopens or deactivates.
bool TcpIpModule::Connected() const
{
    std::lock_guard lock(m_lock);
    return m_fd >= 0;
}

std::vector<std::string> TcpIpModule::ContextCommands() const
{
    std::lock_guard lock(m_lock);
    return m_contextCommands;
}

// Does nothing harmful without a connection: the descriptors are then -1 and the thread is not
// joinable. The caller must not hold m_lock, which is not recursive, and must not be the reader
// thread, which cannot join itself.
void TcpIpModule::CloseSocket()
{
    std::thread reader;
    {
        std::lock_guard lock(m_lock);
        if (m_stop[1] >= 0) {
            char b = 1;
            // Reader blocks in poll without a timeout, so this byte is what wakes it when the
            // server is silent.
            [[maybe_unused]] auto n = ::write(m_stop[1], &b, 1);
        }
        reader = std::move(m_reader);
    }
    // The join happens with m_lock released, because the reader may be in Deliver waiting for that
    // same lock; holding it here would deadlock.
    if (reader.joinable())
        reader.join();
    std::lock_guard lock(m_lock);
    // The descriptors are closed only after the join. Earlier, the reader could still be polling a
    // number that the system had already given to another file.
    for (int* fd : {&m_fd, &m_stop[0], &m_stop[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_buffered.clear();
}

void TcpIpModule::Open(ModemSim& sim, const std::string& protocol, const std::string& host, const std::string& port)
{
    // The old reader must be gone before m_reader is assigned below, since assigning to a joinable
    // std::thread ends the process.
    CloseSocket();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    int fd = -1;
    // The port must be all digits to the end and in 1 to 65535. An empty port parses as 0 and
    // fails here, leaving fd at -1, which is reported as a failed open.
    if (LoopbackAddress(host, to) && end && *end == '\0' && number > 0 && number < 65536) {
        to.sin_port = htons(static_cast<std::uint16_t>(number));
        const bool udp = protocol == "UDP";
        fd = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
        // For UDP, connect only fixes the peer address, so it can succeed with no server
        // listening.
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
        }
        std::lock_guard lock(m_lock);
        // Set before the reader starts, because Deliver puts the protocol into the family-0 data
        // header.
        m_udp = udp;
    }
    if (fd >= 0) {
        std::lock_guard lock(m_lock);
        if (::pipe2(m_stop, O_CLOEXEC) != 0) {
            ::close(fd);
            fd = -1;
        } else {
            m_fd = fd;
            m_sentTotal = 0;
            // The thread gets its descriptors by value and so reads no members for them. It keeps
            // a plain pointer to the simulator, which must therefore outlive the connection.
            m_reader = std::thread([this, s = &sim, fd, stop = m_stop[0]] { Reader(s, fd, stop); });
        }
    }
    const bool up = fd >= 0;
    if (m_family == 0) {
        sim.Reply({}, "OK");
        sim.InjectUrc(up ? "CONNECT OK" : "CONNECT FAIL");
    } else {
        sim.Reply({}, "OK");
        // With openError at 0 a connected socket gives "+JIOPEN: 0,0" and a failed one "+JIOPEN:
        // 0,566". A test that sets openError gets that code while the socket is in fact open.
        sim.InjectUrc("+JIOPEN: 0," + std::to_string(up ? openError : 566));
    }
}

void TcpIpModule::Reader(ModemSim* sim, int fd, int stopFd)
{
    char buf[2048];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stopping is checked before the data, so bytes that arrive together with a stop request
        // are not delivered.
        if (fds[1].revents)
            return;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // The server closed the connection (or it broke): the module says so once.
            sim->InjectUrc(m_family == 0 ? "CLOSED" : "+JIURC: \"closed\",0");
            return;
        }
        Deliver(*sim, std::string(buf, static_cast<std::size_t>(n)));
    }
}

// Runs on the reader thread, once for each chunk received (at most 2048 bytes). In family 0 the
// five bytes "hello" over TCP become "IPD5TCP:hello"; the length in front lets the client take
// binary data that contains line breaks.
void TcpIpModule::Deliver(ModemSim& sim, const std::string& bytes)
{
    if (m_family == 0) {
        bool udp;
        {
            std::lock_guard lock(m_lock);
            udp = m_udp;
        }
        sim.InjectRaw("\r\nIPD" + std::to_string(bytes.size()) + (udp ? "UDP:" : "TCP:") + bytes);
        return;
    }
    if (m_accessMode.load() == 1) {
        sim.InjectRaw("\r\n+JIURC: \"recv\",0," + std::to_string(bytes.size()) + "\r\n" + bytes + "\r\n");
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_buffered += bytes;
    }
    // The notice follows the append, so a client that reads as soon as it sees the notice finds
    // the bytes in the buffer.
    sim.InjectUrc("+JIURC: \"recv\",0");
}

std::string TcpIpModule::TakeBuffered(std::size_t max)
{
    std::lock_guard lock(m_lock);
    // substr stops at the end of the data, so an empty buffer gives an empty string. With 2000
    // bytes waiting and a max of 1500, the first call returns 1500 and the next 500.
    std::string out = m_buffered.substr(0, max);
    m_buffered.erase(0, out.size());
    return out;
}

void TcpIpModule::SetDeactivationAnswer(std::string answer)
{
    std::lock_guard lock(m_lock);
    m_deactAnswer = std::move(answer);
}

// The actions capture `this`, so the module must outlive the simulator's use of these rows.
// `failing` is read once here, and patterns added later have no effect.
void TcpIpModule::Install(ModemSim& sim)
{
    Scenario rows;
    for (const std::string& f : failing)
        rows.push_back({f, {}, "ERROR", false, {}});
    auto row = [&](const char* pattern, std::function<void(ModemSim&, const std::string&)> action) {
        rows.push_back({pattern, {}, "OK", false, std::move(action)});
    };
    row(R"(AT\+CPIN\?)", [this](ModemSim& s, const std::string&) { s.Reply({"+CPIN: " + cpin}, "OK"); });
    row(R"(AT\+CREG\?)", [](ModemSim& s, const std::string&) { s.Reply({"+CREG: 0,1"}, "OK"); });
    row(R"(AT\+CGREG\?)",
        [this](ModemSim& s, const std::string&) { s.Reply({"+CGREG: 0," + std::to_string(cgregStat)}, "OK"); });
    row(R"(AT\+GSN)", [this](ModemSim& s, const std::string&) {
        s.Reply(imei.empty() ? std::vector<std::string>{} : std::vector<std::string>{imei}, "OK");
    });
    row(R"(AT\+JICSGP=.*)", [this](ModemSim& s, const std::string& line) {
        {
            std::lock_guard lock(m_lock);
            m_contextCommands.push_back(line);
        }
        s.Reply({}, "OK");
    });
    row(R"(AT\+JICSGP\?)", [](ModemSim& s, const std::string&) { s.Reply({"+JICSGP: 1"}, "OK"); });
    // Family 0 picks the context that the stack's commands use.
    row(R"(AT\+JIFGCNT=0)", [this](ModemSim& s, const std::string&) { s.Reply({}, m_family == 0 ? "OK" : "ERROR"); });
    for (const char* simple : {R"(AT\+JIMODE=0)", R"(AT\+JIREGAPP)", R"(AT\+JIHEAD=1)", R"(AT\+JIDNSIP=[01])"})
        rows.push_back({simple, {}, "OK", false, {}});

    // The context.
    row(R"(AT\+JIACT(=1)?)", [this](ModemSim& s, const std::string& line) {
        const bool numbered = line.find('=') != std::string::npos;
        // Family 0 takes only the bare form and the others only "=1": "AT+JIACT" in family 1 makes
        // numbered false against true, hence ERROR. Activating a context that is already up is an
        // ERROR too.
        if (numbered != (m_family != 0) || m_context.load()) {
            s.Reply({}, "ERROR");
            return;
        }
        m_context = true;
        s.Reply({}, "OK");
    });
    row(R"(AT\+JIACT\?)", [this](ModemSim& s, const std::string&) {
        if (m_context.load())
            s.Reply({"+JIACT: 1,1,1,\"" + localIp + "\""}, "OK");
        else
            s.Reply({}, "OK");
    });
    row(R"(AT\+JILOCIP)", [this](ModemSim& s, const std::string&) {
        if (m_context.load())
            s.Reply({localIp}, "OK");
        else
            s.Reply({}, "ERROR");
    });
    // The network's cell locator answers over the context: "+JCELLLOC: <longitude>,<latitude>".
    row(R"(AT\+JCELLLOC=1)", [this](ModemSim& s, const std::string&) {
        if (m_context.load())
            s.Reply({"+JCELLLOC: " + cellLongitude + "," + cellLatitude}, "OK");
        else
            s.Reply({}, "ERROR");
    });
    row(R"(AT\+JIDEACT(=1)?)", [this](ModemSim& s, const std::string&) {
        std::string answer;
        {
            std::lock_guard lock(m_lock);
            answer = m_deactAnswer;
        }
        // Only "OK" changes state, and it does so before the reply, so the socket is already
        // closed when the client reads the answer. m_lock has been released by now because
        // CloseSocket takes it.
        if (answer == "OK") {
            CloseSocket();
            m_context = false;
        }
        if (!answer.empty())
            s.Reply({}, answer);
    });

    // The connection.
    row(R"re(AT\+JIOPEN=1,0,"(TCP|UDP)","([^"]*)",(\d+),0,([01]))re", [this](ModemSim& s, const std::string& line) {
        // The action receives just the command line, so the row's pattern is matched again to get
        // the groups. Both copies of the pattern must stay the same.
        std::smatch m = MatchLine(line, R"re(AT\+JIOPEN=1,0,"(TCP|UDP)","([^"]*)",(\d+),0,([01]))re");
        if (m_family == 0 || !m_context.load() || m.empty()) {
            s.Reply({}, "ERROR");
            return;
        }
        // Stored before Open, whose reader thread consults it for the first bytes. A last field of
        // 1 pushes data directly, 0 buffers it.
        m_accessMode = m[4] == "1" ? 1 : 0;
        Open(s, m[1], m[2], m[3]);
    });
    row(R"re(AT\+JIOPEN="(TCP|UDP)","([^"]*)","(\d+)")re", [this](ModemSim& s, const std::string& line) {
        std::smatch m = MatchLine(line, R"re(AT\+JIOPEN="(TCP|UDP)","([^"]*)","(\d+)")re");
        if (m_family != 0 || !m_context.load() || m.empty()) {
            s.Reply({}, "ERROR");
            return;
        }
        // Family 0 keeps the existing connection and reports it. The other dialect has no such
        // check, so a second open there replaces the first connection.
        if (Connected()) {
            s.Reply({}, "OK");
            s.InjectUrc("ALREADY CONNECT");
            return;
        }
        Open(s, m[1], m[2], m[3]);
    });
    row(R"(AT\+JICLOSE(=0)?)", [this](ModemSim& s, const std::string&) {
        // Read before closing, since CloseSocket resets the descriptor that decides between OK and
        // ERROR.
        const bool was = Connected();
        CloseSocket();
        s.Reply({}, was ? "OK" : "ERROR");
    });

    // Data: the "> " prompt, then the text up to Ctrl+Z (Esc cancels) goes to the server.
    row(R"(AT\+JISEND(=0)?)", [this](ModemSim& s, const std::string&) {
        if (!Connected()) {
            s.Reply({}, "ERROR");
            return;
        }
        s.InjectRaw("\r\n> ");
        // The data may arrive over several handler calls, so the text lives in a shared object
        // that the handler keeps between them.
        auto text = std::make_shared<std::string>();
        s.SetByteHandler([this, text](ModemSim& sim, std::string_view bytes) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                char c = bytes[i];
                if (c == kEsc) {
                    sim.SetByteHandler({});
                    sim.Reply({}, "OK");
                    return;
                }
                if (c != kCtrlZ) {
                    text->push_back(c);
                    continue;
                }
                sim.SetByteHandler({});
                bool sent = false;
                {
                    std::lock_guard lock(m_lock);
                    // The descriptor is checked again because the connection may have closed since
                    // the prompt, and the lock keeps CloseSocket from closing it during the send.
                    // MSG_NOSIGNAL turns a broken connection into an error result instead of a
                    // SIGPIPE that would end the process. A partial write counts as a failure.
                    if (!sendFails.load() && m_fd >= 0 && ::send(m_fd, text->data(), text->size(), MSG_NOSIGNAL) ==
                                         static_cast<ssize_t>(text->size())) {
                        m_sentTotal += text->size();
                        sent = true;
                    }
                }
                sim.Reply({}, sent ? "SEND OK" : "SEND FAIL");
                return;
            }
        });
    });
    row(R"(AT\+JISEND=0,0)", [this](ModemSim& s, const std::string&) {
        std::size_t total;
        {
            std::lock_guard lock(m_lock);
            // Open resets this total on a successful connection and CloseSocket leaves it alone,
            // so the query still answers after a close.
            total = m_sentTotal;
        }
        s.Reply({"+JISEND: " + std::to_string(total) + "," + std::to_string(total) + "," +
                 std::to_string(unacknowledged.load())},
                "OK");
    });
    row(R"(AT\+JISACK)", [this](ModemSim& s, const std::string&) {
        std::size_t total;
        {
            std::lock_guard lock(m_lock);
            total = m_sentTotal;
        }
        s.Reply({"+JISACK: " + std::to_string(total) + "," + std::to_string(total) + "," +
                 std::to_string(unacknowledged.load())},
                "OK");
    });
    row(R"(AT\+JIRD=0(,\d+)?)", [this](ModemSim& s, const std::string& line) {
        std::size_t max = 1500;
        // "AT+JIRD=0,100" reads at most 100 bytes; "AT+JIRD=0" keeps the default of 1500.
        if (auto comma = line.find(','); comma != std::string::npos)
            max = std::stoul(line.substr(comma + 1));
        // No connection check is made, so data buffered before the server closed can still be read
        // until CloseSocket clears it. With nothing waiting the answer is "+JIRD: 0" and an empty
        // body.
        std::string data = TakeBuffered(max);
        s.Reply({"+JIRD: " + std::to_string(data.size()) + "\r\n" + data}, "OK");
    });
    sim.AddScenario(rows);
}

}  // namespace corv::modemsim
