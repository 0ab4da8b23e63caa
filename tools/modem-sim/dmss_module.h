// A whole module for the Qualcomm download flows: the DMSS device behind a port that leaves and comes
// back the way a USB module re-enumerates when it changes its mode.
//
// The port is known by a fixed link path (as a device is known by its place on the bus): the link points
// at the simulator's pty. When the module restarts (into its boot loader, into the RAM programmer, back
// into its firmware) its pty goes away, the link is removed, and after a moment a new pty appears and
// the link points at it. The device and what it was given (RAM and flash images, partition table) stay.
// A module on its UART does not re-enumerate when it switches.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/result.h"
#include "tools/modem-sim/dmss_device.h"
#include "tools/modem-sim/modem_sim.h"

namespace corv::modemsim {

struct DmssModuleOptions {
    DmssDeviceOptions device;
    // How long the module is off the bus while it restarts; after its reset into the firmware, when set,
    // offBusAfterReset (a firmware takes longer to come up than a boot loader).
    std::chrono::milliseconds offBus{300};
    std::chrono::milliseconds offBusAfterReset{0};
    // Which restarts take the module off the bus; all by default.
    bool reenumerateOnDownloadMode = true;
    bool reenumerateOnProgrammer = true;
    bool reenumerateOnReset = true;
    bool reenumerateOnUartSwitch = false;
    // After each return to the bus another program holds the new port this long (opened and locked, as a
    // modem manager probing a new device does) before it lets go; 0: nobody does.
    std::chrono::milliseconds probedAfterReturn{0};
    // The module never comes back after this many restarts (counted from 1); 0: always comes back.
    int staysAwayAfter = 0;
    // After its reset into the firmware the module comes back as a new device, known by this link (a port
    // with a number of its own); empty: at the same link.
    std::string linkPathAfterReset;
    // Each stay on the bus is a pty whose slave the simulator holds or, for a program in another process,
    // releases.
    SlaveSide slave = SlaveSide::Held;
    // The cable is pulled (HangUp) this long after the module came back from its restart number
    // pullAfterReturnOf (counted from 1); 0: never.
    int pullAfterReturnOf = 0;
    std::chrono::milliseconds pullAfterReturnBy{0};
    // The cable is pulled (HangUp) once the streaming block writes have put this many image bytes in all,
    // right after the block that reaches the count and before its answer; 0: never.
    std::uint64_t pullAfterStreamBytes = 0;
};

class DmssModule {
public:
    static Result<std::unique_ptr<DmssModule>> Open(std::string linkPath, DmssModuleOptions options = {});
    ~DmssModule();
    DmssModule(const DmssModule&) = delete;
    DmssModule& operator=(const DmssModule&) = delete;

    // The link the module is known by now.
    std::string LinkPath() const;
    DmssDevice& Device() { return *m_device; }
    // The restarts that took the module off the bus so far, and its events in order.
    int Reenumerations() const;
    std::vector<DmssEvent> Events() const;
    // True once `count` restarts are complete (the module is back on the bus); false after the time-out.
    bool WaitReenumerations(int count, std::chrono::milliseconds timeout) const;
    // Pulls the cable: the port the module is on now hangs up (the client sees end of file, POLLHUP), the
    // link goes, and the module never comes back. Any thread but a simulator's; returns once it is done.
    void HangUp();
    // True once the cable is pulled; false after the time-out. A pull after so many stream bytes hangs the
    // port up at once on the simulator's thread, and the module's own thread takes the link away a moment
    // later: wait for it rather than look.
    bool WaitPulled(std::chrono::milliseconds timeout) const;

private:
    DmssModule(std::string linkPath, DmssModuleOptions options) :
        m_linkPath(std::move(linkPath)), m_options(std::move(options))
    {}
    void OnEvent(DmssEvent event);
    void Worker();
    // The byte handler of each stay on the bus: the device, and the pull after so many stream bytes.
    ByteHandler Handler();
    // Worker thread: the pty goes, and the link.
    void Unplug();

    std::string m_linkPath;
    DmssModuleOptions m_options;
    std::shared_ptr<DmssDevice> m_device;
    std::unique_ptr<ModemSim> m_sim;      // worker thread (and construction) only
    std::unique_ptr<ModemSim> m_retired;  // the pty of the module's previous stay on the bus

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_requested = 0;   // restarts asked for by the device
    int m_done = 0;        // restarts completed
    std::set<int> m_resets; // restarts into the firmware after a reset
    bool m_stop = false;
    bool m_pullAsked = false;  // the cable is to be pulled
    bool m_pulled = false;     // it is: no pty, no link, no more restarts
    std::vector<DmssEvent> m_events;
    std::thread m_worker;
};

}  // namespace corv::modemsim
