// The repeated download test and the bench power supply it switches.
#include "kestrow/frontend/multi_page_logic.h"

#include "kestrow/engines/common/sys_utils.h"

namespace corv::kestrow {

void CMultiPageLogic::AutoTestThread()
{
    int rounds = 0;
    Ui([&] { rounds = m_nAutoTestTime; });
    for (int r = 0; r < rounds && !m_bAutoStop; ++r) {
        std::vector<int> started;
        Ui([&] {
            for (int n = 1; n <= kChannels; ++n) {
                OnBnClickedStart(n);
                if (m_nChannelState[static_cast<std::size_t>(n - 1)].load() == CH_RUNNING)
                    started.push_back(n);
            }
        });
        if (started.empty())
            break;
        if (powerSupply)
            powerSupply(true);
        {
            std::unique_lock lock(m_endMutex);
            m_endCv.wait(lock, [&] {
                return std::all_of(started.begin(), started.end(), [&](int n) {
                    const int s = m_nChannelState[static_cast<std::size_t>(n - 1)].load();
                    return s == CH_NO_PORT || s == CH_PASS || s == CH_FAIL;
                });
            });
        }
        if (powerSupply)
            powerSupply(false);
        Ui([&] {
            for (int n : started) {
                const auto k = static_cast<std::size_t>(n - 1);
                const int j = n - 1;
                if (m_nChannelState[k].load() == CH_PASS)
                    WriteLogLine(Format_Text("Time%d-CH%d:PASS", r, j), 10);
                else if (m_nChannelState[k].load() == CH_FAIL)
                    WriteLogLine(Format_Text("Time%d-CH%d:FAIL-(%s)", r, j, m_strLastStatus[k].c_str()), 10);
            }
        });
    }
    m_bAutoRunning = false;
}

bool CMultiPageLogic::SwitchPowerSupply(bool on)
{
    if (m_power.comPort <= 0) {
        Ui([&] { OnAppendLog("Power supply not switched: no port in [Main] Power_Supply_COM", true); });
        return false;
    }
    m_power.messageBox = [this](const std::string& text) { Ui([&] { Box(text); }); };
    return (on ? m_power.PowerSupplyOn() : m_power.PowerSupplyOff()) == 1;
}

}  // namespace corv::kestrow
