// A simulated module on the port the program has stored, for tests of the whole program: it starts without
// asking for a port, and Connect opens the simulator.
#pragma once

#include "orvanta/app/tests/gui_test_support.h"
#include "platform/profile.h"
#include "tools/modem-sim/modem_sim.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace corv::test {

// The module answers AT+CSQ with "+CSQ: 20,99". Null when the simulator or the settings could not be made.
inline std::unique_ptr<modemsim::ModemSim> StoredModule(const ProgramFolders& folders, int portNr)
{
    auto opened = modemsim::ModemSim::Open();
    if (!opened)
        return nullptr;
    std::unique_ptr<modemsim::ModemSim> sim = std::move(*opened);
    sim->AddScenario({{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}}});
    ::setenv(("CORV_PORT_COM" + std::to_string(portNr)).c_str(), sim->SlavePath().c_str(), 1);
    if (!WriteProfileString(folders.paramDir / "commport.ini", "commport", "port", std::to_string(portNr)))
        return nullptr;
    return sim;
}

}  // namespace corv::test
