/*
 * Opens a serial port in a fixed order: error sink, line settings, monitor thread, then hand-over
 * to the send engine. A failure at any step returns null before the engine has seen the port, and
 * the local owner frees it. The rest adapts the port for its users: writes of any length, and a
 * view of received bytes.
 */
#include "orvanta/core/commport.h"

#include "orvanta/core/send_engine.h"

#include <algorithm>
#include <climits>

namespace corv {

namespace {

// EV_RXCHAR, EV_TXEMPTY, EV_CTS, EV_DSR, EV_RLSD, EV_BREAK, EV_ERR, EV_RING.
constexpr unsigned kEventMask = 0x1FD;

}  // namespace

std::string OpenRefusedText(int portNr, const Error& reason)
{
    std::string text = "This serial port 'COM" + std::to_string(portNr) +
                       "' is not connected to module or has been used !\nPlease check the module and serial cable!";
    if (!reason.text.empty())
        text += "\n(" + reason.text + ")";
    return text;
}

SerialAtPort::~SerialAtPort()
{
    (void)ClosePortWithin(m_port, kPortCloseLimit, m_closeFailed, std::move(m_keep));
}

Status SerialAtPort::QueueWrite(std::string_view bytes)
{
    while (!bytes.empty()) {
        // The port takes an int length, so longer data goes out in pieces: 3,000,000,000 bytes
        // become one of 2,147,483,647 and one of 852,516,353.
        int n = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        if (Status queued = m_port->QueueWrite(bytes.data(), n); !queued)
            return queued;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

char ParityLetter(int verifymode)
{
    switch (verifymode) {
    case 1:
        return 'O';
    case 2:
        return 'E';
    default:
        return 'N';
    }
}

std::shared_ptr<SerialAtPort> OpenCommport(SendEngine& engine, const OpenCommportDeps& deps, int portNr, int baud,
                                           int dataBits, int stopBits, int verifymode, int flowctrl,
                                           int portbuffer)
{
    auto trace = [&](const char* line) {
        if (deps.debugTrace)
            deps.debugTrace(line);
    };
    trace("Corvane:OpenCommport()  1\n");
    auto port = std::make_unique<CSerialPort>();
    if (deps.portError)
        port->SetErrorSink(deps.portError);
    else if (deps.messageBox)
        port->SetErrorSink(deps.messageBox);
    if (!port->OpenPort(deps.owner, portNr, baud, ParityLetter(verifymode), dataBits, stopBits, kEventMask,
                        portbuffer, flowctrl)) {
        // Skipped when the port has already shown its own error, so the user gets one message for
        // one failure.
        if (deps.messageBox && !port->OpenErrorShown())
            deps.messageBox(OpenRefusedText(portNr, port->OpenError()));
        return nullptr;
    }
    // Must precede StartMonitor: later warnings come from the monitor thread, which must not wait
    // in a message box.
    if (!deps.portError)
        port->SetErrorSink({});
    trace("Corvane:OpenCommport()  3\n");
    if (!port->StartMonitor()) {
        if (deps.messageBox)
            deps.messageBox("The monitor thread of serial port start failed!");
        return nullptr;
    }
    trace("Corvane:OpenCommport()  2\n");
    auto atPort = std::make_shared<SerialAtPort>(std::move(port));
    engine.AttachPort(atPort);
    return atPort;
}

std::string_view RxBlockView(const CSerialPort& port, WPARAM count)
{
    // Capped at the buffer's size, so a larger count cannot make the view run past its end.
    const std::size_t n = std::min<std::size_t>(count, sizeof port.m_rxBuffer);
    return {reinterpret_cast<const char*>(port.m_rxBuffer), n};
}

}  // namespace corv
