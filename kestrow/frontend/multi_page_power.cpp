// The repeated download test and the bench power supply it switches.
#include "kestrow/frontend/multi_page_power.h"

#include <algorithm>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/multi_page_channels.h"
#include "kestrow/frontend/multi_page_reports.h"
#include "kestrow/frontend/multi_page_settings.h"

namespace corv::kestrow {

// Repeats a download round on a thread of its own: start the channels, switch the supply on, wait
// until each started channel has finished, switch it off and log the results. Starting and logging
// go through Ui, while the wait watches the channels' atomic states under m_endMutex. The supply
// is a replaceable function, bound here to SwitchPowerSupply.
MultiPower::MultiPower(MultiPageContext& page, const MultiSettings& settings, MultiChannels& channels,
                       MultiReports& reports)
    : powerSupply([this](bool on) { return SwitchPowerSupply(on); }),
      m_page(page),
      m_settings(settings),
      m_channels(channels),
      m_reports(reports)
{
}

void MultiPower::StartRepeatedTest()
{
    if (!m_page.m_bAutoRunning.exchange(true)) {
        m_page.m_bAutoStop = false;
        m_page.SpawnThread(&m_thread, [this] { RepeatedTest(); });
    }
}

void MultiPower::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void MultiPower::RepeatedTest()
{
    int rounds = 0;
    // Read once, so a change during the test does not alter its number of rounds.
    m_page.Ui([&] { rounds = m_settings.m_nAutoTestTime; });
    for (int r = 0; r < rounds && !m_page.m_bAutoStop; ++r) {
        std::vector<int> started;
        m_page.Ui([&] {
            for (int n = 1; n <= kChannels; ++n) {
                m_channels.Start(n);
                // Only channels that really run are waited for; one whose start was refused might
                // never reach an end state.
                if (m_page.m_nChannelState[static_cast<std::size_t>(n - 1)].load() == CH_RUNNING)
                    started.push_back(n);
            }
        });
        // all_of is true for an empty list, so without this exit the remaining rounds would rush
        // through, switching the supply each time.
        if (started.empty())
            break;
        if (powerSupply)
            powerSupply(true);
        {
            std::unique_lock lock(m_page.m_endMutex);
            m_page.m_endCv.wait(lock, [&] {
                return std::all_of(started.begin(), started.end(), [&](int n) {
                    const int s = m_page.m_nChannelState[static_cast<std::size_t>(n - 1)].load();
                    return s == CH_NO_PORT || s == CH_PASS || s == CH_FAIL;
                });
            });
        }
        if (powerSupply)
            powerSupply(false);
        m_page.Ui([&] {
            for (int n : started) {
                const auto k = static_cast<std::size_t>(n - 1);
                const int j = n - 1;
                // Round and channel count from 0 in the text, so channel 3 in the first round
                // gives "Time0-CH2:PASS"; these lines all go to channel 10's log.
                if (m_page.m_nChannelState[k].load() == CH_PASS)
                    m_reports.WriteLogLine(Format_Text("Time%d-CH%d:PASS", r, j), 10);
                else if (m_page.m_nChannelState[k].load() == CH_FAIL)
                    m_reports.WriteLogLine(Format_Text("Time%d-CH%d:FAIL-(%s)", r, j, m_channels.m_strLastStatus[k].c_str()), 10);
            }
        });
    }
    m_page.m_bAutoRunning = false;
}

bool MultiPower::SwitchPowerSupply(bool on)
{
    m_power.comPort = m_settings.m_nPowerSupplyCom;
    if (m_power.comPort <= 0) {
        m_page.Ui([&] { m_page.OnAppendLog("Power supply not switched: no port in [Main] Power_Supply_COM", true); });
        return false;
    }
    m_power.messageBox = [this](const std::string& text) { m_page.Ui([&] { m_page.Box(text); }); };
    return (on ? m_power.PowerSupplyOn() : m_power.PowerSupplyOff()) == 1;
}

}  // namespace corv::kestrow
