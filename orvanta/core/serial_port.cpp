#include "orvanta/core/serial_port.h"

#include <poll.h>
#include <sys/epoll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "orvanta/core/debug_log.h"
#include "orvanta/core/port_enum.h"
#include "platform/ports.h"

namespace corv {

namespace {

// How often the modem lines are read while the port has them. TIOCMIWAIT would wake us on a change,
// but it blocks a thread of its own and most USB serial drivers do not implement it.
constexpr auto kLinePollInterval = std::chrono::milliseconds(50);

FlowControl FlowFromType(int flowType)
{
    switch (flowType) {
    case 1: return FlowControl::Hardware;
    case 2: return FlowControl::Software;
    default: return FlowControl::None;
    }
}

}  // namespace

CSerialPort::CSerialPort() : m_staging(kRxBufferSize)
{
    std::memset(m_rxBuffer, 0, sizeof m_rxBuffer);
}

CSerialPort::~CSerialPort()
{
    // A joinable thread must not outlive its object: stop it even when the owner forgot to.
    if (m_pMonitorThread.joinable()) {
        StopMonitor();
        m_pMonitorThread.join();
    }
}

bool CSerialPort::OpenPort(MessageTarget* owner, int portNr, int baud, char parity, int dataBits, int stopBits,
                           unsigned eventMask, int bufferSize, int flowType)
{
    return Open(owner, portNr, baud, parity, dataBits, stopBits, eventMask, bufferSize, flowType, false);
}

bool CSerialPort::ReopenPort()
{
    return Open(m_pOwner, m_nPortNr, m_nBaud, static_cast<char>(m_nParity), m_nDataBits, m_nStopBits, m_dwEventMask,
                m_nWriteBufferSize, m_nFlowType, true);
}

bool CSerialPort::Open(MessageTarget* owner, int portNr, int baud, char parity, int dataBits, int stopBits,
                       unsigned eventMask, int bufferSize, int flowType, bool quiet)
{
    m_nFlowType = flowType;
    if (m_pMonitorThread.joinable()) {
        StopMonitor();
        m_pMonitorThread.join();
    }
    m_hWriteEvent.Reset();
    m_hShutdownEvent.Reset();
    m_hRxBufferFree.Set();

    m_pOwner = owner;
    m_nPortNr = portNr;
    m_nBaud = baud;
    m_nParity = parity;
    m_nDataBits = dataBits;
    m_nStopBits = stopBits;
    m_nWriteBufferSize = bufferSize > 0 ? bufferSize : 2048;
    m_dwEventMask = eventMask;

    CriticalSectionLock lock(m_csPort);
    m_hComm.reset();
    m_writeQueue.clear();
    m_writeOffset = 0;
    SignalWriteDone();
    m_bPortFailed = false;
    m_nModemLines = -1;
    m_nStaged = 0;

    m_openError = Error{};
    m_bOpenErrorShown = false;
    m_bInOpen = true;
    m_bQuiet = quiet;
    m_timeouts = CommTimeouts{};
    struct OpenEnds {
        bool& flag;
        bool& quiet;
        ~OpenEnds() { flag = quiet = false; }
    } openEnds{m_bInOpen, m_bQuiet};
    PortMap map(DefaultPortMapFile(kPortMapProgram));
    (void)map.Load();  // an unreadable map leaves the environment and the ttyS rule
    auto path = ResolvePort(portNr, map);
    if (!path) {
        m_openError = path.error();
        return false;
    }
    // A program that holds the device open without a lock (a terminal, a cat, a modem manager) would
    // read the replies away: the port counts as in use.
    if (PortHeldOpen(*path, true)) {
        m_openError = Error::Make(ErrorKind::Busy, *path + " is held open by another program");
        return false;
    }
    // Absent or held by another program: the caller says so; no message here.
    auto port = SerialPort::Open(*path, SerialSettings{});
    if (!port) {
        m_openError = port.error();
        return false;
    }

    SerialSettings settings;
    settings.baud = baud;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.flow = FlowFromType(flowType);
    auto letter = ParityFromLetter(parity);
    if (!letter) {
        ReportError("BuildCommDCB()", letter.error());
        return false;
    }
    settings.parity = *letter;
    if (auto applied = (*port)->Apply(settings); !applied) {
        ReportError(applied.error().kind == ErrorKind::InvalidArgument ? "BuildCommDCB()" : "SetCommState()",
                    applied.error());
        return false;
    }
    // DTR stays down under hardware flow control; RTS is the kernel's once CRTSCTS is on.
    // A pty has no lines to set: that is no reason to refuse it.
    if (flowType >= 0 && flowType <= 2) {
        for (auto line : {(*port)->SetDtr(flowType != 1), (*port)->SetRts(true)}) {
            if (!line && line.error().kind != ErrorKind::NotSupported) {
                ReportError("SetCommState()", line.error());
                return false;
            }
        }
    }
    m_hComm = std::move(*port);
    m_strDevicePath = *path;
    return true;
}

bool CSerialPort::StartMonitor()
{
    DebugTrace("Corvane:OpenCommport()  8\n");
    if (m_pMonitorThread.joinable()) {
        if (m_bThreadAlive)
            return true;
        m_pMonitorThread.join();
    }
    // Stale bytes from before the monitor go; done here, not on the new thread, so that nothing
    // that arrives after StartMonitor returned can be thrown away.
    if (m_hComm)
        (void)m_hComm->Flush(FlushQueue::Both);
    m_bThreadAlive = 1;
    try {
        m_pMonitorThread = std::thread(&CSerialPort::CommThread, this);
    } catch (const std::system_error&) {
        m_bThreadAlive = 0;
        return false;
    }
    return true;
}

Status CSerialPort::QueueWrite(const void* data, int len)
{
    if (!data || len <= 0)
        return {};
    {
        CriticalSectionLock lock(m_csPort);
        if (!m_hComm)
            return Error::Make(ErrorKind::NotFound, "COM" + std::to_string(m_nPortNr) + " is not open");
        if (m_bPortFailed) {
            m_nUnwritten += static_cast<std::uint64_t>(len);
            return Error::Make(ErrorKind::System, "COM" + std::to_string(m_nPortNr) + " (" + m_strDevicePath +
                                                      ") failed or hung up; nothing more is written");
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::size_t taken = 0;
        // Nothing queued means nothing is being written: the bytes go to the driver from this thread, in
        // order, and the monitor is woken only for what the driver had no room for. A write error here is
        // left to the monitor, which meets it again and reports it as every write error is reported.
        if (m_writeQueue.empty() && m_bThreadAlive) {
            if (auto put = m_hComm->WriteSome({bytes, static_cast<std::size_t>(len)}))
                taken = *put;
        }
        if (taken == static_cast<std::size_t>(len)) {
            SignalWriteDone();
            return {};
        }
        const char* rest = reinterpret_cast<const char*>(bytes + taken);
        const std::size_t restLength = static_cast<std::size_t>(len) - taken;
        // Behind a queue the monitor is already busy with, the bytes join the last entry (never the front
        // one, which the monitor writes from outside the lock) and need no wake-up of their own: the monitor
        // then writes them in large pieces, as the driver makes room.
        if (m_writeQueue.size() >= 2 && m_writeQueue.back().size() + restLength <= kWriteGather) {
            m_writeQueue.back().append(rest, restLength);
            return {};
        }
        const bool wake = m_writeQueue.empty();
        m_writeQueue.emplace_back();
        if (!wake)
            m_writeQueue.back().reserve(std::max(kWriteGather, restLength));
        m_writeQueue.back().assign(rest, restLength);
        m_bWriteDone = 0;
        if (!wake)
            return {};
    }
    m_hWriteEvent.Set();
    return {};
}

void CSerialPort::DropQueueLocked()
{
    std::uint64_t left = 0;
    for (const std::string& entry : m_writeQueue)
        left += entry.size();
    if (!m_writeQueue.empty())
        left -= std::min<std::uint64_t>(left, m_writeOffset);
    m_nUnwritten += left;
    m_writeQueue.clear();
    m_writeOffset = 0;
    SignalWriteDone();
}

Status CSerialPort::WriteNow(const void* data, int len)
{
    if (!data || len <= 0)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (;;) {
        std::unique_lock<CriticalSection> lock(m_csPort);
        if (!m_hComm)
            return Error::Make(ErrorKind::NotFound, "COM" + std::to_string(m_nPortNr) + " is not open");
        if (m_bPortFailed)
            return Error::Make(ErrorKind::System, "COM" + std::to_string(m_nPortNr) + " (" + m_strDevicePath +
                                                      ") failed or hung up; nothing more is written");
        // Bytes queued before go first: the monitor writes them outside the lock, so this waits until the
        // queue is empty and writes while it holds the lock, which keeps later writers behind it.
        if (m_writeQueue.empty()) {
            const auto limit = std::chrono::milliseconds(
                m_timeouts.writeTotalConstant + std::uint64_t(m_timeouts.writeTotalMultiplier) * std::uint64_t(len));
            auto written = m_hComm->Write({bytes, static_cast<std::size_t>(len)}, limit);
            if (!written)
                return written.error();
            if (*written != static_cast<std::size_t>(len))
                return Error::Make(ErrorKind::TimedOut, "COM" + std::to_string(m_nPortNr) + " took " +
                                                           std::to_string(*written) + " of " + std::to_string(len) +
                                                           " bytes within " + std::to_string(limit.count()) + " ms");
            return {};
        }
        lock.unlock();
        if (!m_bThreadAlive)
            return Error::Make(ErrorKind::Busy, "COM" + std::to_string(m_nPortNr) +
                                                    " has bytes queued and no monitor to write them");
        (void)WaitWriteDone(std::chrono::milliseconds(50));
    }
}

Result<SerialSettings> CSerialPort::GetLineSettings() const
{
    CriticalSectionLock lock(const_cast<CriticalSection&>(m_csPort));
    if (!m_hComm)
        return Error::Make(ErrorKind::NotFound, "COM" + std::to_string(m_nPortNr) + " is not open");
    return m_hComm->Current();
}

Status CSerialPort::SetLineSettings(const SerialSettings& settings)
{
    CriticalSectionLock lock(m_csPort);
    if (!m_hComm)
        return Error::Make(ErrorKind::NotFound, "COM" + std::to_string(m_nPortNr) + " is not open");
    if (Status applied = m_hComm->Apply(settings); !applied)
        return applied;
    m_nBaud = settings.baud;
    m_nDataBits = settings.dataBits;
    m_nStopBits = settings.stopBits;
    static constexpr char kLetters[] = {'N', 'O', 'E', 'M', 'S'};
    m_nParity = kLetters[static_cast<int>(settings.parity)];
    m_nFlowType = settings.flow == FlowControl::Hardware ? 1 : settings.flow == FlowControl::Software ? 2 : 0;
    return {};
}

CommTimeouts CSerialPort::GetTimeouts() const
{
    CriticalSectionLock lock(const_cast<CriticalSection&>(m_csPort));
    return m_timeouts;
}

void CSerialPort::SetTimeouts(const CommTimeouts& timeouts)
{
    CriticalSectionLock lock(m_csPort);
    m_timeouts = timeouts;
}

bool CSerialPort::WaitWriteDone(std::chrono::milliseconds timeout) const
{
    if (m_bWriteDone != 0)
        return true;
    std::unique_lock lock(m_writeDoneMutex);
    // Counted before the flag is looked at again: a writer that finishes now sees the waiter and wakes it.
    ++m_writeDoneWaiters;
    const bool done = m_writeDoneChanged.wait_for(lock, timeout, [this] { return m_bWriteDone != 0; });
    --m_writeDoneWaiters;
    return done;
}

void CSerialPort::SignalWriteDone()
{
    m_bWriteDone = 1;
    if (m_writeDoneWaiters == 0)
        return;
    {
        // A waiter between its look at the flag and its sleep holds the lock: it is asleep once we have it.
        std::lock_guard lock(m_writeDoneMutex);
    }
    m_writeDoneChanged.notify_all();
}

void CSerialPort::MarkFailed()
{
    {
        CriticalSectionLock lock(m_csPort);
        // Writers are released before the failure shows: whoever sees the port failed also sees it written.
        DropQueueLocked();
        m_bPortFailed = true;
    }
}

void CSerialPort::SetRts(bool on)
{
    CriticalSectionLock lock(m_csPort);
    if (m_hComm)
        (void)m_hComm->SetRts(on);
}

void CSerialPort::SetDtr(bool on)
{
    CriticalSectionLock lock(m_csPort);
    if (m_hComm)
        (void)m_hComm->SetDtr(on);
}

int CSerialPort::StopMonitor()
{
    do {
        m_hShutdownEvent.Set();
        Sleep(std::chrono::milliseconds(10));
    } while (m_bThreadAlive);
    return 1;
}

bool CSerialPort::StopMonitorWithin(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    m_hShutdownEvent.Set();
    while (m_bThreadAlive) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        Sleep(std::chrono::milliseconds(10));
    }
    return true;
}

bool ClosePortWithin(const std::shared_ptr<CSerialPort>& port, std::chrono::milliseconds limit,
                     const std::function<void()>& onTimeout, std::shared_ptr<void> keep)
{
    if (!port)
        return true;
    if (port->StopMonitorWithin(limit)) {
        port->KillMonitor();
        return true;
    }
    if (onTimeout)
        onTimeout();
    // The monitor is stuck (in a driver call, or in the owner it reports to): it ends once that returns,
    // because its stop event stays set. Until then this thread keeps the port and its owner alive.
    std::thread([port, keep = std::move(keep)] { port->KillMonitor(); }).detach();
    return false;
}

void CSerialPort::KillMonitor()
{
    if (m_pMonitorThread.joinable()) {
        if (m_bThreadAlive)
            StopMonitor();
        m_pMonitorThread.join();
    }
    CriticalSectionLock lock(m_csPort);
    DropQueueLocked();
}

void CSerialPort::ShowError(const char* what)
{
    std::string reason = m_lastErrorText.empty() ? std::strerror(errno) : m_lastErrorText;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "WARNING:  %s Failed with the following error: \n%s\nPort: %d\n"
                  "Please make sure the Serial Port Cable is connected normally ! ",
                  what, reason.c_str(), m_nPortNr);
    if (m_errorSink)
        m_errorSink(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

void CSerialPort::ReportError(const char* what, const Error& error)
{
    if (m_bInOpen && m_bQuiet) {
        m_openError = error;
        return;
    }
    if (m_bInOpen) {
        m_openError = error;
        m_bOpenErrorShown = true;
    } else if (!m_bPortFailed) {
        m_failureText = error.text;
    }
    m_lastErrorText = error.text;
    ShowError(what);
    m_lastErrorText.clear();
}

bool CSerialPort::WriteQueued() const
{
    CriticalSectionLock lock(const_cast<CriticalSection&>(m_csPort));
    return !m_writeQueue.empty();
}

void CSerialPort::CommThread()
{
    DebugTrace("Corvane:CSerialPort::CommThread()  2\n");
    // Named so that a thread list (top -H, a profiler) tells the monitors apart from the other threads.
    ::pthread_setname_np(::pthread_self(), kMonitorThreadName);
    m_bThreadAlive = 1;
    bool portUsable = m_hComm != nullptr;
    bool ownerHasBlock = !m_hRxBufferFree.IsSet();
    m_writeBlocked = false;
    bool failureTold = false;
    // The owner hears of a failure after every byte read before it: what arrived is never lost.
    const auto tellFailure = [&] {
        if (m_bPortFailed && !failureTold && m_nStaged == 0) {
            failureTold = true;
            if (m_pOwner)
                m_pOwner->Post(WM_PORT_FAILED, 0, m_nPortNr);
        }
    };
    auto lastLineCheck = std::chrono::steady_clock::time_point{};

    // The descriptors stay registered with one epoll set, which is changed only when what is watched
    // changes: a wait then costs no re-registration and no poll of the port's driver on every pass.
    enum : std::uint64_t { kShutdown, kWrite, kPort, kRxFree };
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) {
        ReportError("WaitCommEvent()", Error::FromErrno("watch " + m_strDevicePath, errno));
        MarkFailed();
        tellFailure();
        m_bThreadAlive = 0;
        return;
    }
    struct CloseEpoll {
        int fd;
        ~CloseEpoll() { ::close(fd); }
    } closeEpoll{epoll};
    const auto watch = [epoll](int op, int fd, std::uint32_t events, std::uint64_t key) {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = key;
        return ::epoll_ctl(epoll, op, fd, &ev) == 0;
    };
    // The buffer-free event stays registered; it is only listened to while a block waits for the owner to
    // release the last one, and only then does its descriptor follow it: the owner's release of every other
    // block costs neither side a system call.
    m_hRxBufferFree.WatchFd(ownerHasBlock);
    m_bRxFreeWatched = ownerHasBlock;
    struct WatchAgain {
        PollEvent& event;
        ~WatchAgain() { event.WatchFd(true); }
    } watchAgain{m_hRxBufferFree};
    bool registered = watch(EPOLL_CTL_ADD, m_hShutdownEvent.Fd(), EPOLLIN, kShutdown) &&
                      watch(EPOLL_CTL_ADD, m_hWriteEvent.Fd(), EPOLLIN, kWrite) &&
                      watch(EPOLL_CTL_ADD, m_hRxBufferFree.Fd(), ownerHasBlock ? std::uint32_t{EPOLLIN} : 0u, kRxFree);
    std::uint32_t portWatched = 0;  // 0: not in the set (a hung-up port would report itself for ever)
    bool portUnread = false;        // the last read stopped at a full buffer, not at an empty driver

    for (;;) {
        bool room = m_nStaged < m_staging.size();
        // The port is asked for room only while the driver has refused bytes: a queued write is taken up
        // at once when its event wakes the monitor, without a change of the watched set for each write.
        bool writing = portUsable && m_writeBlocked && WriteQueued();
        // With the staging buffer full the port is not watched for input: a hang-up would wake the
        // wait for ever, and the driver's queue holds the bytes (or flow control holds the sender).
        // Edge-triggered: every read drains the driver (or fills the staging buffer, and then the port is
        // looked at afresh before it is listened to again), so a wait needs no fresh look at a port that had
        // nothing more, which on a tty waits for the driver's pending input work.
        std::uint32_t portWanted = 0;
        if (portUsable && (room || writing))
            portWanted = (room ? std::uint32_t{EPOLLIN} : 0u) | (writing ? std::uint32_t{EPOLLOUT} : 0u) | EPOLLET;
        // A buffer that filled up may have left bytes in the driver, which bring no new edge: the port is
        // looked at afresh (a change of the set does that) before the next wait that listens to it.
        if (registered && (portWanted != portWatched || (portUnread && portWanted != 0))) {
            portUnread = false;
            registered = portWanted == 0 ? watch(EPOLL_CTL_DEL, m_hComm->Fd(), 0, kPort)
                         : portWatched == 0 ? watch(EPOLL_CTL_ADD, m_hComm->Fd(), portWanted, kPort)
                                            : watch(EPOLL_CTL_MOD, m_hComm->Fd(), portWanted, kPort);
            portWatched = portWanted;
        }
        // The owner's release of the buffer wakes the monitor only when a block waits for it; otherwise
        // the release is seen when the next block is ready.
        const bool rxFreeWanted = ownerHasBlock && m_nStaged > 0;
        if (registered && m_bRxFreeWatched != rxFreeWanted) {
            m_hRxBufferFree.WatchFd(rxFreeWanted);
            registered = watch(EPOLL_CTL_MOD, m_hRxBufferFree.Fd(), rxFreeWanted ? std::uint32_t{EPOLLIN} : 0u, kRxFree);
            m_bRxFreeWatched = rxFreeWanted;
        }
        int timeout = -1;
        if (portUsable && m_nModemLines != 0)
            timeout = static_cast<int>(kLinePollInterval.count());
        epoll_event events[4];
        int rc = registered ? ::epoll_wait(epoll, events, 4, timeout) : -1;
        if (rc < 0) {
            if (registered && errno == EINTR)
                continue;
            ReportError("WaitCommEvent()", Error::FromErrno("wait for " + m_strDevicePath, errno));
            MarkFailed();
            m_nStaged = 0;  // the monitor ends here: what was read and not handed over is dropped with it
            tellFailure();
            break;
        }
        std::uint32_t ready[4] = {};
        for (int i = 0; i < rc; ++i)
            ready[events[i].data.u64] |= events[i].events;
        if (ready[kShutdown])
            break;
        if (ready[kWrite])
            m_hWriteEvent.Reset();
        if (ready[kRxFree])
            ownerHasBlock = !m_hRxBufferFree.IsSet();  // also orders the owner's reads before the next copy
        if (room && (ready[kPort] & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
            if (!ReadPending()) {
                portUsable = false;
                MarkFailed();
            }
            portUnread = m_nStaged == m_staging.size();
        }
        if (m_nStaged > 0 && ownerHasBlock)
            ownerHasBlock = !m_hRxBufferFree.IsSet();
        if (m_nStaged > 0 && !ownerHasBlock) {
            if (!DeliverBlock())
                break;
            ownerHasBlock = !m_hRxBufferFree.IsSet();
        }
        if (portUsable && WriteQueued() && !WritePending()) {
            portUsable = false;
            MarkFailed();
        }
        tellFailure();
        if (portUsable && m_nModemLines != 0) {
            auto now = std::chrono::steady_clock::now();
            if (now - lastLineCheck >= kLinePollInterval) {
                lastLineCheck = now;
                PollModemLines();
            }
        }
    }
    m_bThreadAlive = 0;
}

Error CSerialPort::HungUp() const
{
    return Error::Make(ErrorKind::System, m_strDevicePath + " hung up");
}

bool CSerialPort::ReadPending()
{
    // Everything the driver has, up to one block: while the owner works on the last block the next
    // one gathers here, so a stream is handed over in large blocks rather than one per wake-up.
    bool readAny = false;
    for (;;) {
        auto free = std::span<std::uint8_t>(m_staging).subspan(m_nStaged);
        if (free.empty())
            return true;
        auto got = m_hComm->ReadSome(free);
        if (!got) {
            // A line whose other end went away answers EIO until the driver has hung it up, and end of file
            // after that: the same lost line, told the same way whichever read meets it.
            if (got.error().code == EIO)
                ReportError("ReadFile()", HungUp());
            else
                ReportError("ReadFile()", got.error());
            return false;
        }
        if (*got == 0) {
            if (readAny)
                return true;  // all there was; a hang-up after it shows at the next poll
            // Nothing waiting, or end of file on a hung-up line (poll said it was readable).
            pollfd p{m_hComm->Fd(), 0, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) {
                ReportError("ReadFile()", HungUp());
                return false;
            }
            return true;
        }
        if (m_nStaged == 0)
            m_stagedAt = std::chrono::system_clock::now();
        m_nStaged += *got;
        readAny = true;
    }
}

bool CSerialPort::DeliverBlock()
{
    std::size_t n = m_nStaged;
    std::memcpy(m_rxBuffer, m_staging.data(), n);
    m_rxBlockArrival = m_stagedAt;
    if (n < static_cast<std::size_t>(kRxBufferSize))
        m_rxBuffer[n] = 0;  // readers that treat the block as text stop at its end
    m_nStaged = 0;
    // Taken before the owner hears of the block, so its Set can never be lost.
    m_hRxBufferFree.Reset();
    if (!m_pOwner) {
        m_hRxBufferFree.Set();
    } else if (m_bSyncNotify) {
        // As a sent message: nothing more happens until the owner has handled the block. The owner's
        // thread may be the one stopping the monitor, so the wait is on the stop as well, never on a call
        // into that thread.
        m_pOwner->Post(WM_PORT_RXDATA_SYNC, n, 0);
        m_hRxBufferFree.WatchFd(true);
        pollfd fds[2] = {{m_hShutdownEvent.Fd(), POLLIN, 0}, {m_hRxBufferFree.Fd(), POLLIN, 0}};
        bool released = false;
        while (!released) {
            int rc = ::poll(fds, 2, -1);
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc < 0 || fds[0].revents)
                break;
            released = fds[1].revents && m_hRxBufferFree.IsSet();
        }
        m_hRxBufferFree.WatchFd(m_bRxFreeWatched);
        if (!released)
            return false;
    } else {
        m_pOwner->Post(WM_PORT_RXDATA, n, 0);
    }
    return true;
}

bool CSerialPort::WritePending()
{
    for (;;) {
        const std::string* front = nullptr;
        {
            CriticalSectionLock lock(m_csPort);
            if (m_writeQueue.empty()) {
                m_writeBlocked = false;
                SignalWriteDone();
                return true;
            }
            // Entries are only removed here, and a deque keeps references across push_back.
            front = &m_writeQueue.front();
        }
        auto data = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(front->data()),
                                                  front->size());
        auto put = m_hComm->WriteSome(data.subspan(m_writeOffset));
        if (!put) {
            ReportError("WriteFile()", put.error());
            return false;
        }
        m_writeOffset += *put;
        if (m_writeOffset < front->size()) {
            // A short write leaves the driver full: the wait says when there is room, without asking it
            // again now only to hear that there is none.
            m_writeBlocked = true;
            return true;
        }
        CriticalSectionLock lock(m_csPort);
        m_writeQueue.pop_front();
        m_writeOffset = 0;
    }
}

void CSerialPort::PollModemLines()
{
    auto lines = m_hComm->GetModemLines();
    if (!lines) {
        // A pty has none; a failed read after a hang-up ends the polling too. Said once, then quiet.
        m_nModemLines = 0;
        DebugTrace("Corvane:" + lines.error().text + "\n");
        return;
    }
    bool first = m_nModemLines == -1;
    m_nModemLines = 1;
    if (!m_pOwner) {
        m_lastLines = *lines;
        return;
    }
    LPARAM port = m_nPortNr;
    if (first || lines->dcd != m_lastLines.dcd)
        m_pOwner->Post(WM_PORT_RLSD, lines->dcd ? 1 : 0, port);
    if (first || lines->cts != m_lastLines.cts)
        m_pOwner->Post(WM_PORT_CTS, lines->cts ? 1 : 0, port);
    if (first || lines->dsr != m_lastLines.dsr)
        m_pOwner->Post(WM_PORT_DSR, lines->dsr ? 1 : 0, port);
    if (first || lines->ring != m_lastLines.ring)
        m_pOwner->Post(WM_PORT_RING, lines->ring ? 1 : 0, port);
    m_lastLines = *lines;
}

}  // namespace corv
