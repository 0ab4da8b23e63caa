// A module's NV items behind its diagnostic port, for the NV library's requests: NV read (26) and write (27)
// of one item and index in a 128-byte block with a status (0 done, 5 no such item or index), the mode
// change (29: 3 enters FTM mode, 4 leaves it and the module is back online, operating mode 5) and the mode
// query (F1: operating mode, FTM flag). Served by the DMSS device while it runs its firmware.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/modem-sim/dmss_device.h"
#include "tools/modem-sim/nv_module.h"

namespace corv::modemsim {

class NvDiagService {
public:
    explicit NvDiagService(std::map<int, SimNvItem> items) : m_items(std::move(items)) {}

    // Serves the device's firmware frames; the service must outlive the device's use of it.
    void Install(DmssDevice& device);
    std::optional<std::string> Answer(const std::string& body);

    std::map<int, SimNvItem> Items() const;
    void SetItems(std::map<int, SimNvItem> items);
    bool InFtmMode() const;

    struct Write {
        int item;
        int index;
        std::vector<std::uint8_t> bytes;  // the item's length of the block
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> Writes() const;

private:
    mutable std::mutex m_mutex;
    std::map<int, SimNvItem> m_items;
    std::vector<Write> m_writes;
    bool m_ftm = false;
    int m_operatingMode = 5;
};

}  // namespace corv::modemsim
