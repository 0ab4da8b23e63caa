// The page host's side of the module's AT port: the port object with its monitor, the send engine and its
// send lock, the receive path that every received block takes, the modem-line notices, and the AT job queue
// whose jobs send through the same engine. The page host window creates one and hands it the port's
// messages on the user-interface thread; nothing here touches a window.
#pragma once

#include "orvanta/core/at_job_queue.h"
#include "orvanta/core/commport.h"
#include "orvanta/core/modem_lines.h"
#include "orvanta/core/page_sets.h"
#include "orvanta/core/receive_buffers.h"
#include "orvanta/core/receive_path.h"
#include "orvanta/core/rx_wakeup.h"
#include "orvanta/core/send_and_wait.h"
#include "orvanta/core/send_engine.h"
#include "platform/message.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <atomic>

namespace corv {

struct PageHostPortDeps {
    // The application's shared receive buffers and the wake-up of the threads that wait on them. Left null,
    // the port keeps buffers of its own.
    SharedRxBuffers* buffers = nullptr;
    RxWakeup* wakeup = nullptr;
    // Makes the target that gets the port's notices and hands them to OnPortMessage on the owner's thread
    // (the user-interface thread in the program). One is made for every opening of the port.
    std::function<std::unique_ptr<MessageTarget>(std::function<LRESULT(const Message&)> handler)> makeOwner;
    // Every complete received line, in order (the page host's line receivers).
    std::function<void(std::string_view line)> broadcastLine;
    // Message box that returns once the user closed it; callable from any thread.
    std::function<void(const std::string& text)> messageBox;
    // The port's own warnings (hang-up, read or write failure, a refused setting): shown without waiting,
    // from any thread (the port's monitor too).
    std::function<void(const std::string& text)> portError;
    // The open port failed and takes no more bytes; the owner's thread, with the system's reason.
    std::function<void(const std::string& reason)> portLost;
    std::function<void(const std::string& line)> debugTrace;
    // The echo and STK log of the send operations (display, showsenddata, LogMessage).
    SendEngineDeps send;
    // The page hooks of the receive path; display, buffers and wake-up are filled in here.
    ReceivePathSinks receive;
    ModemLineSinks modemLines;
};

// Which page's unsolicited results the receive path looks for while the page of this index is shown.
RxPage RxPageFor(int family, int index);

class PageHostPort {
public:
    explicit PageHostPort(PageHostPortDeps deps);
    // Stops the job queue, then closes the port.
    ~PageHostPort();
    PageHostPort(const PageHostPort&) = delete;
    PageHostPort& operator=(const PageHostPort&) = delete;

    // Opens COM<portNr> with the stored line settings and starts its monitor: 1, or 0 after telling the
    // user why not. Only while no port is open (0 otherwise, without a word).
    int OpenCommport(int portNr, int baud, int dataBits, int stopBits, int verifymode, int flowctrl, int portbuffer);
    // Lets go of the port at once; sends are no-operations afterwards. The port closes on a thread of its own,
    // which waits at most kPortCloseLimit for its monitor (past it the user is told, through portError, and
    // the port is freed once its monitor ends), so a close that hangs never holds up the caller.
    void CloseCommport();
    // Waits until the close started last has let go of its port (at most kPortCloseLimit and a little).
    void FinishClosing();
    // The open port, null while none is.
    CSerialPort* SerialPort() const { return m_pSerialPort ? &m_pSerialPort->Port() : nullptr; }
    // The same port for a writer that may outlive the host's hold on it (a file send running on its own
    // thread); the port closes when the last holder lets go. Null while none is open.
    std::shared_ptr<SerialAtPort> SharedSerialPort() const { return m_pSerialPort; }

    // The port's notices: received blocks and the four modem lines. Notices from an earlier opening of the
    // port are dropped, so a block can never be taken out of the receive buffer of the port opened after it.
    LRESULT OnPortMessage(const Message& message);

    void StartAtJobThread() { m_jobQueue.StartAtJobThread(); }
    void StopAtJobThread() { m_jobQueue.StopAtJobThread(); }
    void EnqueueAtJob(const AtJob& job) { m_jobQueue.EnqueueAtJob(job); }

    SendEngine& Engine() { return m_engine; }
    AtChannel& Channel() { return m_channel; }
    ReceivePath& Receive() { return m_receive; }
    ModemLineNotices& ModemLines() { return m_modemLines; }
    SharedRxBuffers& Buffers() { return *m_buffers; }

private:
    PageHostPortDeps m_deps;
    ReceiveBuffers m_ownBuffers;
    RxWakeup m_ownWakeup;
    SharedRxBuffers* m_buffers;
    RxWakeup* m_wakeup;
    SendEngine m_engine;
    DirectTarget m_lineRelay;
    ReceivePath m_receive;
    ModemLineNotices m_modemLines;
    AtChannel m_channel;
    AtJobQueue m_jobQueue;
    std::uint64_t m_generation = 0;
    // The opening whose notices count; 0 once this object is gone (a port freed after its late monitor
    // ended may still hand a notice to its target).
    std::shared_ptr<std::atomic<std::uint64_t>> m_liveGeneration = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<MessageTarget> m_owner;
    std::shared_ptr<SerialAtPort> m_pSerialPort;
    std::thread m_closing;
};

}  // namespace corv
