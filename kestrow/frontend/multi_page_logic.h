// The ten-channel factory page without its window: ten channels that download the same firmware at once,
// each with its port, its thread, its progress, status, elapsed time and PASS/FAIL/FPY counters; Start All
// and Stop All by operation mode; the repeated download test; the work-order check against the factory
// database and the firmware load into all ten channels; the result reports, the channel logs, the page's
// settings and the flash-ID whitelist.
//
// The page composes one part per responsibility, each owning its state; what they share (what the page
// shows, the seams, the line's settings, the channels' states) is the page's context, MultiPageContext.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "kestrow/frontend/multi_page_channels.h"
#include "kestrow/frontend/multi_page_code_reader.h"
#include "kestrow/frontend/multi_page_context.h"
#include "kestrow/frontend/multi_page_fetch.h"
#include "kestrow/frontend/multi_page_firmware.h"
#include "kestrow/frontend/multi_page_fixtures.h"
#include "kestrow/frontend/multi_page_orders.h"
#include "kestrow/frontend/multi_page_power.h"
#include "kestrow/frontend/multi_page_reports.h"
#include "kestrow/frontend/multi_page_robot.h"
#include "kestrow/frontend/multi_page_settings.h"

namespace corv::kestrow {

class CMultiPageLogic : public MultiPageContext, public IEngineSink {
public:
    explicit CMultiPageLogic(IEngineFactory& factory);
    ~CMultiPageLogic() override;

    MultiSettings settings;
    MultiReports reports;
    MultiChannels channels;
    MultiFirmware firmware;
    MultiOrders orders;
    MultiFetch fetch;
    MultiPower power;
    MultiRobot robot;
    MultiCodeReader codes;
    MultiFixtures fixtures;

    // The automation loop of an operation mode 1..3 (robot or fixtures); empty ends at once.
    std::function<void(int mode)> automationLoop;

    // Dialog initialisation (the window calls it once its controls exist).
    void OnInitDialog();
    void LoadMultiIni() { channels.LoadSettings(); }
    bool SaveMultiIni() { return settings.Save(); }

    // Handlers.
    void OnSettingComboChanged();
    void OnComSelChange(int n);
    void OnComDropDown(int n) { channels.FillComCombo(n); }
    void OnModuleTypeChanged();
    void OnBnClickedStart(int n) { channels.Start(n); }
    void OnBnClickedStartAll();
    void OnBnClickedStopAll();
    void OnTimer(int n) { channels.OnTimer(n); }
    // Load FW Files after the password and the file choice: false when the file was refused.
    bool AcceptChosenFirmware(const std::string& path);
    // The settings dialog closed with OK (its values are in m_config).
    void AcceptSettings();
    void ApplyRobotPortSettings();
    // Write Flash after the password and the confirmation.
    void WriteFlashIds() { channels.WriteFlashIds(); }

    // Work order and firmware load.
    void CheckWorkOrderAndLoadFw() { orders.CheckWorkOrderAndLoadFw(); }
    bool IsChecking() const { return orders.IsChecking(); }
    // The fetch wait's one-second step (the window's timer); true while a fetch is awaited.
    bool FetchTick() { return fetch.Tick(); }

    void OnDestroy();
    // Waits until no channel thread, repeated test or automation thread runs.
    void JoinThreads();
    bool AnyChannelRunning() const { return channels.AnyRunning(); }

    // IEngineSink: the engines' reports from any thread, handled on the UI thread.
    void StatusText(int channel, const std::string& text) override;
    void ProgressPercent(int channel, int percent) override;
    void ProgressPos(int channel, int position) override;
    void DlMode(int channel, int mode) override;
    void WriteLog(int channel, const std::string& text) override;
    void ChStart(int channel, const std::string& text) override;

private:
    std::thread m_automationThread;
};

// This PC's host name; "No Name" when it cannot be read or is empty.
std::string PcHostName();

}  // namespace corv::kestrow
