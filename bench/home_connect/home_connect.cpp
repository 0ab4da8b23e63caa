// Time from the start of the Home page's initialisation to "module identified", against the module
// simulator answering at once, divided by the number of commands sent until then, against a bare "AT"
// round trip over the same AT channel on the same pty in the same run. The sequence has no required pause
// before the identification (its pauses come with failed signal queries and registration cycles), so none
// is subtracted; a ratio near 1 means the step engine adds no polling delay of its own.
#include "orvanta/core/home_sequences.h"
#include "orvanta/core/tests/at_test_support.h"
#include "tools/modem-sim/home_module.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct TimingSink : corv::HomeSink {
    void Note(const std::string&) override {}
    void SetLabel(int, const std::string&) override {}
    void Message(const std::string&) override {}
    void ModuleIdentified(const corv::ModuleIdentity&) override
    {
        identifiedAt = Clock::now();
        commands = sim->Commands().size();
    }
    corv::modemsim::ModemSim* sim = nullptr;
    Clock::time_point identifiedAt;
    std::size_t commands = 0;
};

}  // namespace

int main()
{
    corv::testing::SimRig rig;
    if (!rig.ok()) {
        std::fprintf(stderr, "no simulator\n");
        return 1;
    }
    corv::modemsim::HomeModule module(corv::modemsim::HomeModuleProfile::Family(0, 0));
    module.Install(*rig.sim);
    corv::RunningFlag running{1};

    constexpr int kRounds = 40;
    std::vector<double> bare;
    std::vector<double> perCommand;
    for (int round = 0; round < kRounds; ++round) {
        // A bare AT round trip on the same channel.
        std::string reply;
        const auto t0 = Clock::now();
        if (rig.channel.SendAndWait(&running, "AT", &reply, "OK", "ERROR", std::chrono::milliseconds(3000)) !=
            corv::SAW_OK) {
            std::fprintf(stderr, "AT failed\n");
            return 1;
        }
        bare.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

        rig.sim->ClearRecords();
        TimingSink sink;
        sink.sim = rig.sim.get();
        const auto start = Clock::now();
        corv::RunHomeSequence(rig.channel, &running, sink, corv::HomeSettings{}, corv::HomeInitSteps());
        if (sink.commands == 0) {
            std::fprintf(stderr, "module not identified\n");
            return 1;
        }
        const double us = std::chrono::duration<double, std::micro>(sink.identifiedAt - start).count();
        perCommand.push_back(us / static_cast<double>(sink.commands));
    }
    const double bareUs = Median(bare);
    const double perCommandUs = Median(perCommand);
    std::printf("BENCH home_connect_bare_at_roundtrip %.1f us\n", bareUs);
    std::printf("BENCH home_connect_per_command %.1f us\n", perCommandUs);
    std::printf("BENCH home_connect_per_command_ratio %.2f x\n", bareUs > 0 ? perCommandUs / bareUs : 0.0);
    return 0;
}
