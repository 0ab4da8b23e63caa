// The engines' threaded serial port: a read thread moves every received byte into recvBuffer as soon as
// the driver holds it, a write thread drains sendBuffer, and WriteDirect writes on the caller's thread.
//
// Rules for a consumer of recvBuffer: look at it only under its mutex; take bytes with BufferRead or drop
// them with BufferDiscard; after taking bytes, set hReadRequestEvent when readPending is 0 (the read
// thread is then waiting for room) so that it reads on at once. Waiting for a reply is the consumer's own
// business: poll the buffer, sleeping between looks.
//
// The read thread takes from the driver only what fits into recvBuffer; while the buffer is full the
// bytes stay in the driver's queue, so nothing received is dropped. Close wakes both threads and waits
// until they have ended before it lets go of the port.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/poll_event.h"
#include "platform/serial.h"

namespace corv::kestrow {

struct COM_THR_BUFFER {
    static constexpr int kCapacity = 3072;
    std::mutex mutex;
    std::uint8_t data[kCapacity + 1] = {};
    int capacity = kCapacity;
    int count = 0;  // always below capacity: at most 3071 bytes are held
    int bufferId = 0;
};

// The kernel's counts of a line's receive errors, which stand in for the platform's comm-error bits.
struct LINE_ERROR_COUNTS {
    int frame = 0;
    int overrun = 0;     // the UART's own receive overrun
    int parity = 0;
    int brk = 0;
    int bufOverrun = 0;  // the driver's input buffer overflowed
};

// The comm-error bits for the errors counted since `before`: a buffer overrun is CE_RXOVER (0x0001), a UART
// overrun CE_OVERRUN (0x0002), a parity error CE_RXPARITY (0x0004), a framing error CE_FRAME (0x0008) and a
// break CE_BREAK (0x0010).
std::uint32_t Comm_Error_Bits(const LINE_ERROR_COUNTS& before, const LINE_ERROR_COUNTS& now);

class CComThr {
public:
    // Settings, filled by the owner before Open.
    int comPort = 0;
    std::uint32_t baudRate = 0;
    int flowControl = 0;  // 0 none, 1 XON/XOFF, 2 hardware (CTS output flow)
    int byteSize = 0;
    int stopBits = 0;     // 0 one, 1 one and a half (not available on this system), 2 two
    int parity = 0;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int dtrControl = 0;
    int rtsControl = 0;

    // Hooks; they run on the read or the write thread.
    std::function<void(CComThr& port)> onRecv;
    std::function<void(CComThr& port, std::uint32_t count, const std::uint8_t* bytes)> onSend;
    std::function<void(CComThr& port, const std::string& name)> onCommErrorName;
    std::function<void(CComThr& port, std::uint32_t bits)> onCommError;

    // When set, WriteDirect gives up as soon as the value turns positive (the engine's stop request).
    const std::atomic<int>* stopRequest = nullptr;

    std::unique_ptr<SerialPort> hComm;
    PollEvent hKillWriteThreadEvent;
    PollEvent hKillReadThreadEvent;
    PollEvent hWriteRequestEvent;
    PollEvent hReadRequestEvent;
    PollEvent hBreakRequestEvent;
    std::atomic<int> readPending{0};
    COM_THR_BUFFER recvBuffer;
    COM_THR_BUFFER sendBuffer;

    CComThr() = default;
    // The owner closes the port first; a port still open is closed here so no thread outlives the object.
    ~CComThr();
    CComThr(const CComThr&) = delete;
    CComThr& operator=(const CComThr&) = delete;

    bool IsOpen() const { return hComm != nullptr; }
    // The text of the last failure (Open on the owner's thread, WriteFromBuffer on the write thread).
    std::string ErrorText() const;

    bool Open();
    bool Config();
    void Close();
    // Writes every byte on the caller's thread. False when the write cannot start, when it is not done
    // within count ms + 1000 ms (the line is stalled) or when the stop request turns positive.
    bool WriteDirect(const std::uint8_t* bytes, std::uint32_t count);

    static bool Buffer_Init(COM_THR_BUFFER& buffer);
    // Appends when the free space is greater than count; otherwise raises "FAIL, Buffer %d thr add data
    // failed!" and adds nothing.
    bool BufferAdd(COM_THR_BUFFER& buffer, const std::uint8_t* bytes, int count);
    int BufferRead(COM_THR_BUFFER& buffer, std::uint8_t* destination, int maximum);
    void BufferDiscard(COM_THR_BUFFER& buffer, int count);
    // Drains sendBuffer on the write thread; true means the write thread must end. A chunk the line does not
    // take whole ("FAIL, WriteFile else error", or "... result_count != count" when a part of it went) hands
    // the line's errors since the last report to ReportCommErrors.
    bool WriteFromBuffer();
    // Calls onCommErrorName for each bit that is set, then onCommError with all of them.
    void ReportCommErrors(std::uint32_t bits);

    // Wakes the read thread after a consumer took bytes, when it waits for room (rule 3 above).
    void Request_Read();

private:
    void ReadThread();
    void WriteThread();
    void SetError(std::string text);
    // Waits until the fd is writable or the kill event is set; false on kill.
    bool WaitWritable(int timeoutMs, bool* killed);
    // The line's error counts now; all 0 where the driver keeps none (a pseudo-terminal).
    LINE_ERROR_COUNTS Read_Line_Errors() const;
    LINE_ERROR_COUNTS m_lineErrors;  // as last reported (Open, then the write thread)

    mutable std::mutex m_errorMutex;
    std::string m_errorText;
    std::thread m_readThread;
    std::thread m_writeThread;
};

}  // namespace corv::kestrow
