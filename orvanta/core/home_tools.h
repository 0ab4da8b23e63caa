// The Home page's direct-send tools: a text line written straight to the port, a file sent in 64-byte
// pieces, a baud-rate search and a few reply helpers. They bypass the page host's send engine (no send
// lock, no pieces of 1024), as typed keys do.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace corv {

class CSerialPort;

// The bytes of the text tool: the text, with CR LF when the box is ticked.
std::string HomeSendTextBytes(std::string_view text, bool appendCrLf);

// What the file sender needs of the port. `write` queues bytes (CSerialPort::QueueWrite); `writeDone` is
// true once the port wrote everything queued; `portFailed` true once the port can take no more.
struct HomeFileSendDeps {
    std::function<Status(std::string_view bytes)> write;
    std::function<bool()> writeDone;
    std::function<bool()> portFailed;
    // Percentage of the file sent: 0 at the start, after each piece, 100 after the last, 0 at the end.
    std::function<void(int percent)> progress;
    std::function<void(const std::string& text)> message;
    // Waits; false when the send was stopped meanwhile. Default: sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
};

inline constexpr std::size_t kHomeFilePiece = 64;

// Sends the file in pieces of 64 bytes, each once the previous one is written, while `busy` stays 1. The
// caller takes `busy` (0 -> 1) before it starts the send on its thread; the send clears it at its end.
// A port that fails ends the send with its error (never a wait without end); the file is read only.
Status HomeSendFile(const std::string& path, std::atomic<int>& busy, const HomeFileSendDeps& deps);

// Binds the file sender to a port: write, write-done and failure of `port`.
HomeFileSendDeps HomeFileSendDepsFor(CSerialPort& port);

// The baud-rate search: rates 3500000 to 3699000 in steps of 1000.
inline constexpr int kHomeScanFirstRate = 3500000;
inline constexpr int kHomeScanLastRate = 3699000;
inline constexpr int kHomeScanStep = 1000;

struct HomeBaudScanDeps {
    std::function<bool(int rate)> open;  // opens the port at the rate with the other settings kept
    std::function<bool()> sync;          // the synchronisation of the automatic initialisation
    std::function<void()> close;
    std::function<void(const std::string& text)> message;
    std::function<void(std::chrono::milliseconds)> pause;  // default: sleeps
};

// Tries each rate until one synchronises: "Baud rate is <rate>" and the rate returned; after the last
// rate "AT SYNC Failed!" and 0. `busy` is held while a port is open and cleared at the end; a scan whose
// busy flag is dropped from outside stops after the rate it is on (0 returned, no message).
int HomeBaudScan(std::atomic<int>& busy, const HomeBaudScanDeps& deps, int firstRate = kHomeScanFirstRate,
                 int lastRate = kHomeScanLastRate, int step = kHomeScanStep);

// "+COPN: "<numeric>","<alpha>"": both names, or false (both emptied) when the reply is not one.
bool ParseCopnReply(std::string_view reply, std::string* numeric, std::string* alpha);
// The number after the first three characters of each text: 0 when b's is below a's, else 1.
int CompareNumberTails(std::string_view a, std::string_view b);
// The quoted telephone number of a call-information notice: the text after "ccinfo" between the next two
// double quotes ("" when there is none).
std::string CallInfoNumber(std::string_view notice);
// The sample notice the page's test button reads.
inline constexpr std::string_view kSampleCallInfoNotice = "+ccinfo: 1,0,0,0,0,\"10086\",129";

}  // namespace corv
