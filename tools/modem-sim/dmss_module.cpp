/*
 * Simulates a USB module that leaves the bus and comes back, by swapping the pty behind a symlink
 * while one DmssDevice lives on. Open wires the device to the first pty, makes the link and starts
 * the worker. OnEvent records the device's events and counts the restarts they ask for; Worker
 * carries these out one at a time and also does the final unplugging. m_mutex guards the counters,
 * flags, event list and link path, and m_changed announces restarts, pulls and the stop. m_sim and
 * m_retired have no lock: once the worker runs they belong to it until it is joined.
 */
#include "tools/modem-sim/dmss_module.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace corv::modemsim {

Result<std::unique_ptr<DmssModule>> DmssModule::Open(std::string linkPath, DmssModuleOptions options)
{
    std::unique_ptr<DmssModule> module(new DmssModule(std::move(linkPath), std::move(options)));
    auto sim = ModemSim::Open(module->m_options.slave);
    if (!sim)
        return sim.error();
    module->m_sim = std::move(*sim);
    module->m_device = DmssDevice::Install(*module->m_sim, module->m_options.device);
    // Handler() copies m_device when it is called, so the device must be installed by now.
    module->m_sim->SetByteHandler(module->Handler());
    // The object stays at this heap address when the unique_ptr moves, so the callback and the
    // thread can keep the raw pointer.
    DmssModule* self = module.get();
    module->m_device->SetEventHandler([self](DmssEvent event) { self->OnEvent(event); });
    std::error_code ec;
    // symlink() fails if the name exists, so a link left from an earlier run is removed first.
    std::filesystem::remove(module->m_linkPath, ec);
    if (::symlink(module->m_sim->SlavePath().c_str(), module->m_linkPath.c_str()) != 0)
        return Error::Make(ErrorKind::System, "cannot link " + module->m_linkPath);
    // Started last, when port, device and link are in place. A restart requested before this is
    // not lost, since Worker tests m_requested before it sleeps.
    module->m_worker = std::thread([self] { self->Worker(); });
    return module;
}

DmssModule::~DmssModule()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    m_device->SetEventHandler({});
    m_sim.reset();
    m_retired.reset();
    std::error_code ec;
    std::filesystem::remove(m_linkPath, ec);
}

int DmssModule::Reenumerations() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

std::vector<DmssEvent> DmssModule::Events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::string DmssModule::LinkPath() const
{
    std::lock_guard lock(m_mutex);
    return m_linkPath;
}

ByteHandler DmssModule::Handler()
{
    return [this, device = m_device](ModemSim& sim, std::string_view bytes) {
        device->Feed(sim, bytes);
        const std::uint64_t limit = m_options.pullAfterStreamBytes;
        // The block just fed is already in the count: with a limit of 4096, a total of 4095
        // returns here and 4096 pulls the cable.
        if (limit == 0 || device->StreamBytes() < limit)
            return;
        sim.HangUp();  // on the simulator's own thread: at once, and the answer to this block goes nowhere
        {
            std::lock_guard lock(m_mutex);
            m_pullAsked = true;
        }
        m_changed.notify_all();
    };
}

void DmssModule::HangUp()
{
    std::unique_lock lock(m_mutex);
    m_pullAsked = true;
    m_changed.notify_all();
    // The wait releases m_mutex so the worker can take the request. m_stop also ends it, so a
    // caller is not left waiting if the worker stops before the pull.
    m_changed.wait(lock, [&] { return m_pulled || m_stop; });
}

bool DmssModule::WaitPulled(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_pulled; });
}

void DmssModule::Unplug()
{
    std::string link;
    {
        std::lock_guard lock(m_mutex);
        link = m_linkPath;
    }
    std::error_code ec;
    std::filesystem::remove(link, ec);
    if (m_sim)
        m_sim->HangUp();
    if (m_retired)
        m_retired->HangUp();
    {
        std::lock_guard lock(m_mutex);
        // Set last, so a successful WaitPulled means that the hang-ups and the link removal have
        // been done.
        m_pulled = true;
    }
    m_changed.notify_all();
}

bool DmssModule::WaitReenumerations(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_done >= count; });
}

void DmssModule::OnEvent(DmssEvent event)
{
    bool restart = (event == DmssEvent::DownloadMode && m_options.reenumerateOnDownloadMode) ||
                   (event == DmssEvent::ProgrammerStarted && m_options.reenumerateOnProgrammer) ||
                   (event == DmssEvent::Reset && m_options.reenumerateOnReset) ||
                   (event == DmssEvent::UartDownloadMode && m_options.reenumerateOnUartSwitch);
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        if (restart)
            ++m_requested;
        // The number is kept so the worker knows which restart follows a reset: DownloadMode then
        // Reset, both re-enumerating, get numbers 1 and 2, and m_resets becomes {2}.
        if (restart && event == DmssEvent::Reset)
            m_resets.insert(m_requested);
    }
    if (restart)
        m_changed.notify_all();
}

// Restarts run here, never on the simulator's own thread, which the old simulator joins when it goes.
void DmssModule::Worker()
{
    for (;;) {
        int number = 0;
        bool pull = false;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || m_pullAsked || m_requested > m_done; });
            if (m_stop)
                return;
            pull = m_pullAsked;
            // One past the last completed restart, not m_requested: with m_done 1 and m_requested
            // 3, this pass does number 2 and the next does 3.
            number = m_done + 1;
        }
        if (pull) {
            // A pulled module is gone for good: its restarts no longer happen.
            Unplug();
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop; });
            return;
        }
        // The module leaves the bus: its port is gone for anyone who looks it up. The old pty stays open
        // until the next restart, so the reply that went with this one can still be read; what is written
        // to it now reaches no device.
        std::string link;
        {
            std::lock_guard lock(m_mutex);
            link = m_linkPath;
        }
        std::error_code ec;
        std::filesystem::remove(link, ec);
        if (m_sim) {
            m_sim->SetByteHandler([](ModemSim&, std::string_view) {});
            // The assignment destroys the simulator retired one restart earlier; the empty handler
            // set above keeps late input away from the device.
            m_retired = std::move(m_sim);
        }
        // With staysAwayAfter = 2, restart 1 returns and restart 2 does not, though m_done still
        // reaches 2 below.
        const bool away = m_options.staysAwayAfter > 0 && number >= m_options.staysAwayAfter;
        {
            std::unique_lock lock(m_mutex);
            const bool afterReset = m_resets.count(number) > 0;
            // The longer time needs both a preceding reset and a value above 0; with the defaults
            // (300 and 0 ms) even a reset takes 300 ms.
            const auto offBus = afterReset && m_options.offBusAfterReset.count() > 0 ? m_options.offBusAfterReset
                                                                                     : m_options.offBus;
            m_changed.wait_for(lock, offBus, [&] { return m_stop || m_pullAsked; });
            if (m_stop)
                return;
            if (m_pullAsked)
                continue;  // pulled while off the bus: it does not come back
        }
        if (!away) {
            auto sim = ModemSim::Open(m_options.slave);
            if (sim) {
                m_sim = std::move(*sim);
                m_sim->SetByteHandler(Handler());
                {
                    std::lock_guard lock(m_mutex);
                    if (m_resets.count(number) && !m_options.linkPathAfterReset.empty())
                        m_linkPath = m_options.linkPathAfterReset;
                    link = m_linkPath;
                }
                // The prober opens the port before it is announced, so no client can open it first.
                int prober = -1;
                if (m_options.probedAfterReturn.count() > 0) {
                    prober = ::open(m_sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                    if (prober >= 0)
                        (void)::flock(prober, LOCK_EX | LOCK_NB);
                }
                (void)::symlink(m_sim->SlavePath().c_str(), link.c_str());
                if (prober >= 0) {
                    // m_done rises only after this wait, so WaitReenumerations does not report the
                    // restart while the prober still holds the port.
                    std::unique_lock lock(m_mutex);
                    m_changed.wait_for(lock, m_options.probedAfterReturn, [&] { return m_stop; });
                    ::close(prober);
                }
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_done = number;
        }
        m_changed.notify_all();
        if (!away && number == m_options.pullAfterReturnOf) {
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, m_options.pullAfterReturnBy, [&] { return m_stop || m_pullAsked; });
            if (m_stop)
                return;
            m_pullAsked = true;
            continue;  // pulled: the next pass unplugs it for good
        }
        if (away) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || m_pullAsked; });
            if (m_stop)
                return;
            // Unplug locks m_mutex itself and std::mutex is not recursive, so the lock is dropped
            // around the call.
            lock.unlock();
            Unplug();
            lock.lock();
            m_changed.wait(lock, [&] { return m_stop; });
            return;
        }
    }
}

}  // namespace corv::modemsim
