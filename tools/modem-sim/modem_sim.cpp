#include "tools/modem-sim/modem_sim.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <regex>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace corv::modemsim {

namespace {

constexpr char kBackspace = 0x08;

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool Matches(const std::string& pattern, const std::string& line)
{
    try {
        return std::regex_match(line, std::regex(pattern, std::regex::ECMAScript | std::regex::icase));
    } catch (const std::regex_error&) {
        return false;  // a broken pattern in a test's table never matches; the command then gets ERROR
    }
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

int NumericResultCode(std::string_view text)
{
    struct Code {
        std::string_view text;
        int code;
    };
    static constexpr Code kCodes[] = {
        {"OK", 0},   {"CONNECT", 1},     {"RING", 2}, {"NO CARRIER", 3},
        {"ERROR", 4}, {"NO DIALTONE", 6}, {"BUSY", 7}, {"NO ANSWER", 8},
    };
    for (const Code& c : kCodes) {
        if (c.text == text)
            return c.code;
    }
    return -1;
}

std::string FormatResult(std::string_view text, bool verbose)
{
    if (verbose)
        return "\r\n" + std::string(text) + "\r\n";
    int code = NumericResultCode(text);
    if (code >= 0)
        return std::to_string(code) + "\r";
    return std::string(text) + "\r\n";
}

std::string FormatInformation(std::string_view text, bool verbose)
{
    if (verbose)
        return "\r\n" + std::string(text) + "\r\n";
    return std::string(text) + "\r\n";
}

Result<std::unique_ptr<ModemSim>> ModemSim::Open(SlaveSide slaveSide)
{
    // Both sides are opened with open() rather than openpty(): openpty opens them inside the C library,
    // where ThreadSanitizer does not see the descriptors, and then a reply written here and read by the
    // code under test would not count as the hand-over it is between the two threads.
    int master = ::open("/dev/ptmx", O_RDWR | O_NOCTTY);
    if (master < 0)
        return Error::FromErrno("open /dev/ptmx", errno);
    char name[256] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        int err = errno;
        ::close(master);
        return Error::FromErrno("pty slave", err);
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        int err = errno;
        ::close(master);
        return Error::FromErrno(std::string("open ") + name, err);
    }
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&raw, B115200);
    if (::tcsetattr(slave, TCSANOW, &raw) != 0) {
        int err = errno;
        ::close(master);
        ::close(slave);
        return Error::FromErrno(std::string("tcsetattr ") + name, err);
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        int err = errno;
        ::close(master);
        ::close(slave);
        return Error::FromErrno("pipe", err);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    int opens = -1;
    if (slaveSide == SlaveSide::Released) {
        // A pty's master gets no event when its slave is opened; the file system does report the open. The
        // watch is set before the simulator lets go of the slave, so no client's open can slip past it.
        opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (opens >= 0 && ::inotify_add_watch(opens, name, IN_OPEN) < 0)
            CloseFd(opens);
        CloseFd(slave);
    }
    std::unique_ptr<ModemSim> sim(new ModemSim(master, slave, pipeFds[0], pipeFds[1], name));
    sim->m_opens = opens;
    sim->m_attached = slaveSide == SlaveSide::Held;
    sim->m_thread = std::thread([s = sim.get()] { s->Run(); });
    return sim;
}

Result<std::unique_ptr<ModemSim>> ModemSim::OnMaster(int master)
{
    if (master < 0)
        return Error::Make(ErrorKind::InvalidArgument, "no pty master to run on");
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return Error::FromErrno("pipe", errno);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::unique_ptr<ModemSim> sim(new ModemSim(master, -1, pipeFds[0], pipeFds[1], std::string()));
    sim->m_ownsMaster = false;
    sim->m_attached = true;
    sim->m_thread = std::thread([s = sim.get()] { s->Run(); });
    return sim;
}

ModemSim::ModemSim(int master, int slave, int wakeRead, int wakeWrite, std::string slavePath)
    : m_master(master), m_slave(slave), m_wakeRead(wakeRead), m_wakeWrite(wakeWrite),
      m_slavePath(std::move(slavePath))
{
}

ModemSim::~ModemSim()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_ownsMaster)
        CloseFd(m_master);
    CloseFd(m_slave);
    CloseFd(m_opens);
    CloseFd(m_wakeRead);
    CloseFd(m_wakeWrite);
}

void ModemSim::Wake()
{
    {
        // The simulator's own thread (a reply to a command, a scenario action) looks at its queue before it
        // polls again: waking itself would only cost the reply a write and the thread an extra turn.
        std::lock_guard lock(m_mutex);
        if (std::this_thread::get_id() == m_threadId)
            return;
    }
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &b, 1);
}

void ModemSim::AddScenario(const Scenario& rows)
{
    std::lock_guard lock(m_mutex);
    m_scenario.insert(m_scenario.end(), rows.begin(), rows.end());
}

void ModemSim::ClearScenario()
{
    std::lock_guard lock(m_mutex);
    m_scenario.clear();
}

void ModemSim::SetEcho(bool on)
{
    std::lock_guard lock(m_mutex);
    m_echo = on;
}

bool ModemSim::Echo() const
{
    std::lock_guard lock(m_mutex);
    return m_echo;
}

void ModemSim::SetVerbose(bool on)
{
    std::lock_guard lock(m_mutex);
    m_verbose = on;
}

bool ModemSim::Verbose() const
{
    std::lock_guard lock(m_mutex);
    return m_verbose;
}

void ModemSim::SetReplyBlocks(ReplyBlocks blocks)
{
    std::lock_guard lock(m_mutex);
    std::sort(blocks.cuts.begin(), blocks.cuts.end());
    m_blocks = std::move(blocks);
}

void ModemSim::InjectUrc(std::string_view text)
{
    {
        std::lock_guard lock(m_mutex);
        QueueLocked(FormatResult(text, m_verbose), std::chrono::milliseconds{0});
    }
    Wake();
}

void ModemSim::InjectRaw(std::string_view bytes, std::chrono::milliseconds after)
{
    {
        std::lock_guard lock(m_mutex);
        QueueLocked(std::string(bytes), after);
    }
    Wake();
}

void ModemSim::Reply(const std::vector<std::string>& lines, std::string_view final)
{
    {
        std::lock_guard lock(m_mutex);
        QueueReplyLocked(FormatReplyLocked(lines, final));
    }
    Wake();
}

void ModemSim::SetByteHandler(ByteHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<std::string> ModemSim::Commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::string ModemSim::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<std::string> ModemSim::PromptTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_promptTexts;
}

void ModemSim::ClearRecords()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
    m_received.clear();
    m_promptTexts.clear();
}

bool ModemSim::WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_commands.size() >= count; });
}

bool ModemSim::WaitForReceived(std::size_t bytes, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= bytes; });
}

bool ModemSim::WaitOutputDrained(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_out.empty(); });
}

bool ModemSim::LineQuiet() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_out.empty())
            return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_hungUp)
        return true;
    int unreadHere = 0;
    int unreadThere = 0;
    // Bytes written to the master wait in the slave's input buffer until the kernel's worker moves them
    // into the line discipline, and FIONREAD counts only those moved: a poll of the slave moves them now.
    // The client's bytes wait the same way on the master's side.
    if (m_slave >= 0) {
        pollfd p{m_slave, POLLIN, 0};
        (void)::poll(&p, 1, 0);
    }
    pollfd master{m_master, POLLIN, 0};
    (void)::poll(&master, 1, 0);
    if (::ioctl(m_master, FIONREAD, &unreadHere) != 0 ||
        (m_slave >= 0 && ::ioctl(m_slave, FIONREAD, &unreadThere) != 0))
        return false;
    return unreadHere == 0 && unreadThere == 0;
}

void ModemSim::HangUp()
{
    std::unique_lock lock(m_mutex);
    if (m_hungUp)
        return;
    if (std::this_thread::get_id() == m_threadId || m_threadDone) {
        // From a scenario action or byte handler the thread is not inside poll, and a thread that ended
        // polls nothing: the line can go at once.
        CloseLine();
        return;
    }
    m_hangUp = true;
    lock.unlock();
    Wake();
    lock.lock();
    m_changed.wait(lock, [&] { return m_hungUp; });
}

void ModemSim::RefuseOpens(bool refuse)
{
    std::lock_guard lock(m_mutex);
    int locked = refuse ? 1 : 0;
    // Straight to the kernel: a test bed that stands in for devices (umockdev) answers ioctl() itself and
    // does not know this one.
    if (!m_hungUp)
        ::syscall(SYS_ioctl, m_master, TIOCSPTLCK, &locked);
}

bool ModemSim::HungUp() const
{
    std::lock_guard lock(m_mutex);
    return m_hungUp;
}

bool ModemSim::ClientAttached() const
{
    std::lock_guard lock(m_mutex);
    return m_attached && !m_hungUp;
}

bool ModemSim::WaitClientAttached(bool attached, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return (m_attached && !m_hungUp) == attached; });
}

int ModemSim::Attachments() const
{
    std::lock_guard lock(m_mutex);
    return m_attachments;
}

void ModemSim::CloseLine()
{
    // Caller holds m_mutex. Closing the master hangs up every client of the slave; the output meant for
    // it has nowhere to go. A borrowed descriptor number stays valid for its owner, on /dev/null.
    if (m_ownsMaster) {
        CloseFd(m_master);
    } else if (int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
        ::dup2(null, m_master);
        ::close(null);
    }
    CloseFd(m_slave);
    CloseFd(m_opens);
    m_out.clear();
    m_hungUp = true;
    m_attached = false;
    m_changed.notify_all();
}

void ModemSim::OnClientGone()
{
    // The last client closed the released slave. What was queued for it is dropped: a reopened port
    // must not start with replies to a program that is gone.
    std::lock_guard lock(m_mutex);
    m_attached = false;
    m_out.clear();
    m_changed.notify_all();
}

void ModemSim::OnClientOpened()
{
    alignas(inotify_event) char events[4096];
    bool opened = false;
    for (;;) {
        ssize_t n = ::read(m_opens, events, sizeof events);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opened = opened || (event->mask & IN_OPEN) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (!opened)
        return;
    std::lock_guard lock(m_mutex);
    if (!m_attached)
        ++m_attachments;
    // Taken as attached until the master says otherwise: an open and close that both happened before
    // this point show as a hang-up on the next poll.
    m_attached = true;
    m_changed.notify_all();
}

bool ModemSim::ReadMaster(char* buf, std::size_t size)
{
    ssize_t n = 0;
    int error = 0;
    {
        // Read and recorded under one hold of the lock: LineQuiet finds the bytes either in the line or in
        // the record, never on their way between the two.
        std::lock_guard lock(m_mutex);
        n = ::read(m_master, buf, size);
        error = errno;
        if (n > 0)
            m_received.append(buf, static_cast<std::size_t>(n));
    }
    if (n < 0 && (error == EAGAIN || error == EINTR))
        return true;
    if (n <= 0)
        return false;  // EIO: no client holds the slave any more
    m_changed.notify_all();
    OnBytes(std::string_view(buf, static_cast<std::size_t>(n)));
    {
        std::lock_guard lock(m_mutex);
        if (m_hangUpAfter > 0 && m_received.size() >= m_hangUpAfter && !m_hungUp)
            CloseLine();
    }
    return true;
}

void ModemSim::HangUpAfterReceived(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_hangUpAfter = bytes;
}

void ModemSim::QueueLocked(std::string bytes, std::chrono::milliseconds after)
{
    // With no client on the line (a released slave nobody holds, a pulled cable) the bytes reach nobody: a
    // program that opens the port later must not find them waiting.
    if (m_hungUp || !m_attached)
        return;
    // Output leaves in the order queued: a block is never due before the one queued ahead of it.
    TimePoint due = std::max(std::chrono::steady_clock::now(), m_lastDue) + after;
    m_lastDue = due;
    m_out.push_back(Pending{due, std::move(bytes)});
}

void ModemSim::QueueReplyLocked(const std::string& reply)
{
    if (reply.empty())
        return;
    std::size_t start = 0;
    std::chrono::milliseconds pause = m_blocks.delay;
    for (std::size_t cut : m_blocks.cuts) {
        if (cut <= start || cut >= reply.size())
            continue;
        QueueLocked(reply.substr(start, cut - start), pause);
        pause = m_blocks.gap;
        start = cut;
    }
    QueueLocked(reply.substr(start), pause);
}

std::string ModemSim::FormatReplyLocked(const std::vector<std::string>& lines, std::string_view final) const
{
    std::string reply;
    for (const std::string& line : lines)
        reply += FormatInformation(line, m_verbose);
    if (!final.empty())
        reply += FormatResult(final, m_verbose);
    return reply;
}

void ModemSim::Run()
{
    {
        std::lock_guard lock(m_mutex);
        m_threadId = std::this_thread::get_id();
    }
    char buf[4096];
    for (;;) {
        int timeoutMs = -1;
        bool wantWrite = false;
        bool watchMaster = false;
        bool watchOpens = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
            if (m_hangUp && !m_hungUp)
                CloseLine();
            watchMaster = !m_hungUp && m_attached;
            watchOpens = !m_hungUp && !m_attached;
            if (!watchMaster) {
                m_out.clear();  // nobody there to read it
            } else if (!m_out.empty()) {
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_out.front().due -
                                                                         std::chrono::steady_clock::now());
                timeoutMs = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
                wantWrite = timeoutMs == 0;
            }
            // Without a watch on opens a released pty is looked at again now and then while nobody has it.
            if (watchOpens && m_opens < 0) {
                timeoutMs = 50;
                m_attached = true;
            }
        }
        m_changed.notify_all();
        // While no client holds a released slave the master reports a hang-up on every poll, so it is
        // left out until a client opens the device again.
        // Input held: the master is not read, so what the client writes fills the pty and its writes wait.
        const bool hold = m_holdInput.load();
        const bool watch = watchMaster && (!hold || wantWrite);
        pollfd fds[3] = {{watch ? m_master : -1, static_cast<short>((hold ? 0 : POLLIN) | (wantWrite ? POLLOUT : 0)), 0},
                         {m_wakeRead, POLLIN, 0},
                         {watchOpens ? m_opens : -1, POLLIN, 0}};
        int rc = ::poll(fds, 3, wantWrite ? -1 : timeoutMs);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            while (::read(m_wakeRead, buf, sizeof buf) > 0) {
            }
        }
        if (fds[2].revents & POLLIN)
            OnClientOpened();
        // Only the read tells whether the client is gone: a program that closes the port and opens it again
        // at once (to change its settings) leaves a hang-up in this poll's result while its next request is
        // already waiting to be read, and its answer must not be dropped as meant for a gone client.
        if (!hold && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadMaster(buf, sizeof buf)) {
            OnClientGone();
            continue;
        }
        // Write every block that is due, one write per block so the reader sees the cuts.
        {
            std::lock_guard lock(m_mutex);
            auto now = std::chrono::steady_clock::now();
            while (!m_hungUp && m_attached && !m_out.empty() && m_out.front().due <= now) {
                std::string& bytes = m_out.front().bytes;
                ssize_t n = ::write(m_master, bytes.data(), bytes.size());
                if (n < 0) {
                    if (errno == EAGAIN || errno == EINTR)
                        break;  // the slave side is full; poll for POLLOUT
                    bytes.clear();
                    n = 0;
                }
                bytes.erase(0, static_cast<std::size_t>(n));
                if (!bytes.empty())
                    break;
                m_out.pop_front();
            }
        }
        m_changed.notify_all();
    }
    // A hang-up asked for while the thread ends is done here, so its caller is never left waiting.
    std::lock_guard lock(m_mutex);
    m_threadDone = true;
    if (m_hangUp && !m_hungUp)
        CloseLine();
    m_changed.notify_all();
}

void ModemSim::HoldInput(bool hold)
{
    m_holdInput = hold;
    Wake();
}

void ModemSim::TakeAsCommands(std::string_view bytes)
{
    if (!bytes.empty())
        OnBytes(bytes);
}

void ModemSim::OnBytes(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        ByteHandler handler;
        bool echo;
        {
            std::lock_guard lock(m_mutex);
            handler = m_handler;
            echo = m_echo;
        }
        if (handler) {
            handler(*this, bytes.substr(i));
            return;
        }
        char c = bytes[i++];
        if (echo) {
            std::lock_guard lock(m_mutex);
            QueueLocked(std::string(1, c), std::chrono::milliseconds{0});
        }
        if (m_state == State::Prompt) {
            if (c == kCtrlZ) {
                m_state = State::Command;
                {
                    std::lock_guard lock(m_mutex);
                    m_promptTexts.push_back(m_promptText);
                }
                m_changed.notify_all();
                Reply(m_promptRow.lines, m_promptRow.final);
            } else if (c == kEsc) {
                m_state = State::Command;
                Reply({}, "OK");
            } else {
                m_promptText.push_back(c);
            }
            continue;
        }
        if (c == '\r') {
            // A client that ends its lines with CR LF sees the LF echoed before the reply, as from a module.
            if (i < bytes.size() && bytes[i] == '\n') {
                ++i;
                if (echo) {
                    std::lock_guard lock(m_mutex);
                    QueueLocked("\n", std::chrono::milliseconds{0});
                }
            }
            std::string line;
            line.swap(m_line);
            auto first = line.find_first_not_of(" \t");
            if (first == std::string::npos)
                continue;
            line.erase(0, first);
            if (line.size() >= 2 && Upper(line.substr(0, 2)) == "AT")
                OnCommandLine(line);
        } else if (c == '\n') {
            // The LF of a CR LF line end belongs to no command.
        } else if (c == kBackspace) {
            if (!m_line.empty())
                m_line.pop_back();
        } else if (c == kEsc || c == kCtrlZ) {
            // Outside a prompt there is no text to end or cancel: a module ignores them.
        } else {
            m_line.push_back(c);
        }
    }
}

void ModemSim::OnCommandLine(const std::string& line)
{
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(line);
    }
    m_changed.notify_all();

    std::optional<ScenarioRow> row;
    {
        std::lock_guard lock(m_mutex);
        for (const ScenarioRow& r : m_scenario) {
            if (Matches(r.command, line)) {
                row = r;
                break;
            }
        }
    }
    if (row) {
        RespondToRow(*row, line);
        return;
    }
    if (!RunBuiltIn(line))
        Reply({}, "ERROR");
}

void ModemSim::RespondToRow(const ScenarioRow& row, const std::string& line)
{
    if (row.action) {
        row.action(*this, line);
        return;
    }
    if (row.prompt) {
        m_state = State::Prompt;
        m_promptText.clear();
        m_promptRow = row;
        {
            std::lock_guard lock(m_mutex);
            // The prompt is "\r\n> " in verbose mode and "> " in numeric mode, never followed by CR LF.
            QueueReplyLocked(m_verbose ? "\r\n> " : "> ");
        }
        Wake();
        return;
    }
    Reply(row.lines, row.final);
}

bool ModemSim::RunBuiltIn(const std::string& line)
{
    std::string cmd = Upper(line);
    auto set = [&](bool& flag, bool value) {
        {
            std::lock_guard lock(m_mutex);
            flag = value;
        }
        Reply({}, "OK");
        return true;
    };
    if (cmd == "AT") {
        Reply({}, "OK");
        return true;
    }
    if (cmd == "ATE" || cmd == "ATE0")
        return set(m_echo, false);
    if (cmd == "ATE1")
        return set(m_echo, true);
    if (cmd == "ATV" || cmd == "ATV0")
        return set(m_verbose, false);
    if (cmd == "ATV1")
        return set(m_verbose, true);
    if (cmd == "ATZ" || cmd == "AT&F") {
        {
            std::lock_guard lock(m_mutex);
            m_echo = true;
            m_verbose = true;
        }
        Reply({}, "OK");
        return true;
    }
    return false;
}

}  // namespace corv::modemsim
