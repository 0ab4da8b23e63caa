// The stand-alone simulator as a tester runs it beside a program under test: started with its options, its
// lines read as they come ("out <folder>", "<port> <device> [<link>]", "ready", then what happens), commands
// written to its standard input ("hangup pellam-2"), and "quit" at the end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corv::modemsim::testing {

class SimProgram {
public:
    // Starts the program and waits for its "ready" line; nullptr when it does not start or ends first.
    static std::unique_ptr<SimProgram> Start(const std::string& binary, const std::vector<std::string>& args,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_ptr<SimProgram> sim(new SimProgram);
        ::signal(SIGPIPE, SIG_IGN);  // a command to a program that already ended must not end the test
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return nullptr;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return nullptr;
        }
        std::vector<std::string> argv{binary};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const pid_t parent = ::getpid();
        sim->m_pid = ::fork();
        if (sim->m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(126);
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(binary.c_str(), cargv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        sim->m_in = in[1];
        sim->m_out = out[0];
        if (sim->m_pid < 0)
            return nullptr;
        sim->m_reader = std::thread([s = sim.get()] { s->Read(); });
        if (!sim->WaitLine("^ready$", timeout))
            return nullptr;
        for (const std::string& line : sim->Lines()) {
            std::istringstream words(line);
            std::string name, device, link;
            words >> name >> device >> link;
            if (name == "out")
                sim->m_outDir = device;
            else if (!device.empty() && device[0] == '/')
                sim->m_links[name] = link.empty() ? device : link;
        }
        return sim;
    }

    ~SimProgram()
    {
        Send("quit");
        if (m_in >= 0)
            ::close(m_in);
        {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_ended; }))
                ::kill(m_pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        if (m_reader.joinable())
            m_reader.join();
        ::close(m_out);
    }
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    // The output folder and, per port, the path a client opens (its link when there is one).
    const std::string& OutDir() const { return m_outDir; }
    std::string Port(const std::string& name) const
    {
        auto it = m_links.find(name);
        return it == m_links.end() ? std::string() : it->second;
    }

    void Send(const std::string& command)
    {
        const std::string line = command + "\n";
        if (m_in >= 0) {
            [[maybe_unused]] ssize_t n = ::write(m_in, line.data(), line.size());
        }
    }

    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // True once a line matches (one that came already counts); false when the time passes or the program ends.
    bool WaitLine(const std::string& pattern, std::chrono::milliseconds timeout, std::string* found = nullptr)
    {
        const std::regex re(pattern);
        std::unique_lock lock(m_mutex);
        std::size_t looked = 0;
        const bool seen = m_changed.wait_for(lock, timeout, [&] {
            for (; looked < m_lines.size(); ++looked) {
                if (std::regex_search(m_lines[looked], re)) {
                    if (found)
                        *found = m_lines[looked];
                    return true;
                }
            }
            return m_ended;
        });
        return seen && looked < m_lines.size();
    }

private:
    SimProgram() = default;

    void Read()
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::lock_guard lock(m_mutex);
            for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
                m_lines.push_back(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_outDir;
    std::map<std::string, std::string> m_links;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_ended = false;
    std::thread m_reader;
};

}  // namespace corv::modemsim::testing
