// The engines' blocking serial port: every call reads or writes on the caller's thread, and received
// bytes collect in a packet buffer that the caller parses. One thread uses a port at a time.
//
// Reads behave like a port whose read returns at once with what the driver holds, or waits up to the read
// time-out given to Open for a first byte. A write of n bytes may take n ms + 500 ms; a write cut short
// by that limit fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "kestrow/engines/common/pkt_buff.h"
#include "platform/serial.h"

namespace corv::kestrow {

class CComSync {
public:
    static constexpr std::uint32_t kPktBuffSize = 6144;

    bool opened = false;
    int comPort = 0;
    std::uint32_t baudRate = 0;
    std::string errorText;
    std::unique_ptr<SerialPort> hComm;
    SerialSettings dcb;
    std::chrono::milliseconds readTimeout{0};
    PKT_BUFF pktBuff;
    int dtrControl = 1;
    int rtsControl = 1;

    CComSync() = default;
    ~CComSync();
    CComSync(const CComSync&) = delete;
    CComSync& operator=(const CComSync&) = delete;

    bool Open(int readTimeoutMs);
    void Close();
    bool Write(const std::uint8_t* bytes, std::uint32_t count);
    // The text followed by CR LF, without a terminating zero.
    bool WriteLine(const std::string& text);
    // Appends what the driver holds now to pktBuff. A port that hung up fails with "FAIL, <device> hung up".
    bool Read_Byte_Sync();
    // Appends until at least `minimum` bytes came in this call, or fails after `seconds`, or at once when the
    // port hangs up ("FAIL, <device> hung up").
    bool Read_Byte_Sync_V2(std::uint32_t minimum, int seconds);
    // Drops what the driver holds and empties pktBuff.
    void Purge_Rx();
};

}  // namespace corv::kestrow
