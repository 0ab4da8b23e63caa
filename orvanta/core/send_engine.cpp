/*
 * Turns commands into bytes and queues them on the attached port. The command methods check for a
 * port, convert hex, add CR LF, echo, and end in WritePieces, which holds the send lock while it
 * queues; SendByte goes straight to the port. The port pointer has its own mutex, taken after the
 * send lock wherever both are held, so Port() never waits for a paced send.
 */
#include "orvanta/core/send_engine.h"

#include "orvanta/core/display_text.h"
#include "orvanta/core/hex_view.h"

namespace corv {

namespace {

Error NoPort() { return Error::Make(ErrorKind::NotFound, "send: no port is open"); }

}  // namespace

// m_clock is a reference read out of m_deps, so m_deps must stay declared before it in the class,
// and a clock passed in must outlive the engine.
SendEngine::SendEngine(SendEngineDeps deps)
    : m_deps(std::move(deps)), m_clock(m_deps.clock ? *m_deps.clock : SystemClock())
{
    if (!m_deps.display)
        m_deps.display = [](int kind, std::string_view text) { DisplayText(kind, text); };
    if (!m_deps.hexViewToText) {
        m_deps.hexViewToText = [](std::string_view hex) -> Result<std::string> {
            auto bytes = HexViewToText(hex);
            if (!bytes)
                return bytes.error();
            // Built from the iterator range, so a 00 byte inside does not end the string early.
            return std::string(bytes->begin(), bytes->end());
        };
    }
    if (!m_deps.hexViewToSendText) {
        m_deps.hexViewToSendText = [](std::string_view hex) -> Result<HexSendText> {
            auto converted = HexViewToSendText(hex);
            if (!converted)
                return converted.error();
            return HexSendText{std::string(converted->toSend.begin(), converted->toSend.end()), converted->toShow};
        };
    }
}

void SendEngine::AttachPort(std::shared_ptr<AtPort> port)
{
    // Waits for a running WritePieces, pauses included, so one long text cannot end up split
    // across two ports.
    CriticalSectionLock send(m_csSend);
    std::lock_guard lock(m_portMutex);
    m_pSerialPort = std::move(port);
}

std::shared_ptr<AtPort> SendEngine::DetachPort()
{
    CriticalSectionLock send(m_csSend);
    std::lock_guard lock(m_portMutex);
    // Ownership goes to the caller and null stays behind, so later sends get the NotFound error.
    return std::exchange(m_pSerialPort, nullptr);
}

bool SendEngine::HasPort() const { return Port() != nullptr; }

std::shared_ptr<AtPort> SendEngine::Port() const
{
    // The caller gets its own shared_ptr, which keeps the port alive after the mutex is released.
    std::lock_guard lock(m_portMutex);
    return m_pSerialPort;
}

Status SendEngine::SendCommand(std::string text, SendMode mode, bool withCrLf)
{
    return Send(std::move(text), mode, withCrLf, Echo::Setting, true);
}

Status SendEngine::SendCommandQuiet(std::string text, SendMode mode, bool withCrLf)
{
    return Send(std::move(text), mode, withCrLf, Echo::Never, false);
}

Status SendEngine::SendCommandEcho(std::string text, SendMode mode, bool withCrLf, bool echo)
{
    return Send(std::move(text), mode, withCrLf, echo ? Echo::Always : Echo::Never, false);
}

Status SendEngine::Send(std::string text, SendMode mode, bool withCrLf, Echo echo, bool stkLog)
{
    // Checked first so that nothing is logged or echoed without a port. WritePieces looks again,
    // because the port can be detached in between.
    if (!HasPort())
        return NoPort();
    if (mode != SendMode::Text && mode != SendMode::Hex)
        return Error::Make(ErrorKind::InvalidArgument, "send: unknown send mode");
    // SIM toolkit traffic is also written to the debug log, before the line end is added.
    if (stkLog && m_deps.debugLog) {
        if (text.find("JSTKGI") != std::string::npos)
            m_deps.debugLog("[SerialPort][send]: " + text + "\n");
        if (text.find("JSTKRSP") != std::string::npos)
            m_deps.debugLog("[SerialPort][send]: " + text + "\n");
    }
    std::string bytes;
    if (mode == SendMode::Hex) {
        if (!m_deps.hexViewToText)
            return Error::Make(ErrorKind::NotSupported, "send: no hex conversion");
        // Converted before CR LF is added, so the line end is appended as raw bytes and not parsed
        // as hex.
        auto converted = m_deps.hexViewToText(text);
        if (!converted)
            return converted.error();
        bytes = std::move(*converted);
    } else {
        bytes = std::move(text);
    }
    if (withCrLf)
        bytes += "\r\n";
    // Hex sends are never echoed: the data view would show the raw bytes as text.
    bool show = mode == SendMode::Text &&
                (echo == Echo::Always || (echo == Echo::Setting && m_deps.showSendData && m_deps.showSendData()));
    if (show && m_deps.display)
        m_deps.display(DISPLAY_SENT, bytes);
    return WritePieces(bytes);
}

// Keeps separate strings to send and to show, because the hex conversion can return different
// ones. Unlike Send, it also echoes hex when the setting is on.
Status SendEngine::SendScriptCommand(std::string text, SendMode mode, bool withCrLf)
{
    if (!HasPort())
        return NoPort();
    std::string toSend;
    std::string toShow;
    if (mode == SendMode::Text) {
        toSend = text;
        toShow = std::move(text);
    } else if (mode == SendMode::Hex) {
        if (!m_deps.hexViewToSendText)
            return Error::Make(ErrorKind::NotSupported, "send: no hex conversion");
        auto converted = m_deps.hexViewToSendText(text);
        if (!converted)
            return converted.error();
        toSend = std::move(converted->toSend);
        toShow = std::move(converted->toShow);
    } else {
        return Error::Make(ErrorKind::InvalidArgument, "send: unknown send mode");
    }
    if (withCrLf) {
        toSend += "\r\n";
        toShow += "\r\n";
    }
    if (m_deps.showSendData && m_deps.showSendData() && m_deps.display)
        m_deps.display(DISPLAY_SENT, toShow);
    return WritePieces(toSend);
}

Status SendEngine::SendBytes(std::string_view bytes)
{
    if (!HasPort())
        return NoPort();
    return WritePieces(bytes);
}

Status SendEngine::SendByte(char byte)
{
    // Without the send lock this byte can fall between two pieces of a long send. The local
    // shared_ptr keeps the port alive during the call even if it is detached meanwhile.
    auto port = Port();
    if (!port)
        return NoPort();
    return port->QueueWrite(std::string_view(&byte, 1));
}

Status SendEngine::WritePieces(std::string_view bytes)
{
    CriticalSectionLock lock(m_csSend);
    // Read under the send lock, so this port stays the attached one until the last piece is
    // queued.
    auto port = Port();
    if (!port)
        return NoPort();
    if (bytes.size() <= kPieceSize)
        return port->QueueWrite(bytes);
    // Long texts are paced: each full piece is followed by a pause; the rest goes without one.
    std::size_t at = 0;
    // 2500 bytes go as 1024, pause, 1024, pause, then 452 below. The subtraction cannot wrap,
    // since at only advances past a full piece.
    for (; bytes.size() - at >= kPieceSize; at += kPieceSize) {
        // A failed piece ends the send, but the pieces before it are already queued and are not
        // taken back.
        if (Status s = port->QueueWrite(bytes.substr(at, kPieceSize)); !s)
            return s;
        m_clock.SleepFor(kPiecePause);
    }
    // An exact multiple such as 2048 leaves nothing here, so no empty write is queued.
    if (at < bytes.size())
        return port->QueueWrite(bytes.substr(at));
    return {};
}

}  // namespace corv
