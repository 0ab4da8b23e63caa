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
class SerialAtPort : public AtPort {
public:
    explicit SerialAtPort(std::unique_ptr<CSerialPort> port) : m_port(std::move(port)) {}
    ~SerialAtPort() override;
    Status QueueWrite(std::string_view bytes) override;
    CSerialPort& Port() { return *m_port; }

private:
    std::unique_ptr<CSerialPort> m_port;
};

// The parity letter for commport.ini's "verifymode": 0 None, 1 Odd, 2 Even. The fourth choice, shown as
// "CRC", is no parity at all and opens the port without one.
char ParityLetter(int verifymode);

struct OpenCommportDeps {
    MessageTarget* owner = nullptr;                            // gets the port's notices
    std::function<void(const std::string& text)> messageBox;   // waits until the user closed it
    std::function<void(const std::string& line)> debugTrace;
};

// Opens COM<portNr> with the stored line settings, starts its monitor and attaches it to the send engine.
// Returns the port (also kept by the engine), or null after telling the user why not.
std::shared_ptr<SerialAtPort> OpenCommport(SendEngine& engine, const OpenCommportDeps& deps, int portNr, int baud,
                                           int dataBits, int stopBits, int verifymode, int flowctrl,
                                           int portbuffer);

// Copies a reported block (WM_PORT_RXDATA, wParam bytes) out of the port's receive buffer and lets the
// monitor read the next one.
std::string TakeRxBlock(CSerialPort& port, WPARAM count);

}  // namespace corv
