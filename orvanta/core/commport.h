// Opening the module's AT port for the page host, and the port as the send engine sees it.
#pragma once

#include "orvanta/core/at_port.h"
#include "orvanta/core/serial_port.h"

#include <functional>
#include <memory>
#include <string>

namespace corv {

class SendEngine;

// A CSerialPort with its monitor running. Destroying it stops the monitor and closes the port; the send
// engine and the page host share it, so the last holder closes it and no sender writes to a closed port.
// The close waits at most kPortCloseLimit for the monitor (see ClosePortWithin): past it, the close-failed
// callback is told and the port is freed once its monitor ends, together with what KeepUntilClosed holds.
class SerialAtPort : public AtPort {
public:
    explicit SerialAtPort(std::unique_ptr<CSerialPort> port) : m_port(std::move(port)) {}
    ~SerialAtPort() override;
    Status QueueWrite(std::string_view bytes) override;
    CSerialPort& Port() { return *m_port; }
    // Called on the closing thread when the monitor did not end in time; must not wait for the window.
    void SetCloseFailed(std::function<void()> told) { m_closeFailed = std::move(told); }
    // What the monitor reports to: kept until the monitor has ended.
    void KeepUntilClosed(std::shared_ptr<void> keep) { m_keep = std::move(keep); }

private:
    std::shared_ptr<CSerialPort> m_port;
    std::function<void()> m_closeFailed;
    std::shared_ptr<void> m_keep;
};

// The parity letter for commport.ini's "verifymode": 0 None, 1 Odd, 2 Even. The fourth choice, shown as
// "CRC", is no parity at all and opens the port without one.
char ParityLetter(int verifymode);

struct OpenCommportDeps {
    MessageTarget* owner = nullptr;                            // gets the port's notices
    std::function<void(const std::string& text)> messageBox;   // waits until the user closed it
    // The port's own warnings (a setting the driver refused, a hang-up, a read or write failure); called on
    // the user-interface thread while opening and on the port's monitor thread later, so it must not wait
    // for the user-interface thread. Null: messageBox while opening, standard error later.
    std::function<void(const std::string& text)> portError;
    std::function<void(const std::string& line)> debugTrace;
};

// The message of a port that could not be opened, with the system's reason on a line of its own.
std::string OpenRefusedText(int portNr, const Error& reason);

// Opens COM<portNr> with the stored line settings, starts its monitor and attaches it to the send engine.
// Returns the port (also kept by the engine), or null after telling the user why not: a port that is absent
// or in use gets the usual message with the system's reason below it; a setting the driver refused has been
// named by the port's own warning.
std::shared_ptr<SerialAtPort> OpenCommport(SendEngine& engine, const OpenCommportDeps& deps, int portNr, int baud,
                                           int dataBits, int stopBits, int verifymode, int flowctrl,
                                           int portbuffer);

// A reported block (WM_PORT_RXDATA, wParam bytes) where it lies in the port's receive buffer; valid until
// the owner sets m_hRxBufferFree.
std::string_view RxBlockView(const CSerialPort& port, WPARAM count);

}  // namespace corv
