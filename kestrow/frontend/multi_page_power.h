// The repeated download test of the ten-channel page and the bench power supply it switches.
#pragma once

#include <functional>
#include <thread>

#include "kestrow/frontend/multi_page_context.h"
#include "kestrow/frontend/power_supply.h"

namespace corv::kestrow {

class MultiChannels;
class MultiReports;
class MultiSettings;

class MultiPower {
public:
    MultiPower(MultiPageContext& page, const MultiSettings& settings, MultiChannels& channels, MultiReports& reports);

    // Switches the supply of the repeated test; by default the bench supply on [Main] Power_Supply_COM
    // (not switched, with a log line, while that is 0).
    std::function<bool(bool on)> powerSupply;

    // Starts the repeated test on its thread unless it runs.
    void StartRepeatedTest();
    void Join();

private:
    void RepeatedTest();
    bool SwitchPowerSupply(bool on);

    MultiPageContext& m_page;
    const MultiSettings& m_settings;
    MultiChannels& m_channels;
    MultiReports& m_reports;
    CPowerSupply m_power;
    std::thread m_thread;
};

}  // namespace corv::kestrow
