// One complete download to one module on one port: open the port, synchronise, reopen with the framed
// time-out, begin, send the file in blocks, end, and start the new software. Every step reports its
// progress and the reason of a failure to the owner as texts (pellam_messages.h).
//
// Step time-outs: sync 20 s, begin 10 s, each block 5 s per write with at most three writes, end 10 s,
// run 90 s, all measured in whole seconds on the clock given to the worker.
//
// The file goes out unchanged from its first byte to its last (a FOTA package header and all). Its first
// four bytes are the version bytes of the begin request; they are read from the very file that is sent,
// at the start of each run, so a run never announces another file's version. A file shorter than that
// is refused before the port is touched.
#pragma once

#include "fota/frame_codec.h"
#include "fota/serial_comm.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corv::fota {

// The first four bytes of the file, in file order.
Result<VersionBytes> ReadVersionInfo(const std::string& path);

class CUpgradeWorker {
public:
    // Shows a message box for the worker (a failed allocation, a file that cannot be opened) and returns
    // once it was acknowledged.
    using MessageBoxHook = std::function<void(const std::string& text)>;

    explicit CUpgradeWorker(Clock& clock = SystemClock()) : m_clock(clock) {}
    CUpgradeWorker(const CUpgradeWorker&) = delete;
    CUpgradeWorker& operator=(const CUpgradeWorker&) = delete;

    // The view that receives the reports and the row index (1 to 4) sent with them.
    void SetOwner(MessageTarget* owner, int row)
    {
        m_pOwner = owner;
        m_nRow = row;
    }
    void SetMessageBox(MessageBoxHook hook) { m_messageBox = std::move(hook); }

    // Settings; the owner sets them while the worker is idle and leaves them alone during a run.
    void SetComNumber(int comNumber) { m_port.SetComNumber(comNumber); }
    void SetBaudRate(int baud) { m_port.SetBaudRate(baud); }
    // 1024, 2048, 4096 or 8192 data bytes per data request.
    void SetBlockSize(int blockSize) { m_nBlockSize = blockSize; }
    void SetFilePath(std::string path) { m_strFilePath = std::move(path); }
    void SetDebug(bool on) { m_bDebug = on ? 1 : 0; }
    void SetRunNewSw(bool on) { m_bRunNewSw = on ? 1 : 0; }

    int ComNumber() const { return m_port.ComNumber(); }
    int BaudRate() const { return m_port.BaudRate(); }
    int BlockSize() const { return m_nBlockSize; }
    const std::string& FilePath() const { return m_strFilePath; }
    bool RunNewSw() const { return m_bRunNewSw != 0; }

    // 1 while no download runs on the row; written by the row's thread, read by the view.
    bool IsIdle() const { return m_bIdle.load() != 0; }
    void SetIdle(bool idle) { m_bIdle.store(idle ? 1 : 0); }

    // True when the whole download succeeded; the row's message line holds the reason of a failure.
    bool Run();
    // Makes a running download give up at its next wait (every step's time-out counts as passed and no
    // further block goes out), so its thread can be joined. Any thread, before or during a run; a stopped
    // worker stays stopped (its owner is going away).
    void Stop() { m_bStop.store(true); }

    // The version bytes of the last run and the bracketed reason of the last begin or data failure.
    const VersionBytes& Version() const { return m_version; }
    const std::string& LastErrorText() const { return m_strLastError; }

    // Appends "%02X " for every byte.
    static void HexDump(const std::uint8_t* bytes, int count, std::string& text);

private:
    bool Sync(int seconds);
    bool DlBegin(int seconds);
    bool DlData();
    bool SendBlock(std::uint32_t& token, const std::uint8_t* data, int count, int seconds);
    bool DlEnd(int seconds);
    bool RunNewSw(int seconds);

    // Whole seconds left of a step that began at `start`.
    int Remaining(std::chrono::steady_clock::time_point start, int seconds) const;
    void Sleep(int ms) { m_clock.SleepFor(std::chrono::milliseconds(ms)); }
    // Writes the frame and returns when its last byte has left the line: the write returns once the
    // driver holds the bytes, which at a low rate is long before the module has them. A reply
    // time-out counts from there, so it does not shrink with the frame's time on the wire.
    std::chrono::steady_clock::time_point WriteFrame(const std::vector<std::uint8_t>& frame);
    void ShowMessage(const std::string& text);
    void ShowLog(const std::string& text);
    void LogRead(const std::uint8_t* bytes, int count);
    void MessageBox(const std::string& text);
    // Why the port did not open: its error text and the system's reason.
    std::string PortFailure() const;
    // True once the port hung up (the module's cable pulled): the step ends at once, and the bracketed
    // reason becomes the last-error text. " [reason]" for the texts of the other steps, else nothing.
    bool LineLost();
    std::string HangUpSuffix() const;
    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

    Clock& m_clock;
    MessageTarget* m_pOwner = nullptr;
    int m_nRow = 1;
    MessageBoxHook m_messageBox;

    std::string m_strLastError = "[]";
    std::uint8_t m_bRunNewSw = 0;
    std::uint8_t m_bDebug = 0;
    std::atomic<std::uint8_t> m_bIdle{1};
    std::atomic<bool> m_bStop{false};
    VersionBytes m_version{};
    CFrameCodec m_codec;
    std::string m_strFilePath;
    CSerialComm m_port;
    int m_nBlockSize = 4096;
};

}  // namespace corv::fota
