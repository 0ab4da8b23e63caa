// CSerialPort: the module's serial port with its monitor thread.
//
// The owner opens the port, starts the monitor and then gets messages: one per block of received bytes
// and one per modem-line change. When it is done with a block in m_rxBuffer the owner sets m_hRxBufferFree;
// the monitor puts no further block into the buffer until then. Writes from any thread are written in
// order: straight to the driver while nothing is queued and the driver has room, the rest queued for the
// monitor. To close: StopMonitor, KillMonitor, delete.
//
// One thread waits on the port together with three event descriptors (shutdown, write queued, receive
// buffer free), so a stop always ends it, also while a block is still waiting for the owner.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message.h"
#include "platform/poll_event.h"
#include "platform/result.h"
#include "platform/serial.h"
#include "platform/sync.h"

namespace corv {

inline constexpr unsigned WM_PORT_CTS = WM_USER + 2;          // 1026, wParam state, lParam port number
inline constexpr unsigned WM_PORT_DSR = WM_USER + 3;          // 1027
inline constexpr unsigned WM_PORT_RING = WM_USER + 5;         // 1029
inline constexpr unsigned WM_PORT_RLSD = WM_USER + 6;         // 1030, DCD
inline constexpr unsigned WM_PORT_RXDATA = WM_USER + 7;       // 1031, wParam bytes in m_rxBuffer (posted)
inline constexpr unsigned WM_PORT_RXDATA_SYNC = WM_USER + 10; // 1034, the same, sent
// Posted once when the open port fails (hung up, a read or write error): it takes no more bytes.
inline constexpr unsigned WM_PORT_FAILED = WM_USER + 11;      // 1035, wParam 0, lParam port number

// Size of the block handed to the owner.
inline constexpr int kRxBufferSize = 32768;

// Name of every monitor thread, as thread lists show it.
inline constexpr const char* kMonitorThreadName = "com-monitor";

// Program name under which the port map is kept in the user's config folder.
inline constexpr const char* kPortMapProgram = "Orvanta";

// The port's time-outs, in milliseconds, as OpenPort sets them. The read ones are kept for the record (the monitor
// reads what has arrived as it arrives); the write ones bound WriteNow: constant + multiplier x bytes.
struct CommTimeouts {
    unsigned readInterval = 1000;
    unsigned readTotalMultiplier = 1000;
    unsigned readTotalConstant = 1000;
    unsigned writeTotalMultiplier = 500;
    unsigned writeTotalConstant = 500;
    bool operator==(const CommTimeouts&) const = default;
};

class CSerialPort {
public:
    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens COM<portNr> (see platform/ports.h for how the number finds its device). `parity` is a mode
    // letter (N, O, E, M, S); `eventMask` is kept for the record: the monitor always watches data and
    // lines. `flowType`: 0 none, 1 hardware (RTS/CTS, DTR dropped), 2 software (XON 0x11 / XOFF 0x13).
    // A port that is absent or held elsewhere fails quietly; a setting the driver refuses is reported
    // through ShowError and fails too, with the port closed again.
    bool OpenPort(MessageTarget* owner, int portNr, int baud, char parity, int dataBits, int stopBits,
                  unsigned eventMask, int bufferSize, int flowType);
    // 1: report blocks with WM_PORT_RXDATA_SYNC, the monitor going on only once the owner has freed the
    // buffer (or the monitor is stopped, so an owner that stops it from its own thread never waits on
    // itself); 0: WM_PORT_RXDATA, posted. Before OpenPort.
    void SetSyncMode(int sync) { m_bSyncNotify = sync; }
    bool StartMonitor();
    // Writes the bytes, in the order the calls were made: while the monitor runs and nothing is queued,
    // as much as the driver takes goes to it on the calling thread (m_bWriteDone is then 1 at once when
    // it took all); the rest is queued for the monitor. Every byte is written. Refused
    // with an error when the port is not open or has failed (hang-up, read or write error).
    Status QueueWrite(const void* data, int len);
    // True once every queued byte was handed to the driver (m_bWriteDone is 1) or dropped by a failure;
    // false when the time-out passed first. Also true while nothing is queued.
    bool WaitWriteDone(std::chrono::milliseconds timeout) const;
    void SetRts(bool on);
    void SetDtr(bool on);
    // Asks the monitor to end and waits until it has; returns 1.
    int StopMonitor();
    // Asks the monitor to end and waits at most `limit` for it, checking every 10 ms; true once it has ended.
    bool StopMonitorWithin(std::chrono::milliseconds limit);
    // Joins the ended monitor thread and frees the write queue. Never ends a thread by force.
    void KillMonitor();
    // "WARNING:  <what> Failed with the following error: ..." to the error sink.
    void ShowError(const char* what);

    // Opens the port again with what the last OpenPort was given (owner, number, line settings, buffer size,
    // flow), as OpenPort does but telling the user nothing: a refused setting fails it quietly (OpenError says
    // why). A running monitor is stopped first; StartMonitor starts it again.
    bool ReopenPort();
    // Writes the bytes on the calling thread, after every byte queued before, within the write time-outs
    // (constant + multiplier x bytes): an error when not every byte went to the driver in that time. Callers
    // that queue meanwhile wait until it is done.
    Status WriteNow(const void* data, int len);
    // The line settings as the driver holds them now, and new ones applied to the open port (kept for ReopenPort).
    Result<SerialSettings> GetLineSettings() const;
    Status SetLineSettings(const SerialSettings& settings);
    CommTimeouts GetTimeouts() const;
    void SetTimeouts(const CommTimeouts& timeouts);
    // The event mask OpenPort was given, and the size of each write (the buffer size OpenPort was given).
    unsigned GetEventMask() const { return m_dwEventMask; }
    int GetWriteBufferSize() const { return m_nWriteBufferSize; }
    // The monitor cannot be suspended and resumed by its thread: a POSIX thread has no such operation. A stop
    // (StopMonitor) and a new start (StartMonitor) take their place.

    // Where ShowError's texts go (a message box in the program); standard error when not set.
    void SetErrorSink(std::function<void(const std::string&)> sink) { m_errorSink = std::move(sink); }
    // The device path that OpenPort opened.
    const std::string& DevicePath() const { return m_strDevicePath; }
    // True once the port failed (hung up, a read or a write failed); it takes no more bytes then.
    bool PortFailed() const { return m_bPortFailed; }
    // Why the last OpenPort failed; OpenErrorShown tells whether ShowError already told the user (a setting
    // the driver refused) or the caller still has to (absent, held elsewhere).
    const Error& OpenError() const { return m_openError; }
    // When the first byte of the block now in m_rxBuffer arrived (read it before setting m_hRxBufferFree).
    std::chrono::system_clock::time_point RxBlockArrival() const { return m_rxBlockArrival; }
    // The system's reason of the failure that WM_PORT_FAILED announced (read it after that notice).
    const std::string& FailureText() const { return m_failureText; }
    bool OpenErrorShown() const { return m_bOpenErrorShown; }
    // Bytes that were queued but never written, because the port failed or the monitor was stopped.
    std::uint64_t UnwrittenBytes() const { return m_nUnwritten; }

    std::atomic<int> m_bThreadAlive{0};
    int m_nBaud = 0;
    int m_nParity = 0;  // the letter, as given to OpenPort
    int m_nDataBits = 0;
    int m_nStopBits = 0;
    std::atomic<int> m_bSyncNotify{0};
    std::atomic<int> m_bWriteDone{1};
    std::uint8_t m_rxBuffer[kRxBufferSize];
    CriticalSection m_csPort;
    PollEvent m_hRxBufferFree;
    int m_nFlowType = 0;
    PollEvent m_hShutdownEvent;
    PollEvent m_hWriteEvent;
    // WaitWriteDone's sleep on m_bWriteDone: the port's own, so a finished write wakes only the threads
    // that wait for this port, and none at all (no system call) while nobody waits.
    mutable std::mutex m_writeDoneMutex;
    mutable std::condition_variable m_writeDoneChanged;
    mutable std::atomic<int> m_writeDoneWaiters{0};
    MessageTarget* m_pOwner = nullptr;
    int m_nPortNr = 0;
    unsigned m_dwEventMask = 0;
    int m_nWriteBufferSize = 0;  // the buffer size given to OpenPort; the size of each write call
    // Modem lines: -1 not read yet, 0 the port has none (a pty), 1 read and reported on change.
    std::atomic<int> m_nModemLines{-1};

private:
    bool Open(MessageTarget* owner, int portNr, int baud, char parity, int dataBits, int stopBits, unsigned eventMask,
              int bufferSize, int flowType, bool quiet);
    void CommThread();
    // Reads what the driver holds into the staging buffer; false when the port failed.
    bool ReadPending();
    // The error a read tells when the line's other end went away.
    Error HungUp() const;
    // Copies the staged bytes into m_rxBuffer and tells the owner; false when the monitor was stopped
    // while it waited for the owner (synchronous mode).
    bool DeliverBlock();
    // The port is unusable: queued bytes are counted as unwritten and dropped, writers are released.
    void MarkFailed();
    // Drops the write queue, counting what was not written (under m_csPort).
    void DropQueueLocked();
    // m_bWriteDone = 1, and the threads in WaitWriteDone are woken.
    void SignalWriteDone();
    // Writes from the queue until it is empty or the driver is full; false when the port failed.
    bool WritePending();
    void PollModemLines();
    void ReportError(const char* what, const Error& error);
    bool WriteQueued() const;

    std::unique_ptr<SerialPort> m_hComm;
    std::string m_strDevicePath;
    std::thread m_pMonitorThread;
    std::vector<std::uint8_t> m_staging;    // bytes read while the owner still held m_rxBuffer
    std::size_t m_nStaged = 0;
    std::chrono::system_clock::time_point m_stagedAt;        // arrival of the first staged byte
    std::chrono::system_clock::time_point m_rxBlockArrival;  // of the block in m_rxBuffer
    // Queued bytes gather into entries of up to this many bytes while the monitor works through the queue.
    static constexpr std::size_t kWriteGather = 64 * 1024;
    std::deque<std::string> m_writeQueue;   // under m_csPort
    std::size_t m_writeOffset = 0;          // bytes of the front entry already written (monitor only)
    bool m_writeBlocked = false;            // the driver refused the last write for want of room (monitor only)
    bool m_bRxFreeWatched = false;          // the monitor listens for m_hRxBufferFree (monitor only)
    std::atomic<bool> m_bPortFailed{false};
    std::atomic<std::uint64_t> m_nUnwritten{0};
    ModemLines m_lastLines;
    std::string m_lastErrorText;
    std::function<void(const std::string&)> m_errorSink;
    Error m_openError;
    bool m_bOpenErrorShown = false;
    bool m_bInOpen = false;
    bool m_bQuiet = false;      // ReopenPort runs: errors are recorded, not shown
    CommTimeouts m_timeouts;    // under m_csPort
    std::string m_failureText;  // written by the monitor before it posts WM_PORT_FAILED  // OpenPort runs: a reported error is the open's
};

// How long a close waits for the port's monitor thread to end.
inline constexpr std::chrono::milliseconds kPortCloseLimit{3000};
// What the Home page's close tells when the monitor did not end in time; the GNSS page's NMEA port close
// tells the same with a capital "System".
inline constexpr const char* kCloseMonitorFailedText =
    "Close Com Port Failure ! system will close the monitor thread compulsively";
inline constexpr const char* kCloseNmeaMonitorFailedText =
    "Close Com Port Failure ! System will close the monitor thread compulsively";

// The close of a port with a running monitor, shared by the module's AT port and the GNSS page's NMEA port:
// the monitor is asked to end and waited for at most `limit`. When it ended, it is joined and the call returns
// true; the caller frees the port. When it did not, `onTimeout` is called and the caller goes on at once: the
// port (with what `keep` holds, such as the target the monitor reports to) is left to a thread of its own,
// which frees it as soon as the monitor has ended. No thread is ended by force.
bool ClosePortWithin(const std::shared_ptr<CSerialPort>& port, std::chrono::milliseconds limit,
                     const std::function<void()>& onTimeout, std::shared_ptr<void> keep = {});

}  // namespace corv
