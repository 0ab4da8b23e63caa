// The downloader's plain, synchronous serial port: no reader thread, every call blocks its caller.
//
// Open claims the port exclusively with 8 data bits, one stop bit, no parity and no flow control, raises
// DTR and RTS and remembers one read time-out T. Write discards everything pending in both directions
// before it writes. Read gathers chunks of at most 250 bytes: a chunk ends when 250 bytes have arrived or
// T has passed since it began, and a chunk that would take the total past the wanted count is dropped
// whole, so a one-byte answer is only ever read alone.
//
// A read may also be told what a complete answer looks like; it then returns as soon as the bytes in hand
// form one instead of sitting out T. This changes nothing on the wire; it only keeps short replies from
// costing a full time-out each.
#pragma once

#include "common/port_list.h"
#include "platform/serial.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace corv::fota {

class CSerialComm {
public:
    // Read results.
    static constexpr int READ_ALL = 1;      // at least the wanted count was read
    static constexpr int READ_SOME = 0;     // some, but fewer than wanted
    static constexpr int READ_NOTHING = 2;

    static constexpr int kChunkSize = 250;

    // Told the bytes read so far in this call; true once they hold a complete answer.
    using Complete = std::function<bool(std::span<const std::uint8_t> received)>;

    CSerialComm() = default;
    CSerialComm(const CSerialComm&) = delete;
    CSerialComm& operator=(const CSerialComm&) = delete;

    // Set by the owner before Open.
    void SetComNumber(int comNumber) { m_nComNumber = comNumber; }
    void SetBaudRate(int baud) { m_nBaudRate = baud; }
    int ComNumber() const { return m_nComNumber; }
    int BaudRate() const { return m_nBaudRate; }

    // Opening an open port changes nothing (its earlier time-out stays): close first for another one.
    bool Open(int readTimeoutMs);
    void Close();
    bool IsOpen() const { return m_bOpen != 0; }

    // Discards both queues, then writes every byte; true when all of them went out.
    bool Write(const std::uint8_t* bytes, int count);
    // Reads up to `wanted` bytes into `buffer`, which must hold wanted + 1 (a zero byte follows the data).
    int Read(std::uint8_t* buffer, int& count, int wanted, const Complete& complete = {});

    // "Open Comm Fail!", "Could not setup COMM port" after a failed open; the system's reason beside it.
    const std::string& LastError() const { return m_strLastError; }
    const std::string& LastErrorDetail() const { return m_strLastErrorDetail; }
    const std::string& DevicePath() const { return m_strDevicePath; }
    // True once a read or write of this open found the line hung up (the module's cable pulled); reads
    // then return at once. The reason as the serial layer gives it: "<device> hung up". An open clears it.
    bool HungUp() const { return !m_strHangUp.empty(); }
    const std::string& HangUpReason() const { return m_strHangUp; }
    int ReadTimeoutMs() const { return m_nReadTimeoutMs; }

private:
    // One chunk: up to 250 bytes, ending at 250, after T, or once `complete` holds for seen + chunk.
    // False when the read itself failed.
    bool ReadChunk(std::uint8_t* chunk, int& length, const Complete& complete);
    void Fail(const char* text, const std::string& detail);
    // Notes a hang-up when the line has one; true then.
    bool CheckHangUp();

    std::unique_ptr<SerialPort> m_port;
    std::uint8_t m_bOpen = 0;
    int m_nComNumber = 1;
    int m_nBaudRate = 115200;
    int m_nReadTimeoutMs = 0;
    std::string m_strDevicePath;
    std::string m_strLastError;
    std::string m_strLastErrorDetail;
    std::string m_strHangUp;
    std::vector<std::uint8_t> m_seen;  // bytes of the current Read call, for `complete`
};

}  // namespace corv::fota
