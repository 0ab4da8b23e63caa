// The behaviours the stand-alone simulator offers, as one table: the module's AT port is assembled from the
// entries that belong on it, and every other entry is a device on a pty of its own (a download device, the
// NMEA port). A new behaviour is one more entry in Behaviours() and, where it needs them, its own files.
//
// While the program runs it asks every running behaviour now and then what happened since it last asked, and
// prints each answer as a line "<name>: <text>": what reached the far end (a message sent, data at the echo
// server, a link that came up, an image written to a file in the output folder). Testers and the end-to-end
// tests read the far end from these lines.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corv::modemsim {

// What the program was asked for, as the behaviours need it.
struct ProgramOptions {
    int family = 0;                         // module family 0, 1 or 2 (identity, TCP/IP dialect)
    int subtype = 0;                        // subtype within the family (Revision text)
    std::filesystem::path outDir;           // where devices write what they received
    std::filesystem::path nmeaFile;         // the sentences the NMEA port plays, one a line
    std::chrono::milliseconds nmeaPace{200};  // pause between two sentences
    bool echoHeader = true;                 // the echo server puts its header in front of answers
    std::uint16_t echoPort = 0;             // the echo server's port, once the TCP/IP behaviour runs it
};

// A behaviour as it runs.
class RunningBehaviour {
public:
    virtual ~RunningBehaviour() = default;
    // What happened since the last call, one line each; asked on the program's thread.
    virtual std::vector<std::string> Poll() { return {}; }
    // A device of its own: the path a client opens, and whether the behaviour keeps a link to it itself
    // (a module that re-enumerates points its link at each new pty).
    virtual std::string DevicePath() const { return {}; }
    virtual bool KeepsOwnLink() const { return false; }
    // Pulls the device's cable (a device of its own; the module port is pulled by the program); false for a
    // device that cannot be pulled.
    virtual bool HangUp() { return false; }
    // A control command from the program's standard input ("sms +4915112345678 hello"), whole and trimmed:
    // the lines to print when it is one of the behaviour's commands, nothing when it is not. Asked on the
    // program's thread.
    virtual std::optional<std::vector<std::string>> Command(const std::string& line)
    {
        (void)line;
        return std::nullopt;
    }
    // The behaviour's control commands, one "<command> <arguments>  <what it does>" line each.
    virtual std::vector<std::string> CommandHelp() const { return {}; }
};

struct BehaviourSetup {
    ModemSim* modulePort = nullptr;  // the module's AT port, for the entries that belong on it
    ProgramOptions* options = nullptr;
    std::filesystem::path linkPath;  // for a device that keeps its own link: where to keep it
    // The port's name: the entry's name, or "<name>-<n>" for the n-th device of an entry given more than once;
    // such a device names its output files after it.
    std::string portName;
};

struct BehaviourEntry {
    std::string name;
    std::string help;
    // A device on a pty of its own rather than rows on the module's AT port.
    bool ownPort = false;
    std::function<Result<std::unique_ptr<RunningBehaviour>>(const BehaviourSetup&)> start;
};

// Every behaviour. The entries of the module's port are installed in this order, and a command is answered
// by the first one whose rows match it: the more specific modules come first, the voice module with its
// catch-all for audio commands near the end, and the PPP peer behind it, so that ATH reaches the voice
// module's calls (the peer's own ATH only answers when no voice module runs).
const std::vector<BehaviourEntry>& Behaviours();

// The control commands of every behaviour, for the usage text: "<command> <arguments>  <what it does>".
std::vector<std::string> BehaviourCommandHelp();

// A released pty for a device of its own, and the running behaviour that only hangs it up; for entries whose
// device needs nothing more than a byte handler.
Result<std::unique_ptr<ModemSim>> OpenDevicePort();

}  // namespace corv::modemsim
