// Time from the start of SendAndWait("AT") to its result, against the module simulator on a pty: the
// command goes through the send engine, the reply through a pty reader, the receive path and the shared
// text buffer, and the waiting thread is woken by the receive path.
#include "orvanta/core/send_and_wait.h"
#include "orvanta/core/tests/at_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    corv::testing::SimRig rig;
    if (!rig.ok()) {
        std::fprintf(stderr, "at_roundtrip: cannot open the simulator's pty\n");
        return 1;
    }
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(rounds));
    for (int i = -50; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        int result = rig.channel.SendAndWait(nullptr, "AT", nullptr, "OK", "ERROR", std::chrono::seconds(2));
        auto end = std::chrono::steady_clock::now();
        if (result != corv::SAW_OK) {
            std::fprintf(stderr, "at_roundtrip: round %d ended with %d\n", i, result);
            return 1;
        }
        if (i >= 0)
            us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * static_cast<double>(us.size())))]; };
    std::printf("BENCH at_roundtrip_median_us %.1f us\n", at(0.5));
    std::printf("BENCH at_roundtrip_p99_us %.1f us\n", at(0.99));
    std::printf("BENCH at_roundtrip_rounds %zu count\n", us.size());
    return 0;
}
