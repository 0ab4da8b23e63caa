// The PLC control unit of the semi-automatic fixtures: four-byte frames FF <fixture or FF> <code> 00 both
// ways over a serial port. Commands close (05), open (07) and load (11) a fixture, reset the unit (03),
// start the code-reader scan mode (20) and query the debug mode (22); the unit answers with the code plus
// one and reports on its own (18 load a module, 19 loaded, 21 opened, 22 error, 30 read the code ...).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "kestrow/engines/common/com_thr.h"

namespace corv::kestrow {

inline constexpr std::uint8_t kPlcUnit = 0xFF;

// Checks a frame (FF .. .. 00) and splits it; false for anything else.
bool ParsePlcReply(const std::uint8_t bytes[4], int* fixture, int* response);

class CPlcUnit {
public:
    explicit CPlcUnit(CComThr& port) : m_port(port) {}

    // The lines the settings may hide (the frames), and the failures the page log always shows.
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&)> plainLog;
    std::chrono::milliseconds replyLimit{2000};

    bool Open() { return m_port.Open(); }
    void Close() { m_port.Close(); }
    bool IsOpen() const { return m_port.IsOpen(); }
    // Writes FF <fixture> <code> 00; the four bytes as text ("FF010500") for the log.
    std::string Send(int fixture, int code);
    // Takes the next frame from the receive buffer, skipping bytes that cannot start one; false when
    // fewer than four bytes are there. On a line that hung up (the unit's cable pulled, its adapter gone)
    // nothing is taken: false, with the port and the reason in `*lost` ("COM7 (/dev/ttyUSB0) hung up").
    bool TakeFrame(int* fixture, int* response, std::string* lost = nullptr);
    // Waits up to replyLimit for a frame; a line that hangs up ends the wait at once, told as a read of
    // fewer than four bytes.
    bool ReadReply(int* fixture, int* response);
    // Empties the receive buffer.
    void Clear();

private:
    CComThr& m_port;
};

}  // namespace corv::kestrow
