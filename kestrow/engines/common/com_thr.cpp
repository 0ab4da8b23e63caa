/*
 * Runs a serial port with two background threads that exchange bytes with their callers through
 * two mutex-guarded buffers. Open prepares the port, the events and the buffers before it starts
 * the threads. The read thread moves arriving bytes into recvBuffer and calls onRecv; the write
 * thread empties sendBuffer when hWriteRequestEvent is set. WriteDirect goes round the send buffer
 * and writes on the caller's thread. Close signals both threads, joins them and only then releases
 * the port, which they use without a lock.
 */
#include "kestrow/engines/common/com_thr.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"

namespace corv::kestrow {
namespace {

constexpr int kReadBlock = 512;
// Most bytes taken from sendBuffer at once; 2500 queued bytes go out as 1100, 1100 and 300, with
// one onSend for each.
constexpr int kWriteChunk = 1100;
// How long the read thread rests after a failed read or a hang-up before it looks again.
constexpr int kReadRetryMs = 50;
// Slice of WriteDirect's wait, so a stop request is seen while the line is stalled.
constexpr int kWriteSliceMs = 50;

struct CommErrorName {
    std::uint32_t bit;
    const char* name;
};

constexpr CommErrorName kCommErrorNames[] = {
    {0x0001, "CE_RXOVER"}, {0x0002, "CE_OVERRUN"}, {0x0004, "CE_RXPARITY"}, {0x0008, "CE_FRAME"},
    {0x0010, "CE_BREAK"},  {0x0100, "CE_TXFULL"},  {0x0200, "CE_PTO"},      {0x0400, "CE_IOE"},
    {0x0800, "CE_DNS"},    {0x1000, "CE_OOP"},     {0x8000, "CE_MODE"},
};

}  // namespace

// Tests for a difference, not for growth, so a counter that wraps round still shows. Changes
// combine: new parity and frame errors together give 0x0004 | 0x0008 = 0x000C.
std::uint32_t Comm_Error_Bits(const LINE_ERROR_COUNTS& before, const LINE_ERROR_COUNTS& now)
{
    std::uint32_t bits = 0;
    if (now.bufOverrun != before.bufOverrun)
        bits |= 0x0001;
    if (now.overrun != before.overrun)
        bits |= 0x0002;
    if (now.parity != before.parity)
        bits |= 0x0004;
    if (now.frame != before.frame)
        bits |= 0x0008;
    if (now.brk != before.brk)
        bits |= 0x0010;
    return bits;
}

// Close joins the threads; destroying a std::thread that is still joinable would end the program.
CComThr::~CComThr()
{
    Close();
}

// Returns a copy made under the lock, because both threads can replace the text at any moment.
std::string CComThr::ErrorText() const
{
    std::lock_guard lock(m_errorMutex);
    return m_errorText;
}

void CComThr::SetError(std::string text)
{
    std::lock_guard lock(m_errorMutex);
    m_errorText = std::move(text);
}

bool CComThr::Buffer_Init(COM_THR_BUFFER& buffer)
{
    std::lock_guard lock(buffer.mutex);
    buffer.capacity = COM_THR_BUFFER::kCapacity;
    buffer.count = 0;
    std::memset(buffer.data, 0, sizeof buffer.data);
    return true;
}

// A port already open returns true at once, without applying settings changed since. Every failure
// leaves hComm empty, so Open can be tried again.
bool CComThr::Open()
{
    if (hComm)
        return true;
    auto path = Com_Port_Path(comPort);
    if (!path) {
        SetError(Format_Text("FAIL, Open thr com %d failed, error:0x%X! ", comPort, static_cast<unsigned>(ENOENT)) +
                 path.error().text);
        return false;
    }
    // The port opens with a harmless default; Config gives it the owner's settings.
    auto port = SerialPort::Open(*path, SerialSettings{});
    if (!port) {
        unsigned code = static_cast<unsigned>(port.error().code != 0 ? port.error().code : EIO);
        SetError(Format_Text("FAIL, Open thr com %d failed, error:0x%X! ", comPort, code) +
                 Com_Port_Open_Reason(comPort, port.error()));
        return false;
    }
    hComm = std::move(*port);
    (void)hComm->Flush(FlushQueue::Both);
    if (!Config()) {
        SetError(Format_Text("FAIL, Config com %d state failed!", comPort));
        hComm.reset();
        return false;
    }
    // Close leaves the kill events set; without this reset the new threads would end as soon as
    // they polled.
    for (PollEvent* e : {&hKillWriteThreadEvent, &hKillReadThreadEvent, &hWriteRequestEvent, &hReadRequestEvent,
                         &hBreakRequestEvent})
        e->Reset();
    // The baseline for later comparisons, so errors counted before this point are not reported as
    // new.
    m_lineErrors = Read_Line_Errors();
    sendBuffer.bufferId = 1;
    Buffer_Init(sendBuffer);
    recvBuffer.bufferId = 2;
    Buffer_Init(recvBuffer);
    readPending.store(0);
    try {
        m_readThread = std::thread([this] { ReadThread(); });
    } catch (const std::system_error&) {
        SetError(Format_Text("FAIL, COM:%d, CreateEvent hReadThread failed!", comPort));
        Close();
        return false;
    }
    try {
        m_writeThread = std::thread([this] { WriteThread(); });
    } catch (const std::system_error&) {
        SetError(Format_Text("FAIL, COM:%d, CreateEvent hWriteThread failed!", comPort));
        // The read thread is already running here; Close stops it, and its joinable tests skip the
        // write thread that never started.
        Close();
        return false;
    }
    return true;
}

bool CComThr::Config()
{
    if (!hComm)
        return false;
    SerialSettings s;
    s.baud = static_cast<int>(baudRate);
    s.dataBits = byteSize;
    switch (stopBits) {
    case 0: s.stopBits = 1; break;
    case 2: s.stopBits = 2; break;
    default: return false;  // one and a half stop bits do not exist on this system
    }
    switch (parity) {
    case 0: s.parity = Parity::None; break;
    case 1: s.parity = Parity::Odd; break;
    case 2: s.parity = Parity::Even; break;
    case 3: s.parity = Parity::Mark; break;
    case 4: s.parity = Parity::Space; break;
    default: return false;
    }
    // Any value other than 1 or 2 means no flow control, whereas an unknown parity or stop bit
    // value is refused.
    s.flow = flowControl == 1 ? FlowControl::Software : flowControl == 2 ? FlowControl::Hardware : FlowControl::None;
    if (!hComm->Apply(s))
        return false;
    // With hardware flow the driver drives RTS itself; a pty has no lines at all.
    (void)hComm->SetDtr(dtrControl != 0);
    if (flowControl != 2)
        (void)hComm->SetRts(rtsControl != 0);
    return true;
}

// Must not be called from onRecv or onSend: those run on the threads joined here, and a thread
// cannot join itself.
void CComThr::Close()
{
    if (!hComm)
        return;
    hKillWriteThreadEvent.Set();
    hKillReadThreadEvent.Set();
    // Every wait of both threads includes its kill event, so they end promptly; the port goes only after.
    if (m_writeThread.joinable())
        m_writeThread.join();
    if (m_readThread.joinable())
        m_readThread.join();
    hComm.reset();
    readPending.store(0);
}

// False means either a kill request or a failed poll, and *killed tells them apart. A failed poll
// returns before writing *killed, so the caller sets it to false first. A time-out or an
// interrupted poll returns true, and the caller simply tries its write again.
bool CComThr::WaitWritable(int timeoutMs, bool* killed)
{
    pollfd fds[2] = {{hComm->Fd(), POLLOUT, 0}, {hKillWriteThreadEvent.Fd(), POLLIN, 0}};
    int rc = ::poll(fds, 2, timeoutMs);
    if (rc < 0 && errno != EINTR)
        return false;
    *killed = (fds[1].revents & POLLIN) != 0;
    return !*killed;
}

// On false, part of the bytes may already have gone to the driver.
bool CComThr::WriteDirect(const std::uint8_t* bytes, std::uint32_t count)
{
    if (!hComm)
        return false;
    // Allows 1 ms a byte plus one second, so 2000 bytes get 3 s in all.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(count) + std::chrono::seconds(1);
    std::uint32_t done = 0;
    while (done < count) {
        auto put = hComm->WriteSome(std::span<const std::uint8_t>(bytes + done, count - done));
        if (!put)
            return false;
        done += static_cast<std::uint32_t>(*put);
        if (done == count)
            break;
        // Looked at only after a partial write; bytes that the driver takes whole succeed even
        // with a stop requested.
        if (stopRequest && stopRequest->load() > 0)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{hComm->Fd(), POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), kWriteSliceMs))) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

// Adds all the bytes or none. The strict comparison keeps one byte free: with a capacity of 100
// and 90 held, 9 more fit and 10 do not.
bool CComThr::BufferAdd(COM_THR_BUFFER& buffer, const std::uint8_t* bytes, int count)
{
    {
        std::lock_guard lock(buffer.mutex);
        if (count >= 0 && buffer.capacity - buffer.count > count) {
            std::memcpy(buffer.data + buffer.count, bytes, static_cast<std::size_t>(count));
            buffer.count += count;
            return true;
        }
    }
    // Raised after the lock is released, so the other thread is not held up by the notice.
    RaiseNotice(Format_Text("FAIL, Buffer %d thr add data failed!", buffer.bufferId));
    return false;
}

// Takes from the front and shifts the rest down. With 10 bytes held and a maximum of 4, bytes 0 to
// 3 are copied out, bytes 4 to 9 move to 0, and the freed places 6 to 9 are zeroed. A maximum of
// zero or less reads nothing.
int CComThr::BufferRead(COM_THR_BUFFER& buffer, std::uint8_t* destination, int maximum)
{
    std::lock_guard lock(buffer.mutex);
    int n = std::clamp(maximum, 0, buffer.count);
    if (n == 0)
        return 0;
    std::memcpy(destination, buffer.data, static_cast<std::size_t>(n));
    std::memmove(buffer.data, buffer.data + n, static_cast<std::size_t>(buffer.count - n));
    buffer.count -= n;
    std::memset(buffer.data + buffer.count, 0, static_cast<std::size_t>(n));
    return n;
}

void CComThr::BufferDiscard(COM_THR_BUFFER& buffer, int count)
{
    std::lock_guard lock(buffer.mutex);
    int n = std::clamp(count, 0, buffer.count);
    std::memmove(buffer.data, buffer.data + n, static_cast<std::size_t>(buffer.count - n));
    buffer.count -= n;
    std::memset(buffer.data + buffer.count, 0, static_cast<std::size_t>(n));
}

// With no read pending, the event makes the read thread measure its room again at once instead of
// after its retry time. With one pending, the thread is already waiting on the driver.
void CComThr::Request_Read()
{
    if (readPending.load() == 0)
        hReadRequestEvent.Set();
}

// Names each set bit first, then passes the whole mask once. onCommError is called even when the
// mask is 0.
void CComThr::ReportCommErrors(std::uint32_t bits)
{
    if (onCommErrorName) {
        for (const CommErrorName& e : kCommErrorNames)
            if (bits & e.bit)
                onCommErrorName(*this, e.name);
    }
    if (onCommError)
        onCommError(*this, bits);
}

// A port without these counters gives all zeros, and two such readings compare as no error.
LINE_ERROR_COUNTS CComThr::Read_Line_Errors() const
{
    serial_icounter_struct counts {};
    if (!hComm || ::ioctl(hComm->Fd(), TIOCGICOUNT, &counts) != 0)
        return {};
    return LINE_ERROR_COUNTS{counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun};
}

void CComThr::ReadThread()
{
    std::uint8_t block[kReadBlock + 1];
    for (;;) {
        int room;
        {
            std::lock_guard lock(recvBuffer.mutex);
            // The 1 matches the strict test in BufferAdd, so what is read into this room fits;
            // consumers can only make more room meanwhile.
            room = recvBuffer.capacity - 1 - recvBuffer.count;
        }
        // With room we wait for the driver (a read is pending); without, only for a consumer's request.
        readPending.store(room > 0 ? 1 : 0);
        // poll ignores a negative descriptor. With the buffer full, waiting input would otherwise
        // make poll return at once, over and over.
        pollfd fds[3] = {{hKillReadThreadEvent.Fd(), POLLIN, 0},
                         {hReadRequestEvent.Fd(), POLLIN, 0},
                         {room > 0 ? hComm->Fd() : -1, POLLIN, 0}};
        int rc = ::poll(fds, 3, room > 0 ? -1 : kReadRetryMs);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            break;
        if (fds[1].revents & POLLIN)
            hReadRequestEvent.Reset();
        if (room <= 0 || (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        int want = std::min(room, kReadBlock);
        std::memset(block, 0, sizeof block);
        auto got = hComm->ReadSome(std::span<std::uint8_t>(block, static_cast<std::size_t>(want)));
        if (!got || *got == 0) {
            // A failed read or a hung-up line: leave the pending state, keep the reason, look again later.
            readPending.store(0);
            if (!got)
                SetError(Format_Text("FAIL, ReadFile error = %d", got.error().code));
            // Waits on the kill event rather than sleeping, so Close is not delayed; without the
            // pause a hung-up port, which always polls ready, would spin this loop.
            if (hKillReadThreadEvent.Wait(std::chrono::milliseconds(kReadRetryMs)))
                break;
            continue;
        }
        BufferAdd(recvBuffer, block, static_cast<int>(*got));
        // Called once the bytes are stored and the lock is free, so the callback can take them
        // with BufferRead.
        if (onRecv)
            onRecv(*this);
    }
    readPending.store(0);
}

void CComThr::WriteThread()
{
    // Announces the start of the thread: onSend must accept a count of 0 with a null pointer.
    if (onSend)
        onSend(*this, 0, nullptr);
    for (;;) {
        pollfd fds[3] = {{hKillWriteThreadEvent.Fd(), POLLIN, 0},
                         {hWriteRequestEvent.Fd(), POLLIN, 0},
                         {hBreakRequestEvent.Fd(), POLLIN, 0}};
        int rc = ::poll(fds, 3, -1);
        if (rc < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            return;
        if (fds[1].revents & POLLIN) {
            // Reset before the buffer is emptied: a request set during the writing then stays set
            // and brings another pass, where a later reset could lose it.
            hWriteRequestEvent.Reset();
            if (WriteFromBuffer())
                return;
        }
        if (fds[2].revents & POLLIN) {
            hBreakRequestEvent.Reset();
            ::ioctl(hComm->Fd(), TIOCSBRK);
            ::ioctl(hComm->Fd(), TIOCCBRK);
        }
    }
}

// True only when the thread must end. False means the buffer is empty or the line failed; after a
// failure the rest of the chunk is lost, and what sendBuffer still holds waits for the next write
// request.
bool CComThr::WriteFromBuffer()
{
    std::uint8_t chunk[kWriteChunk + 8];
    for (;;) {
        std::memset(chunk, 0, sizeof chunk);
        int count = BufferRead(sendBuffer, chunk, kWriteChunk);
        if (count == 0)
            return false;
        // The callback sees the chunk before the line has taken any of it.
        if (onSend)
            onSend(*this, static_cast<std::uint32_t>(count), chunk);
        int done = 0;
        while (done < count) {
            auto put = hComm->WriteSome(std::span<const std::uint8_t>(chunk + done, static_cast<std::size_t>(count - done)));
            if (!put) {
                // The line did not take the chunk whole: what went wrong on it is reported.
                SetError(done > 0 ? "FAIL, WriteFile result_count != count" : "FAIL, WriteFile else error");
                const LINE_ERROR_COUNTS now = Read_Line_Errors();
                ReportCommErrors(Comm_Error_Bits(m_lineErrors, now));
                // Moves the baseline on, so each change of a counter is reported once.
                m_lineErrors = now;
                return false;
            }
            done += static_cast<int>(*put);
            if (done == count)
                break;
            bool killed = false;
            // Waits without limit while the line is stalled; the kill event is what lets Close end
            // it.
            if (!WaitWritable(-1, &killed)) {
                if (killed) {
                    // Closing: what is still queued for the line is dropped.
                    (void)hComm->Flush(FlushQueue::Output);
                    return true;
                }
                SetError("FAIL, WriteFile GetOverlappedResult error");
                return false;
            }
        }
    }
}

}  // namespace corv::kestrow
