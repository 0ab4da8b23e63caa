// modem-sim: runs the module simulator on a pty until stdin closes or a signal arrives.
//
//   modem-sim [scenario-file]
//
// Prints the slave path on the first line of stdout. A scenario file holds one row per line,
//   <command regex> => <reply line> | <reply line> | <final result>
// where a first reply item ">" asks for the text prompt; empty lines and lines starting with '#' are skipped.
#include "tools/modem-sim/modem_sim.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <poll.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

std::string Trim(const std::string& s)
{
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool LoadScenario(const char* path, corv::modemsim::Scenario& rows)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << "modem-sim: cannot open " << path << "\n";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        auto arrow = line.find("=>");
        if (arrow == std::string::npos) {
            std::cerr << "modem-sim: " << path << ":" << number << ": missing \"=>\"\n";
            return false;
        }
        corv::modemsim::ScenarioRow row;
        row.command = Trim(line.substr(0, arrow));
        std::vector<std::string> items;
        std::string rest = line.substr(arrow + 2);
        std::size_t start = 0;
        for (;;) {
            auto bar = rest.find('|', start);
            items.push_back(Trim(rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        if (!items.empty() && items.front() == ">") {
            row.prompt = true;
            items.erase(items.begin());
        }
        row.final = items.empty() ? std::string() : items.back();
        if (!items.empty())
            items.pop_back();
        row.lines = items;
        rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    corv::modemsim::Scenario rows;
    if (argc > 1 && !LoadScenario(argv[1], rows))
        return 2;
    auto sim = corv::modemsim::ModemSim::Open();
    if (!sim) {
        std::cerr << "modem-sim: " << sim.error().text << "\n";
        return 1;
    }
    (*sim)->AddScenario(rows);
    std::cout << (*sim)->SlavePath() << std::endl;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 200) > 0) {
            char buf[256];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
                break;
        }
    }
    return 0;
}
