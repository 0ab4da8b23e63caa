// modem-sim: a simulated module as a device that a program in another process opens like a serial port.
//
//   modem-sim [--family N] [--subtype N] [--at LIST|none] [--device NAME]... [--nmea FILE [--nmea-pace MS]]
//             [--links DIR] [--out DIR] [--no-echo-header] [--list] [scenario-file]
//
// The module's AT port carries the behaviours of --at (all of them unless told otherwise); every --device is
// a pty of its own. "--device pellam" may be given again: the further ports are "pellam-2", "pellam-3"...,
// each with its own link and output file. Each pty's slave side is set up and let go, so the device is free for the program that
// opens it, and any number of programs may open and close it one after the other.
//
// Standard output, one line each: "out <folder>", then "<name> <device path> [<link>]" for every port,
// "echo-server 127.0.0.1 <port>" when the TCP/IP behaviour runs, and "ready". After that, what happens:
// "<name>: client opened the port", "<name>> <command line>" for every AT command, and "<name>: <text>" for
// what reached the far end. Received images are written into the output folder before their line appears.
//
// Commands on standard input: "hangup [name]" pulls the cable of one port or of all (the client sees a
// hang-up and the device goes away), "quit" ends the program; any other line goes to the behaviours'
// control commands ("sms <number> <text>" delivers a message, "call <number>" rings; see --help). SIGUSR1 pulls every cable; SIGINT and SIGTERM
// end the program. The end of standard input ends nothing.
//
// A scenario file holds one row per line, tried before every behaviour:
//   <command regex> => <reply line> | <reply line> | <final result>
// where a first reply item ">" asks for the text prompt and "\n" inside a reply line ends a line without the
// empty line that separates two reply lines; empty lines and lines starting with '#' are skipped.
#include "tools/modem-sim/behaviours.h"
#include "tools/modem-sim/modem_sim.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace corv::modemsim;

int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal)
{
    const char code = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &code, 1);
}

std::string Trim(const std::string& s)
{
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, separator))
        if (!Trim(item).empty())
            items.push_back(Trim(item));
    return items;
}

bool LoadScenario(const std::string& path, Scenario& rows)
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
        ScenarioRow row;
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
        // "\n" in a reply line is a line end inside it: a header and the line it carries (a PDU-mode +CMGR
        // and its PDU) go out without an empty line between them, as a module sends them.
        for (std::string& item : items) {
            for (std::size_t at = item.find("\\n"); at != std::string::npos; at = item.find("\\n", at + 2))
                item.replace(at, 2, "\r\n");
        }
        row.lines = items;
        rows.push_back(std::move(row));
    }
    return true;
}

const BehaviourEntry* FindEntry(const std::string& name)
{
    for (const BehaviourEntry& e : Behaviours())
        if (e.name == name)
            return &e;
    return nullptr;
}

void PrintUsage(std::ostream& out)
{
    out << "usage: modem-sim [options] [scenario-file]\n"
           "  --family N        module family: 0 GSM, 1 UMTS/HSPA, 2 LTE (default 0)\n"
           "  --subtype N       subtype within the family (default 0)\n"
           "  --at LIST         behaviours of the module's AT port, comma-separated, or \"none\" (default: all)\n"
           "  --device NAME     a device on a port of its own (repeat it, or a comma list, for more);\n"
           "                    pellam may come again: the ports pellam, pellam-2, pellam-3...\n"
           "  --nmea FILE       NMEA sentences for the \"nmea\" device (which it adds)\n"
           "  --nmea-pace MS    pause between two sentences (default 200)\n"
           "  --no-echo-header  the echo server answers with the data alone\n"
           "  --links DIR       keeps DIR/<name> pointing at each port\n"
           "  --out DIR         where devices write what they received (default: a new folder in /tmp)\n"
           "  --list            lists the behaviours and ends\n"
           "On standard input, one command a line:\n"
           "  hangup [NAME]     pulls a port's cable (all without a name; dmss too, wherever it is re-enumerated\n"
           "                    to); restart modem-sim to plug it in again\n"
           "  quit              ends\n";
    for (const std::string& line : BehaviourCommandHelp())
        out << "  " << line << "\n";
}

void PrintList()
{
    std::cout << "behaviours of the module's AT port (--at):\n";
    for (const BehaviourEntry& e : Behaviours())
        if (!e.ownPort)
            std::cout << "  " << e.name << "  " << e.help << "\n";
    std::cout << "devices on ports of their own (--device):\n";
    for (const BehaviourEntry& e : Behaviours())
        if (e.ownPort)
            std::cout << "  " << e.name << "  " << e.help << "\n";
}

struct Arguments {
    ProgramOptions options;
    std::optional<std::vector<std::string>> at;  // unset: every behaviour of the port
    std::vector<std::string> devices;
    fs::path links;
    std::string scenario;
};

// Parses the command line; prints why it cannot and returns nothing on a mistake.
std::optional<Arguments> Parse(int argc, char** argv, bool& listOnly)
{
    Arguments a;
    auto number = [](const std::string& text, int low, int high, int& out) {
        char* end = nullptr;
        long v = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || v < low || v > high)
            return false;
        out = static_cast<int>(v);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::cerr << "modem-sim: " << arg << " needs a value\n";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (arg == "--list") {
            listOnly = true;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage(std::cout);
            listOnly = true;
        } else if (arg == "--no-echo-header") {
            a.options.echoHeader = false;
        } else if (arg == "--family" || arg == "--subtype" || arg == "--nmea-pace") {
            if (!(v = value()))
                return std::nullopt;
            int n = 0;
            const bool pace = arg == "--nmea-pace";
            if (!number(*v, pace ? 1 : 0, pace ? 3600000 : 2, n)) {
                std::cerr << "modem-sim: " << arg << " " << *v << ": not a number in range\n";
                return std::nullopt;
            }
            if (arg == "--family")
                a.options.family = n;
            else if (arg == "--subtype")
                a.options.subtype = n;
            else
                a.options.nmeaPace = std::chrono::milliseconds(n);
        } else if (arg == "--at") {
            if (!(v = value()))
                return std::nullopt;
            a.at = *v == "none" ? std::vector<std::string>{} : Split(*v, ',');
        } else if (arg == "--device") {
            if (!(v = value()))
                return std::nullopt;
            for (const std::string& d : Split(*v, ','))
                a.devices.push_back(d);
        } else if (arg == "--nmea") {
            if (!(v = value()))
                return std::nullopt;
            a.options.nmeaFile = *v;
            a.devices.push_back("nmea");
        } else if (arg == "--links") {
            if (!(v = value()))
                return std::nullopt;
            a.links = *v;
        } else if (arg == "--out") {
            if (!(v = value()))
                return std::nullopt;
            a.options.outDir = *v;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "modem-sim: unknown option " << arg << "\n";
            PrintUsage(std::cerr);
            return std::nullopt;
        } else if (a.scenario.empty()) {
            a.scenario = arg;
        } else {
            std::cerr << "modem-sim: one scenario file only\n";
            return std::nullopt;
        }
    }
    for (const std::string& name : a.at.value_or(std::vector<std::string>{})) {
        const BehaviourEntry* e = FindEntry(name);
        if (!e || e->ownPort) {
            std::cerr << "modem-sim: \"" << name << "\" is no behaviour of the AT port (see --list)\n";
            return std::nullopt;
        }
    }
    for (const std::string& name : a.devices) {
        const BehaviourEntry* e = FindEntry(name);
        if (!e || !e->ownPort) {
            std::cerr << "modem-sim: \"" << name << "\" is no device (see --list)\n";
            return std::nullopt;
        }
        // Only the Pellam device comes in numbers (one simulator for the downloader's four rows).
        if (name != "pellam" && std::count(a.devices.begin(), a.devices.end(), name) > 1) {
            std::cerr << "modem-sim: the " << name << " device can be given once only\n";
            return std::nullopt;
        }
        if (name == "nmea" && a.options.nmeaFile.empty()) {
            std::cerr << "modem-sim: the nmea device needs --nmea FILE\n";
            return std::nullopt;
        }
    }
    return a;
}

// One port of the program: the module's AT port (a simulator of its own) or a device of a behaviour.
struct Port {
    std::string name;
    std::unique_ptr<ModemSim> sim;          // the module's AT port
    RunningBehaviour* device = nullptr;     // a device of its own
    std::string link;                       // the link made by the program, removed at the end
    std::size_t commandsReported = 0;
    int attachmentsReported = 0;
    bool attachedReported = false;
    bool hungUp = false;

    std::string DevicePath() const { return sim ? sim->SlavePath() : device->DevicePath(); }
};

void Say(const std::string& line)
{
    std::cout << line << std::endl;  // flushed: a harness waits for each line
}

void HangUp(Port& port)
{
    if (port.hungUp)
        return;
    if (port.sim) {
        port.sim->HangUp();
    } else if (!port.device->HangUp()) {
        Say("error: the " + port.name + " device cannot be pulled");
        return;
    }
    port.hungUp = true;
    if (!port.link.empty()) {
        std::error_code ec;
        fs::remove(port.link, ec);
    }
    Say(port.name + ": cable pulled");
}

// What the module's AT port saw since the last look: clients coming and going, command lines.
void ReportPort(Port& port)
{
    if (!port.sim || port.hungUp)
        return;
    const int attachments = port.sim->Attachments();
    const bool attached = port.sim->ClientAttached();
    if (attachments != port.attachmentsReported) {
        port.attachmentsReported = attachments;
        Say(port.name + ": client opened the port");
        port.attachedReported = true;  // it may have closed it again already
    }
    if (!attached && port.attachedReported)
        Say(port.name + ": client closed the port");
    port.attachedReported = attached;
    const auto commands = port.sim->Commands();
    for (; port.commandsReported < commands.size(); ++port.commandsReported)
        Say(port.name + "> " + commands[port.commandsReported]);
}

}  // namespace

int main(int argc, char** argv)
{
    bool listOnly = false;
    auto parsed = Parse(argc, argv, listOnly);
    if (!parsed)
        return 2;
    if (listOnly) {
        if (argc == 2 && std::string(argv[1]) == "--list")
            PrintList();
        return 0;
    }
    Arguments& args = *parsed;
    ProgramOptions& options = args.options;

    Scenario rows;
    if (!args.scenario.empty() && !LoadScenario(args.scenario, rows))
        return 2;

    std::error_code ec;
    if (options.outDir.empty()) {
        std::string dir = (fs::temp_directory_path() / "modem-sim-XXXXXX").string();
        if (!::mkdtemp(dir.data())) {
            std::cerr << "modem-sim: cannot make a folder in " << fs::temp_directory_path() << "\n";
            return 1;
        }
        options.outDir = dir;
    } else if (fs::create_directories(options.outDir, ec); ec) {
        std::cerr << "modem-sim: cannot make " << options.outDir << ": " << ec.message() << "\n";
        return 1;
    }
    if (!args.links.empty() && (fs::create_directories(args.links, ec), ec)) {
        std::cerr << "modem-sim: cannot make " << args.links << ": " << ec.message() << "\n";
        return 1;
    }

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<Port> ports;
    std::vector<std::pair<std::string, std::unique_ptr<RunningBehaviour>>> running;
    // The ports go quiet first, so no scenario row or byte handler runs into a behaviour being taken down;
    // the module's port itself goes last, as its behaviours' threads may still hand it data.
    auto shutDown = [&] {
        std::error_code ignored;
        for (Port& port : ports) {
            if (port.sim)
                port.sim->HangUp();
            if (!port.link.empty())
                fs::remove(port.link, ignored);
        }
        running.clear();
        ports.clear();
    };
    auto fail = [&](const std::string& what) {
        std::cerr << "modem-sim: " << what << "\n";
        shutDown();
        return 1;
    };

    // The module's AT port with its behaviours, in the table's order.
    const bool wantAtPort = !args.at || !args.at->empty() || !rows.empty();
    if (wantAtPort) {
        auto sim = ModemSim::Open(SlaveSide::Released);
        if (!sim)
            return fail(sim.error().text);
        (*sim)->AddScenario(rows);
        Port port;
        port.name = "at";
        port.sim = std::move(*sim);
        BehaviourSetup setup{port.sim.get(), &options, {}, "at"};
        for (const BehaviourEntry& entry : Behaviours()) {
            if (entry.ownPort)
                continue;
            if (args.at && std::find(args.at->begin(), args.at->end(), entry.name) == args.at->end())
                continue;
            auto behaviour = entry.start(setup);
            if (!behaviour)
                return fail(entry.name + ": " + behaviour.error().text);
            running.emplace_back(entry.name, std::move(*behaviour));
        }
        ports.push_back(std::move(port));
    }
    // Every device on a port of its own; the n-th device of the same kind is "<name>-<n>" from the second on.
    std::map<std::string, int> given;
    for (const std::string& kind : args.devices) {
        const BehaviourEntry* entry = FindEntry(kind);
        const int n = ++given[kind];
        const std::string name = n == 1 ? kind : kind + "-" + std::to_string(n);
        BehaviourSetup setup{nullptr, &options,
                             (args.links.empty() ? options.outDir : args.links) / name, name};
        auto behaviour = entry->start(setup);
        if (!behaviour)
            return fail(name + ": " + behaviour.error().text);
        Port port;
        port.name = name;
        port.device = behaviour->get();
        running.emplace_back(name, std::move(*behaviour));
        ports.push_back(std::move(port));
    }

    Say("out " + options.outDir.string());
    for (Port& port : ports) {
        std::string line = port.name + " " + port.DevicePath();
        if (!port.sim && port.device->KeepsOwnLink()) {
            // The module re-enumerates: its link is the one stable name.
        } else if (!args.links.empty()) {
            port.link = (args.links / port.name).string();
            fs::remove(port.link, ec);
            if (::symlink(port.DevicePath().c_str(), port.link.c_str()) != 0)
                return fail("cannot link " + port.link + ": " + std::strerror(errno));
            line += " " + port.link;
        }
        Say(line);
    }
    if (options.echoPort != 0)
        Say("echo-server 127.0.0.1 " + std::to_string(options.echoPort));
    Say("ready");

    bool stdinOpen = true;
    std::string input;
    bool stop = false;
    while (!stop) {
        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        // The behaviours are asked what happened about ten times a second.
        int rc = ::poll(fds, 2, 100);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char codes[16];
            ssize_t n = ::read(g_signalPipe[0], codes, sizeof codes);
            for (ssize_t i = 0; i < n; ++i) {
                if (codes[i] == SIGUSR1) {
                    for (Port& port : ports)
                        HangUp(port);
                } else {
                    stop = true;
                }
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[512];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0)
                stdinOpen = false;
            else
                input.append(buf, static_cast<std::size_t>(n));
            for (auto nl = input.find('\n'); nl != std::string::npos; nl = input.find('\n')) {
                const std::string line = input.substr(0, nl);
                const std::vector<std::string> words = Split(line, ' ');
                input.erase(0, nl + 1);
                if (words.empty())
                    continue;
                if (words[0] == "quit") {
                    stop = true;
                } else if (words[0] == "hangup") {
                    bool found = words.size() == 1;
                    for (Port& port : ports) {
                        if (words.size() == 1 || port.name == words[1]) {
                            HangUp(port);
                            found = true;
                        }
                    }
                    if (!found)
                        Say("error: no port \"" + words[1] + "\"");
                } else {
                    bool taken = false;
                    for (auto& [name, behaviour] : running) {
                        if (auto said = behaviour->Command(Trim(line))) {
                            for (const std::string& text : *said)
                                Say(text.rfind("error:", 0) == 0 ? text : name + ": " + text);
                            taken = true;
                            break;
                        }
                    }
                    if (!taken)
                        Say("error: unknown command \"" + words[0] + "\" (see modem-sim --help)");
                }
            }
        }
        for (Port& port : ports)
            ReportPort(port);
        for (auto& [name, behaviour] : running)
            for (const std::string& line : behaviour->Poll())
                Say(name + ": " + line);
    }
    shutDown();
    return 0;
}
