/*
 * Builds the scenario rows with which a simulated module answers identity, SIM, signal,
 * registration and operator queries. Install turns the profile into rows and hands them to the
 * simulator. Plain rows carry fixed text, while the three registration rows run an action that
 * steps through a list with Next. Those actions keep a pointer to the HomeModule, so it must
 * outlive their use by the simulator.
 */
#include "tools/modem-sim/home_module.h"

namespace corv::modemsim {

namespace {

ScenarioRow Row(std::string command, std::vector<std::string> lines, std::string final = "OK")
{
    ScenarioRow row;
    row.command = std::move(command);
    row.lines = std::move(lines);
    row.final = std::move(final);
    return row;
}

}  // namespace

HomeModuleProfile HomeModuleProfile::Family(int family, int subtype)
{
    HomeModuleProfile p;
    if (family == 0) {
        p.model = subtype == 1 ? "CM210" : "CM200";
        p.revision = subtype == 1 ? "CM210XAR03A01" : "CM200H03A07";
    } else if (family == 1) {
        static const char* const kModels[] = {"Vega20", "Mira30", "PV40"};
        // A subtype outside 0 to 2 falls back to entry 0: Family(1, 2) gives PV40 with revision
        // PV40_V1.2.3, and Family(1, 7) gives Vega20.
        p.model = kModels[subtype < 0 || subtype > 2 ? 0 : subtype];
        p.revision = p.model + "_V1.2.3";
    } else {
        p.model = "CM500";
        p.revision = "CM500RZ01.B05";
    }
    return p;
}

std::string HomeModule::Next(std::vector<std::string>& list, std::size_t& index)
{
    if (list.empty())
        return "0";
    // The last entry repeats: {"2", "1"} gives 2, 1, 1 and so on. The caller must hold m_lock, as
    // the index moves on with each query.
    const std::string value = list[index < list.size() ? index : list.size() - 1];
    ++index;
    return value;
}

void HomeModule::Install(ModemSim& sim)
{
    Scenario rows;
    // The injected failures are listed before the normal rows, so a lookup that takes the first
    // match finds them ahead of the usual answer.
    for (const auto& command : m_profile.silent)
        rows.push_back(Row(command, {}, ""));
    for (const auto& command : m_profile.failing)
        rows.push_back(Row(command, {}, "ERROR"));
    for (const auto& [command, code] : m_profile.cmeErrors)
        rows.push_back(Row(command, {}, "+CME ERROR: " + std::to_string(code)));

    const HomeModuleProfile& p = m_profile;
    rows.push_back(Row("ATI", {p.manufacturer, p.model, "Revision: " + p.revision}));
    rows.push_back(Row(R"(AT\+GSN)", {p.imei}));
    rows.push_back(Row(R"(AT\+CMEE=\d)", {}));
    rows.push_back(Row(R"(AT\+IPR\?)", {"+IPR: " + p.ipr}));
    rows.push_back(Row(R"(AT\+IPR=\d+)", {}));
    rows.push_back(Row("AT&W", {}));
    rows.push_back(Row(R"(AT\+JCFG=.*)", {}));
    rows.push_back(Row(R"(AT\+JURCCFG=.*)", {}));
    switch (p.sim) {
    case SimCardState::Ready:
        rows.push_back(Row(R"(AT\+CPIN\?)", {"+CPIN: READY"}));
        rows.push_back(Row(R"(AT\+CIMI)", {p.imsi}));
        rows.push_back(Row(R"(AT\+JCCID)", {"+JCCID: " + p.iccid}));
        break;
    case SimCardState::PinLocked:
        rows.push_back(Row(R"(AT\+CPIN\?)", {"+CPIN: SIM PIN"}));
        // A locked card still answers AT+CPIN?, but asking for its identity gives CME error 11
        // (SIM PIN required); without a card all three queries give 10 (SIM not inserted).
        rows.push_back(Row(R"(AT\+(CIMI|JCCID))", {}, "+CME ERROR: 11"));
        break;
    case SimCardState::Absent:
        rows.push_back(Row(R"(AT\+(CPIN\?|CIMI|JCCID))", {}, "+CME ERROR: 10"));
        break;
    }
    rows.push_back(Row(R"(AT\+CSQ)", {"+CSQ: " + std::to_string(p.csq) + ",99"}));
    auto registration = [this](const char* prefix, std::vector<std::string> HomeModuleProfile::*list,
                               std::size_t HomeModule::*index) {
        ScenarioRow row;
        row.action = [this, prefix, list, index](ModemSim& s, const std::string&) {
            std::string stat;
            {
                // Held only while the list advances, not during Reply.
                std::lock_guard lock(m_lock);
                stat = Next(m_profile.*list, this->*index);
            }
            s.Reply({std::string(prefix) + " 0," + stat}, "OK");
        };
        return row;
    };
    ScenarioRow creg = registration("+CREG:", &HomeModuleProfile::creg, &HomeModule::m_creg);
    creg.command = R"(AT\+CREG\?)";
    rows.push_back(creg);
    ScenarioRow cgreg = registration("+CGREG:", &HomeModuleProfile::cgreg, &HomeModule::m_cgreg);
    cgreg.command = R"(AT\+CGREG\?)";
    rows.push_back(cgreg);
    ScenarioRow cereg = registration("+CEREG:", &HomeModuleProfile::cereg, &HomeModule::m_cereg);
    cereg.command = R"(AT\+CEREG\?)";
    rows.push_back(cereg);
    rows.push_back(Row(R"(AT\+COPS\?)", {p.cops}));
    rows.push_back(Row(R"(AT\+CSCA\?)", {"+CSCA: \"+491710760000\",145"}));
    for (ScenarioRow& row : rows) {
        // The row's pattern text is compared, not matched: "AT\+GSN" names a row, "AT+GSN" does
        // not. Registration rows already have an action, which must not be replaced, so they are
        // passed over.
        if (p.echoOffAfter.empty() || row.command != p.echoOffAfter || row.action)
            continue;
        row.action = [lines = row.lines, final = row.final](ModemSim& s, const std::string&) {
            s.Reply(lines, final);
            s.SetEcho(false);
        };
    }
    sim.AddScenario(rows);
}

}  // namespace corv::modemsim
