#include "fota/serial_comm.h"

#include "platform/ports.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace corv::fota {

namespace {

using SteadyClock = std::chrono::steady_clock;

int MsLeft(SteadyClock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

void CSerialComm::Fail(const char* text, const std::string& detail)
{
    m_strLastError = text;
    m_strLastErrorDetail = detail;
}

bool CSerialComm::CheckHangUp()
{
    if (m_strHangUp.empty() && m_port && m_port->HungUp())
        m_strHangUp = m_port->HangUpError().text;
    return !m_strHangUp.empty();
}

bool CSerialComm::Open(int readTimeoutMs)
{
    if (m_bOpen)
        return true;
    PortMap map(DefaultPortMapFile(kPellamPortMapProgram));
    (void)map.Load();  // an unreadable map leaves the environment override and the ttyS rule
    auto path = ResolvePort(m_nComNumber, map);
    if (!path) {
        Fail("Open Comm Fail!", path.error().text);
        return false;
    }
    auto port = SerialPort::Open(*path, SerialSettings{});
    if (!port) {
        Fail("Open Comm Fail!", port.error().text);
        return false;
    }
    SerialSettings settings;
    settings.baud = m_nBaudRate;
    if (auto applied = (*port)->Apply(settings); !applied) {
        Fail("Could not setup COMM port", applied.error().text);
        return false;  // the port closes as it goes out of scope
    }
    // Pseudo-terminals and some virtual ports have no lines to raise; that is no reason to refuse them.
    for (auto line : {(*port)->SetDtr(true), (*port)->SetRts(true)}) {
        if (!line && line.error().kind != ErrorKind::NotSupported) {
            Fail("Could not setup COMM port", line.error().text);
            return false;
        }
    }
    if (auto flushed = (*port)->Flush(FlushQueue::Both); !flushed) {
        Fail("Could not setup COMM port", flushed.error().text);
        return false;
    }
    m_port = std::move(*port);
    m_strHangUp.clear();
    m_strDevicePath = *path;
    m_nReadTimeoutMs = readTimeoutMs;
    m_bOpen = 1;
    return true;
}

void CSerialComm::Close()
{
    if (!m_bOpen || !m_port)
        return;
    m_port.reset();
    m_bOpen = 0;
}

bool CSerialComm::Write(const std::uint8_t* bytes, int count)
{
    if (!m_bOpen || count < 0 || CheckHangUp())
        return false;
    (void)m_port->Flush(FlushQueue::Both);
    if (count == 0)
        return true;
    // Writes wait for the line, but not for ever: twice the time the bytes need at the baud rate, plus
    // a second, is room enough for any driver that is still moving data.
    auto lineMs = static_cast<long long>(count) * 10 * 1000 / std::max(m_nBaudRate, 1);
    auto sent = m_port->Write(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(count)),
                              std::chrono::milliseconds(2 * lineMs + 1000));
    if (!sent)
        CheckHangUp();
    return sent && *sent == static_cast<std::size_t>(count);
}

bool CSerialComm::ReadChunk(std::uint8_t* chunk, int& length, const Complete& complete)
{
    length = 0;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(m_nReadTimeoutMs);
    for (;;) {
        auto got = m_port->ReadSome(std::span<std::uint8_t>(chunk + length, static_cast<std::size_t>(kChunkSize - length)));
        if (!got) {
            CheckHangUp();
            return false;
        }
        if (*got > 0) {
            length += static_cast<int>(*got);
            if (length == kChunkSize)
                return true;
            if (complete) {
                std::size_t before = m_seen.size();
                m_seen.insert(m_seen.end(), chunk, chunk + length);
                bool done = complete(m_seen);
                m_seen.resize(before);
                if (done)
                    return true;
            }
        }
        int wait = MsLeft(deadline);
        if (wait == 0)
            return true;
        pollfd p{m_port->Fd(), POLLIN, 0};
        int rc = ::poll(&p, 1, wait);
        if (rc < 0 && errno != EINTR)
            return false;
        // A hung-up line is readable for ever (end of file): it ends the read at once, not at T.
        if (rc > 0 && (p.revents & POLLHUP) && CheckHangUp())
            return false;
        if (rc > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLIN))
            return false;
    }
}

int CSerialComm::Read(std::uint8_t* buffer, int& count, int wanted, const Complete& complete)
{
    count = 0;
    if (!m_bOpen || wanted < 0 || HungUp()) {
        if (wanted >= 0)
            buffer[0] = 0;
        return READ_NOTHING;
    }
    std::uint8_t scratch[kChunkSize + 10];
    int total = 0;
    m_seen.clear();
    for (;;) {
        std::memset(scratch, 0, sizeof scratch);
        int length = 0;
        bool ok = ReadChunk(scratch, length, complete);
        if (length == 0)
            break;
        if (total + length > wanted)
            break;  // the whole chunk is dropped: an answer of the wanted size never comes glued to more
        std::memcpy(buffer + total, scratch, static_cast<std::size_t>(length));
        total += length;
        if (complete)
            m_seen.insert(m_seen.end(), scratch, scratch + length);
        if (length < kChunkSize || total >= wanted || !ok)
            break;
    }
    count = total;
    buffer[total] = 0;
    if (total >= wanted)
        return READ_ALL;
    return total > 0 ? READ_SOME : READ_NOTHING;
}

}  // namespace corv::fota
