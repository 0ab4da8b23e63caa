#include "orvanta/core/page_host_port.h"

#include "orvanta/core/arrival_time.h"

namespace corv {

namespace {

ReceivePathSinks WithShared(ReceivePathSinks sinks, SharedRxBuffers* buffers, RxWakeup* wakeup)
{
    sinks.buffers = buffers;
    sinks.wakeup = wakeup;
    return sinks;
}

}  // namespace

RxPage RxPageFor(int family, int index)
{
    const auto set = PageSet(family);
    if (index < 0 || static_cast<std::size_t>(index) >= set.size())
        return RxPage::Other;
    switch (set[static_cast<std::size_t>(index)].page) {
    case PageKind::Sms:
        return RxPage::Sms;
    case PageKind::TcpUdp:
        return RxPage::TcpUdp;
    default:
        return RxPage::Other;
    }
}

PageHostPort::PageHostPort(PageHostPortDeps deps)
    : m_deps(std::move(deps)),
      m_buffers(m_deps.buffers ? m_deps.buffers : &m_ownBuffers),
      m_wakeup(m_deps.wakeup ? m_deps.wakeup : &m_ownWakeup),
      m_engine(m_deps.send),
      m_lineRelay([this](const Message& message) {
          if (message.id == WM_RX_LINE && m_deps.broadcastLine)
              m_deps.broadcastLine(message.data);
          return LRESULT{1};
      }),
      m_receive(WithShared(m_deps.receive, m_buffers, m_wakeup)),
      m_modemLines(m_deps.modemLines),
      m_channel(m_engine, *m_buffers, *m_wakeup),
      m_jobQueue(m_channel, m_deps.messageBox)
{
    m_receive.RegisterLineReceiver(&m_lineRelay);
}

PageHostPort::~PageHostPort()
{
    m_jobQueue.StopAtJobThread();
    CloseCommport();
    FinishClosing();
    m_liveGeneration->store(0);
}

void PageHostPort::FinishClosing()
{
    if (m_closing.joinable())
        m_closing.join();
}

int PageHostPort::OpenCommport(int portNr, int baud, int dataBits, int stopBits, int verifymode, int flowctrl,
                               int portbuffer)
{
    if (m_pSerialPort || !m_deps.makeOwner)
        return 0;
    FinishClosing();  // the device of the last opening is let go before it is opened again
    const std::uint64_t generation = ++m_generation;
    m_liveGeneration->store(generation);
    std::shared_ptr<MessageTarget> owner =
        m_deps.makeOwner([this, live = m_liveGeneration, generation](const Message& message) -> LRESULT {
            return generation == live->load() ? OnPortMessage(message) : 0;
        });
    OpenCommportDeps deps;
    deps.owner = owner.get();
    deps.messageBox = m_deps.messageBox;
    deps.portError = m_deps.portError;
    deps.debugTrace = m_deps.debugTrace;
    auto port = corv::OpenCommport(m_engine, deps, portNr, baud, dataBits, stopBits, verifymode, flowctrl, portbuffer);
    if (!port)
        return 0;
    // The port keeps its target until its monitor has ended, however late that is.
    port->KeepUntilClosed(owner);
    port->SetCloseFailed([told = m_deps.portError] {
        if (told)
            told(kCloseMonitorFailedText);
    });
    m_owner = std::move(owner);
    m_pSerialPort = std::move(port);
    return 1;
}

void PageHostPort::CloseCommport()
{
    // Detaching waits for a send in progress. The last holder of the port stops its monitor and closes it:
    // here that is a thread of its own, so the caller (the window) never waits for the monitor.
    m_engine.DetachPort();
    std::shared_ptr<SerialAtPort> port = std::move(m_pSerialPort);
    ++m_generation;
    m_liveGeneration->store(m_generation);
    if (!port)
        return;
    FinishClosing();
    m_closing = std::thread([port = std::move(port)]() mutable { port.reset(); });
}

LRESULT PageHostPort::OnPortMessage(const Message& message)
{
    switch (message.id) {
    case WM_PORT_RXDATA:
        if (const std::shared_ptr<SerialAtPort> held = m_pSerialPort) {
            // The block is handled where the monitor put it, not copied out: the monitor reads on into its
            // staging buffer meanwhile and hands over the next block once this one is released. `held` keeps
            // the port (and its buffer) while a line receiver closes it. Its lines are stamped with the time
            // the block came, not the time it is shown.
            CSerialPort& port = held->Port();
            struct Release {
                CSerialPort& port;
                ~Release() { port.m_hRxBufferFree.Set(); }
            } release{port};
            BlockArrivalScope arrival(port.RxBlockArrival());
            m_receive.OnPortRxData(RxBlockView(port, message.wParam));
        }
        return 1;
    case WM_PORT_CTS:
        return m_modemLines.OnPortCts(message.wParam, message.lParam);
    case WM_PORT_DSR:
        return m_modemLines.OnPortDsr(message.wParam, message.lParam);
    case WM_PORT_RING:
        return m_modemLines.OnPortRing(message.wParam, message.lParam);
    case WM_PORT_RLSD:
        return m_modemLines.OnPortRlsd(message.wParam, message.lParam);
    case WM_PORT_FAILED:
        if (m_pSerialPort && m_deps.portLost)
            m_deps.portLost(m_pSerialPort->Port().FailureText());
        return 1;
    default:
        return 0;
    }
}

}  // namespace corv
