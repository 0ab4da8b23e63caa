/*
 * Gives the simulator scripted replies to a pair of AT commands that read and write NV items.
 * Install registers one row per command form, and each handler parses the command, looks the item
 * up and replies, with the configured fault applied on the way. Accepted writes are only logged in
 * m_writes; items is not changed, so a later read still returns the old value.
 */
#include "tools/modem-sim/nv_module.h"

#include <cctype>
#include <regex>

namespace corv::modemsim {

std::string NvModule::Hex(const std::vector<std::uint8_t>& bytes) const
{
    const char* digits = lowerCaseHex ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        // High digit first, so the byte 0x0A becomes "0A".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

void NvModule::Answer(ModemSim& sim, Fault fault, const std::string& line)
{
    switch (fault) {
    case Fault::Silent: return;
    case Fault::NoOk: sim.Reply({line}, ""); return;
    case Fault::NoKey: sim.Reply({}, "OK"); return;
    case Fault::None:
    // The caller has already spoiled the line for Malformed, so here it is sent like a good one.
    case Fault::Malformed: sim.Reply({line}, "OK"); return;
    }
}

std::vector<NvModule::Write> NvModule::Writes() const
{
    std::lock_guard lock(m_lock);
    return m_writes;
}

void NvModule::Install(ModemSim& sim)
{
    // The handlers keep a pointer to this module, so it must outlive the simulator's use of them.
    Scenario rows;
    rows.push_back({R"(AT\+JNVR=\?)", {}, "", false, [this](ModemSim& s, const std::string&) {
                        s.Reply({"+JNVR: (0-" + std::to_string(maxItem) + ")," + std::to_string(maxLength)}, "OK");
                    }});
    rows.push_back({R"(AT\+JNVR=(\d+))", {}, "", false, [this](ModemSim& s, const std::string& command) {
                        // "AT+JNVR=" has 8 characters, so the number starts at offset 8.
                        const int item = std::stoi(command.substr(8));
                        std::lock_guard lock(m_lock);
                        auto it = items.find(item);
                        if (it == items.end()) {
                            s.Reply({}, "ERROR");
                            return;
                        }
                        // An indexed item 3 with 128 bytes per value gives "+JNVR: 3,0,1,128"; the
                        // malformed form stops after "3,0".
                        std::string line = "+JNVR: " + std::to_string(item) + ",0," +
                                           (it->second.indexed ? "1" : "0") + "," + std::to_string(it->second.length);
                        if (paramsFault == Fault::Malformed)
                            line = "+JNVR: " + std::to_string(item) + ",0";
                        Answer(s, paramsFault, line);
                        // The handler is swapped after the answer has gone out, so the host gets
                        // its parameters and then meets silence.
                        if (item == deafAfterParamsOf)
                            s.SetByteHandler([](ModemSim&, std::string_view) {});
                    }});
    rows.push_back({R"(AT\+JNVR=(\d+),(\d+))", {}, "", false, [this](ModemSim& s, const std::string& command) {
                        const std::string args = command.substr(8);
                        // stoi stops at the comma, so "3,1" gives item 3 here and index 1 on the
                        // next line.
                        const int item = std::stoi(args);
                        const int index = std::stoi(args.substr(args.find(',') + 1));
                        std::lock_guard lock(m_lock);
                        auto it = items.find(item);
                        if (it == items.end() || index < 0 ||
                            static_cast<std::size_t>(index) >= it->second.values.size()) {
                            s.Reply({}, "ERROR");
                            return;
                        }
                        // With dataFaultFromIndex 2, indexes 0 and 1 are answered properly and the
                        // fault starts at 2, so a backup fails partway through an item.
                        const Fault fault = index >= dataFaultFromIndex ? dataFault : Fault::None;
                        std::string hex = Hex(it->second.values[static_cast<std::size_t>(index)]);
                        // Losing one digit leaves an odd count, which cannot be split into whole
                        // bytes.
                        if (fault == Fault::Malformed && !hex.empty())
                            hex.pop_back();
                        Answer(s, fault, "+JNVR: \"" + hex + "\"");
                    }});
    // The pattern contains a closing parenthesis followed by a quote, which would end a plain raw
    // string; hence the "re" delimiter.
    rows.push_back({R"re(AT\+JNVW=(\d+),(\d+),"([0-9A-Fa-f]*)")re", {}, "", false,
                    [this](ModemSim& s, const std::string& command) {
                        static const std::regex form(R"re(AT\+JNVW=(\d+),(\d+),"([0-9A-Fa-f]*)")re",
                                                     std::regex::icase);
                        std::smatch m;
                        if (!std::regex_match(command, m, form)) {
                            s.Reply({}, "ERROR");
                            return;
                        }
                        Write w{std::stoi(m[1]), std::stoi(m[2]), {}};
                        const std::string hex = m[3];
                        // Digits are taken in pairs, and an odd one at the end is dropped: "0A1"
                        // is logged as the single byte 0x0A.
                        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                            w.bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                        std::lock_guard lock(m_lock);
                        if (refusedWrites.count(w.item) || !items.count(w.item)) {
                            s.Reply({}, "ERROR");
                            return;
                        }
                        // Silent and Malformed leave no entry in m_writes. The other fault kinds
                        // have no effect on a write, which is logged and answered with OK.
                        if (writeFault == Fault::Silent)
                            return;
                        if (writeFault == Fault::Malformed) {
                            s.Reply({}, "BUSY");
                            return;
                        }
                        m_writes.push_back(w);
                        s.Reply({}, "OK");
                    }});
    sim.AddScenario(rows);
}

}  // namespace corv::modemsim
