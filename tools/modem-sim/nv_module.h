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

    mutable std::mutex m_lock;
    std::vector<Write> m_writes;
};

}  // namespace corv::modemsim
