/*
 * Writes four-byte command frames to the control unit and picks its answers out of the port's
 * receive buffer. That buffer is shared with the port's own reading, so TakeFrame() and Clear()
 * hold its mutex while they touch it. ReadReply() polls TakeFrame() until a frame comes, the line
 * hangs up or the time runs out. It hands over the first frame found, whatever its fixture and
 * code, so the caller has to compare them with what it sent.
 */
#include "kestrow/frontend/plc_unit.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "kestrow/engines/common/engine_model.h"

namespace corv::kestrow {

// FF 01 06 00 gives fixture 1 and response 6. On false the two outputs are left untouched.
bool ParsePlcReply(const std::uint8_t bytes[4], int* fixture, int* response)
{
    if (bytes[0] != 0xFF || bytes[3] != 0)
        return false;
    *fixture = bytes[1];
    *response = bytes[2];
    return true;
}

// The text comes back even when the port is closed and nothing was written, so it is no proof of
// sending. Fixture and code are cut to their low byte.
std::string CPlcUnit::Send(int fixture, int code)
{
    const std::uint8_t frame[4] = {0xFF, static_cast<std::uint8_t>(fixture), static_cast<std::uint8_t>(code), 0};
    if (m_port.IsOpen())
        m_port.WriteDirect(frame, 4);
    return Format_Text("%02X%02X%02X%02X", frame[0], frame[1], frame[2], frame[3]);
}

bool CPlcUnit::TakeFrame(int* fixture, int* response, std::string* lost)
{
    // The hang-up test is made only for callers that pass `lost`; without it, buffered bytes are
    // still taken.
    if (lost && m_port.IsOpen() && m_port.hComm->HungUp()) {
        // Nothing is taken from a port that is gone: the bytes read so far may be a frame cut short.
        *lost = Format_Text("COM%d (%s) hung up", m_port.comPort, m_port.hComm->Path().c_str());
        return false;
    }
    std::uint8_t frame[4];
    {
        std::lock_guard lock(m_port.recvBuffer.mutex);
        COM_THR_BUFFER& b = m_port.recvBuffer;
        // Bytes that cannot start a frame are dropped one by one; a partial frame stays for later.
        while (b.count >= 4) {
            // Both ends are tested because FF may also stand as the fixture: in FF FF 01 06 00 the
            // fourth byte is 06, so one FF is dropped and FF 01 06 00 remains.
            if (b.data[0] == 0xFF && b.data[3] == 0)
                break;
            std::memmove(b.data, b.data + 1, static_cast<std::size_t>(b.count - 1));
            --b.count;
        }
        if (b.count < 4)
            return false;
        std::memcpy(frame, b.data, 4);
        std::memmove(b.data, b.data + 4, static_cast<std::size_t>(b.count - 4));
        b.count -= 4;
    }
    if (m_port.readPending.load() == 0)
        m_port.hReadRequestEvent.Set();
    if (log)
        log(Format_Text("[==>] %02X %02X %02X %02X", frame[0], frame[1], frame[2], frame[3]));
    // The result needs no test: the loop above let only a frame with FF and 00 in place through.
    ParsePlcReply(frame, fixture, response);
    if (log)
        log(Format_Text("[==>] Ch = %02X, Rsp = %02X;", *fixture, *response));
    return true;
}

bool CPlcUnit::ReadReply(int* fixture, int* response)
{
    const auto end = std::chrono::steady_clock::now() + replyLimit;
    // Failures go to plainLog if it is set and to log otherwise.
    auto tell = [this](const std::string& text) {
        if (plainLog)
            plainLog(text);
        else if (log)
            log(text);
    };
    while (std::chrono::steady_clock::now() < end) {
        std::string lost;
        if (TakeFrame(fixture, response, &lost))
            return true;
        if (!lost.empty()) {
            tell("ERROR, Read_PLC_Rsp, Rep_Byte = 0, Fail! " + lost);
            return false;
        }
        // The pause keeps the wait from spinning, and the mutex is free during it so that new
        // bytes can be stored.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tell("ERROR, 读取控制单元响应超时!");
    return false;
}

void CPlcUnit::Clear()
{
    std::lock_guard lock(m_port.recvBuffer.mutex);
    std::memset(m_port.recvBuffer.data, 0, sizeof m_port.recvBuffer.data);
    m_port.recvBuffer.count = 0;
}

}  // namespace corv::kestrow
