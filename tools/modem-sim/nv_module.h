// A module's NV items behind the maker's AT commands, for tests: "AT+JNVR=?" (item range and maximum length),
// "AT+JNVR=<item>" (parameters: item, 0, indexed flag, data length), "AT+JNVR=<item>,<index>" (the data as
// quoted hex) and "AT+JNVW=<item>,<index>,"<hex>"" (write). Items and indexes it does not have, and writes
// it refuses, are answered with ERROR.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corv::modemsim {

struct SimNvItem {
    bool indexed = false;
    int length = 0;                                // P4: bytes per value
    std::vector<std::vector<std::uint8_t>> values;  // index 0, 1, ...
};

class NvModule {
public:
    int maxItem = 10;
    int maxLength = 128;
    bool lowerCaseHex = false;
    std::map<int, SimNvItem> items;
    // Items whose writes the module refuses.
    std::set<int> refusedWrites;

    // Replies that go wrong, for a backup's or a restore's failure paths; all off by default.
    enum class Fault {
        None,
        Silent,     // the command is echoed and nothing answered
        NoOk,       // the reply without its final OK
        NoKey,      // OK without the "+JNVR:" line
        Malformed,  // data: the hex text without its last digit; parameters: two numbers; a write: "BUSY"
    };
    Fault dataFault = Fault::None;    // "AT+JNVR=<item>,<index>" ...
    int dataFaultFromIndex = 0;       // ... of this index and the ones after it
    Fault paramsFault = Fault::None;  // "AT+JNVR=<item>"
    Fault writeFault = Fault::None;   // "AT+JNVW=..."
    // Once it has answered the parameters of this item the module takes no more bytes: no echo, no reply.
    int deafAfterParamsOf = -1;

    void Install(ModemSim& sim);

    // Writes received: item, index, the bytes.
    struct Write {
        int item;
        int index;
        std::vector<std::uint8_t> bytes;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> Writes() const;

private:
    std::string Hex(const std::vector<std::uint8_t>& bytes) const;
    // The reply line and OK, or what the fault makes of them.
    static void Answer(ModemSim& sim, Fault fault, const std::string& line);

    mutable std::mutex m_lock;
    std::vector<Write> m_writes;
};

}  // namespace corv::modemsim
