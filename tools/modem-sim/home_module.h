// A module as the Home page meets it: identity (ATI with its "Revision" line) for the three module families
// and their subtypes, a SIM that is absent, waits for its PIN or is ready, registration states that change
// from query to query, signal quality, the operator, and failure injection per command.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <mutex>
#include <string>
#include <vector>

namespace corv::modemsim {

enum class SimCardState { Ready, Absent, PinLocked };

struct HomeModuleProfile {
    std::string manufacturer = "Corvane Wireless";
    std::string model = "CM100";
    std::string revision = "CM100H01A02";
    std::string imei = "861234567890123";
    std::string imsi = "262011234567890";
    std::string iccid = "89490200001234567890";
    SimCardState sim = SimCardState::Ready;
    std::string ipr = "115200";    // the AT+IPR? value; "0" for an auto-bauding module
    int csq = 20;                  // rssi of +CSQ
    // <stat> of successive AT+CREG? / AT+CGREG? answers; the last one repeats.
    std::vector<std::string> creg = {"1"};
    std::vector<std::string> cgreg = {"1"};
    std::vector<std::string> cereg = {"1"};
    std::string cops = "+COPS: 0,0,\"Corvnet\",7";
    // Commands (regular expressions, as in a scenario row) answered with ERROR / not answered at all.
    std::vector<std::string> failing;
    std::vector<std::string> silent;
    // Commands answered with "+CME ERROR: <n>" instead of OK, as "<regex>=<n>" pairs.
    std::vector<std::pair<std::string, int>> cmeErrors;
    // The row (its command, as written above) after whose answer the module echoes no more commands.
    std::string echoOffAfter;

    // The module of a family and subtype, by the markers of its Revision text.
    static HomeModuleProfile Family(int family, int subtype);
};

class HomeModule {
public:
    explicit HomeModule(HomeModuleProfile profile) : m_profile(std::move(profile)) {}
    // Installs the module's rows in front of the simulator's other rows.
    void Install(ModemSim& sim);

private:
    std::string Next(std::vector<std::string>& list, std::size_t& index);

    std::mutex m_lock;
    HomeModuleProfile m_profile;
    std::size_t m_creg = 0;
    std::size_t m_cgreg = 0;
    std::size_t m_cereg = 0;
};

}  // namespace corv::modemsim
