// The send operations of the page host: every AT command from pages, workers and the job queue goes out
// here. Text or hex, CR LF when asked, an echo into the data view when the settings ask for it, and the
// bytes handed to the port in pieces of at most 1024 bytes with a 100 ms pause after each full piece, all
// under one send lock so that two senders never interleave.
#pragma once

#include "orvanta/core/at_port.h"
#include "orvanta/core/display_sink.h"
#include "platform/clock.h"
#include "platform/result.h"
#include "platform/sync.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace corv {

enum class SendMode { Text = 0, Hex = 1 };

// What the hex view conversions give for a send: the bytes to send, and the text to show for a script
// line (which hides the Ctrl+Z that ends an SMS text).
struct HexSendText {
    std::string toSend;
    std::string toShow;
};

struct SendEngineDeps {
    DisplayTextFn display;
    std::function<bool()> showSendData;                      // setting "showsenddata" is 1
    std::function<void(std::string_view line)> debugLog;     // LogMessage
    // The hex view conversions; HexViewToText and HexViewToSendText when not given.
    std::function<Result<std::string>(std::string_view hexView)> hexViewToText;
    std::function<Result<HexSendText>(std::string_view hexView)> hexViewToSendText;
    Clock* clock = nullptr;                                  // the pauses; the system clock when null
};

class SendEngine {
public:
    static constexpr std::size_t kPieceSize = 1024;
    static constexpr std::chrono::milliseconds kPiecePause{100};

    explicit SendEngine(SendEngineDeps deps);

    // The port that sends reach. Detaching waits for a send in progress; a sender that still holds the
    // port (SendByte) keeps the object alive until it returns, so a port is never used after deletion.
    void AttachPort(std::shared_ptr<AtPort> port);
    std::shared_ptr<AtPort> DetachPort();
    bool HasPort() const;

    // Each returns an error when nothing (or not everything) was sent: no port, an unknown mode,
    // hex text that does not convert, a failed write.
    Status SendCommand(std::string text, SendMode mode, bool withCrLf);
    Status SendCommandQuiet(std::string text, SendMode mode, bool withCrLf);
    Status SendCommandEcho(std::string text, SendMode mode, bool withCrLf, bool echo);
    Status SendScriptCommand(std::string text, SendMode mode, bool withCrLf);
    Status SendBytes(std::string_view bytes);
    // One byte (the Ctrl+Z after a prompt), without the send lock and without pieces.
    Status SendByte(char byte);

    // m_csSend: held over the whole queuing of one send, pauses included.
    CriticalSection& SendLock() { return m_csSend; }

private:
    enum class Echo { Never, Setting, Always };
    Status Send(std::string text, SendMode mode, bool withCrLf, Echo echo, bool stkLog);
    Status WritePieces(std::string_view bytes);
    std::shared_ptr<AtPort> Port() const;

    SendEngineDeps m_deps;
    Clock& m_clock;
    CriticalSection m_csSend;
    mutable std::mutex m_portMutex;
    std::shared_ptr<AtPort> m_pSerialPort;
};

}  // namespace corv
