// The ten channels of the factory page: each channel's engines, port, state on the page, Start, the run on
// the channel's thread up to its result, and the download reports the engines send.
#pragma once

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "kestrow/engines/intel/download_intel.h"
#include "kestrow/engines/nbiot/download_nbiot.h"
#include "kestrow/engines/rda/download_rda.h"
#include "kestrow/frontend/engine_factory.h"
#include "kestrow/frontend/fw_platform.h"
#include "kestrow/frontend/multi_page_context.h"
#include "kestrow/frontend/multi_page_reports.h"
#include "kestrow/frontend/multi_page_settings.h"

namespace corv::kestrow {

class MultiOrders;

class MultiChannels {
public:
    MultiChannels(MultiPageContext& page, IEngineFactory& factory, MultiSettings& settings, MultiReports& reports,
                  const MultiOrders& orders);
    MultiChannels(const MultiChannels&) = delete;
    MultiChannels& operator=(const MultiChannels&) = delete;

    std::array<std::unique_ptr<IMtkEngine>, kChannels> m_mtk;
    std::array<std::unique_ptr<IQualcommEngine>, kChannels> m_qualcomm;
    std::array<CDownload_RDA, kChannels> m_rda;
    std::array<CDownload_Intel, kChannels> m_intel;
    std::array<CDownload_NBIoT, kChannels> m_nbiot;
    FW_PLATFORM m_nPlatform = FW_PLATFORM_NONE;
    std::array<std::string, kChannels> m_strLastStatus;
    std::array<std::string, kChannels> m_strChannelCode;
    std::array<std::string, kChannels> m_strChannelImei;

    void AttachEngines(IEngineSink* sink);
    // Reads the page's settings and gives the MediaTek engines the accepted flash IDs among them.
    void LoadSettings();
    // Asks every family's engine of every channel to stop (the others reset the request when they next start).
    void RequestStopAll();
    void StopMtk();
    void ClosePorts();

    void FillComCombo(int n);
    void RefillComCombos(int n);  // 0: all ten
    int ReadChannelPort(int n);
    void ApplyChannelSettings(int n);  // 0: all ten
    void ResetChannel(int n);          // 0: all ten
    // The progress bars' range; the positions are kept within it.
    void SetProgressRange(int max);
    void SetChannelUiState(int state, int n);
    void StartChannelTimer(int n);
    void OnTimer(int n);

    // Start of channel n: its run on its thread.
    void Start(int n);
    bool AnyRunning() const;
    void JoinThreads();
    // Records the flash IDs the MediaTek engines found into the whitelist.
    void WriteFlashIds();

    // The download messages (UI thread).
    void OnStatusText(int n, const std::string& text);  // 0: all ten
    void OnProgressPercent(int n, int percent);
    void OnProgressPos(int n, int position);
    void OnResultColor(int n, int color);  // 0: all ten
    void OnDlMode(int n, int mode);
    void OnChannelStart(int n, const std::string& text);

private:
    bool PortRuleEnabled() const;
    void SetGlobalControls(bool baud, bool dload, bool load, bool startAll, bool stopAll, bool moduleType,
                           bool settings);
    void RunChannel(int n);
    void ChannelEnded(int n, bool pass);

    MultiPageContext& m_page;
    MultiSettings& m_settings;
    MultiReports& m_reports;
    const MultiOrders& m_orders;
    std::array<std::thread, kChannels> m_threads;
    std::array<int, kChannels + 1> m_nLastPercent{};
    std::array<std::time_t, kChannels> m_tStart{};
};

}  // namespace corv::kestrow
