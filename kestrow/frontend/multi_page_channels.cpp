// The ten channels: their ports, their states on the page, Start, Start All and Stop All, and the run
// of one channel on its thread up to its result.
#include "kestrow/frontend/multi_page_logic.h"

#include <algorithm>
#include <cstring>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "kestrow/engines/mediatek/download_mtk.h"
#include "kestrow/frontend/multi_page_shared.h"

namespace corv::kestrow {

using namespace multi_page;

bool CMultiPageLogic::PortRuleEnabled() const
{
    return !((m_nPlatform == FW_PLATFORM_MTK && m_mtk[0]->COMM_METHOD == 1) || m_nPlatform == FW_PLATFORM_INTEL);
}

void CMultiPageLogic::FillComCombo(int n)
{
    if (!ValidChannel(n))
        return;
    MultiChannelDisplay& ch = display.channels[static_cast<std::size_t>(n - 1)];
    int& index = m_nComIdx[static_cast<std::size_t>(n - 1)];
    const int combo = kChannelIds[n - 1].combo;
    ch.portItems.clear();
    if (m_nPlatform == FW_PLATFORM_MTK && m_mtk[0]->COMM_METHOD == 1) {
        ch.portItems.push_back("USB");
        Enable(combo, false);
        index = 0;
    } else if (m_nPlatform == FW_PLATFORM_INTEL) {
        ch.portItems = {"No Use", "USB"};
        Enable(combo, m_bLoaded);
        if (index < 0 || index > 1)
            index = 0;
    } else {
        ch.portItems.push_back("No Use");
        std::vector<PortChoice> ports;
        if (portLister && portLister(&ports, 64))
            for (const PortChoice& port : ports)
                ch.portItems.push_back(std::to_string(port.number));
        if (index < 0 || index >= static_cast<int>(ch.portItems.size()))
            index = 0;
        Enable(combo, m_bLoaded);
    }
    ch.portSel = index;
}

void CMultiPageLogic::RefillComCombos(int n)
{
    if (n == 0) {
        for (int k = 1; k <= kChannels; ++k)
            FillComCombo(k);
    } else {
        FillComCombo(n);
    }
}

int CMultiPageLogic::ReadChannelPort(int n)
{
    const auto k = static_cast<std::size_t>(n - 1);
    const MultiChannelDisplay& ch = display.channels[k];
    const int index = m_nComIdx[k];
    const std::string text =
        index >= 0 && index < static_cast<int>(ch.portItems.size()) ? Upper(ch.portItems[static_cast<std::size_t>(index)]) : "NO USE";
    int port = -1;
    std::string caption;
    if (text.find("NO") != std::string::npos) {
        port = -1;
        caption = "No Use";
    } else if (text.find("USB") != std::string::npos) {
        port = 0;
        caption = Format_Text("Start USB%d", n);
    } else {
        port = std::atoi(text.c_str());
        caption = Format_Text("Start %d", port);
    }
    display.channels[k].startCaption = caption;
    Enable(kChannelIds[n - 1].start, port >= 0 && m_bLoaded);
    return port;
}

void CMultiPageLogic::ApplyChannelSettings(int n)
{
    if (n == 0) {
        for (int k = 1; k <= kChannels; ++k)
            ApplyChannelSettings(k);
        return;
    }
    if (!ValidChannel(n))
        return;
    const auto k = static_cast<std::size_t>(n - 1);
    const int port = ReadChannelPort(n);
    m_mtk[k]->comPort = port;
    m_qualcomm[k]->comPort = port;
    m_rda[k].comPort = port;
    m_nbiot[k].comPort = port;
    // A channel without loaded firmware stays unstartable, whatever its port says.
    if (m_bLoaded)
        m_nChannelState[k] = port < 0 ? CH_NO_PORT : CH_READY;
    if (m_nBaudIdx >= 0 && m_nBaudIdx <= 7) {
        const BaudChoice baud = BaudFromIndex(m_nBaudIdx);
        m_mtk[k]->baudCode = 8 - m_nBaudIdx;
        m_qualcomm[k]->baudRate = static_cast<int>(baud.rate);
        m_rda[k].baudRate = baud.rate;
    } else {
        Box("Error, Set_Baud_Rate_Cla_Numb, BR_index wrong!");
    }
    m_qualcomm[k]->ctrlDlType = m_nDloadIdx;
    m_qualcomm[k]->ctrlDloadPort = 0;
    m_mtk[k]->Set_Debug_Log_Enable(false);
    m_qualcomm[k]->Load_Com_Params();
}

void CMultiPageLogic::ResetChannel(int n)
{
    if (n == 0) {
        for (int k = 1; k <= kChannels; ++k)
            ResetChannel(k);
        return;
    }
    if (!ValidChannel(n))
        return;
    OnStatusText(n, "");
    MultiChannelDisplay& ch = display.channels[static_cast<std::size_t>(n - 1)];
    ch.elapsed.clear();
    ch.progressPos = 0;
    m_nLastPercent[static_cast<std::size_t>(n)] = 0;
    OnResultColor(n, 0);
}

void CMultiPageLogic::SetProgressRanges(FW_PLATFORM platform)
{
    int max = 1000;
    if (platform == FW_PLATFORM_MTK)
        max = m_nOpType != 0 ? 300 : 400;
    m_nLastPercent.fill(0);
    for (MultiChannelDisplay& ch : display.channels) {
        ch.progressMax = max;
        ch.progressPos = std::min(ch.progressPos, max);
    }
}

void CMultiPageLogic::SetGlobalControls(bool baud, bool dload, bool load, bool startAll, bool stopAll,
                                        bool moduleType, bool settings)
{
    Enable(IDC_MULTI_COMBO_BAUD, baud);
    Enable(IDC_MULTI_COMBO_DLOAD, dload);
    Enable(IDC_MULTI_BTN_LOAD_FW, load);
    Enable(IDC_MULTI_BTN_START_ALL, startAll);
    Enable(IDC_MULTI_BTN_STOP_ALL, stopAll);
    Enable(IDC_MULTI_COMBO_MODULE_TYPE, moduleType);
    Enable(IDC_MULTI_BTN_SETTINGS, settings);
}

void CMultiPageLogic::SetChannelUiState(int state, int n)
{
    const bool manual = m_config.m_nOpMode == OP_MANUAL;
    const bool qualcomm = m_nPlatform == FW_PLATFORM_QUALCOMM;
    const bool intel = m_nPlatform == FW_PLATFORM_INTEL;
    const bool comRule = PortRuleEnabled();
    auto channelControls = [&](int k, bool combo, bool start) {
        Enable(kChannelIds[k - 1].combo, combo);
        Enable(kChannelIds[k - 1].start, start);
    };
    switch (state) {
    case UI_ALL_OFF:
        SetGlobalControls(false, false, false, false, false, false, false);
        for (int k = 1; k <= kChannels; ++k)
            channelControls(k, false, false);
        Enable(IDC_MULTI_COMBO_POWER, false);
        Enable(IDC_MULTI_BTN_WRITE_FLASH, false);
        break;
    case UI_LOADED:
        SetGlobalControls(!intel, qualcomm, true, true, false, true, true);
        Enable(IDC_MULTI_LABEL_DLOAD, qualcomm);
        for (int k = 1; k <= kChannels; ++k)
            channelControls(k, comRule, true);
        Enable(IDC_MULTI_COMBO_POWER, comRule);
        Enable(IDC_MULTI_BTN_WRITE_FLASH, true);
        break;
    case UI_LOAD_FAILED:
        SetGlobalControls(false, false, true, false, false, true, true);
        for (int k = 1; k <= kChannels; ++k)
            channelControls(k, false, false);
        Enable(IDC_MULTI_COMBO_POWER, false);
        Enable(IDC_MULTI_BTN_WRITE_FLASH, true);
        break;
    case UI_CH_STARTED:
        if (!manual || !ValidChannel(n))
            break;
        SetGlobalControls(false, false, false, false, true, false, false);
        Enable(IDC_MULTI_BTN_WRITE_FLASH, false);
        channelControls(n, false, false);
        break;
    case UI_CH_ENDED: {
        if (!manual || !ValidChannel(n))
            break;
        channelControls(n, comRule, true);
        bool busy = false;
        for (std::size_t k = 0; k < kChannels; ++k)
            busy = busy || m_mtk[k]->busy || m_qualcomm[k]->busy || m_rda[k].busy || m_intel[k].busy;
        // The channel that is ending still counts as running here; the others decide.
        for (int k = 1; k <= kChannels; ++k)
            busy = busy || (k != n && m_nChannelState[static_cast<std::size_t>(k - 1)].load() == CH_RUNNING);
        if (!busy) {
            SetGlobalControls(!intel, qualcomm, true, true, false, true, true);
            Enable(IDC_MULTI_LABEL_DLOAD, qualcomm);
            Enable(IDC_MULTI_BTN_WRITE_FLASH, true);
        }
        break;
    }
    case UI_AUTO_STARTED:
    case UI_AUTO_ENDED: {
        const bool ended = state == UI_AUTO_ENDED;
        Enable(IDC_MULTI_BTN_START_ALL, ended);
        Enable(IDC_MULTI_BTN_STOP_ALL, !ended);
        Show(IDC_MULTI_BTN_STOP_ALL, !ended);
        for (int k = 1; k <= kChannels; ++k)
            if (m_nChannelState[static_cast<std::size_t>(k - 1)].load() >= CH_READY)
                channelControls(k, ended, ended);
        break;
    }
    default: break;
    }
}

void CMultiPageLogic::StartChannelTimer(int n)
{
    if (!ValidChannel(n))
        return;
    m_tStart[static_cast<std::size_t>(n - 1)] = now();
    display.channels[static_cast<std::size_t>(n - 1)].timerOn = true;
}

void CMultiPageLogic::OnTimer(int n)
{
    if (!ValidChannel(n))
        return;
    const auto k = static_cast<std::size_t>(n - 1);
    if (display.channels[k].timerOn)
        display.channels[k].elapsed = Format_Text("%d s", static_cast<int>(now() - m_tStart[k]));
}

void CMultiPageLogic::OnSettingComboChanged()
{
    if (readControls)
        readControls();
    SaveMultiIni();
    ApplyChannelSettings(0);
}

void CMultiPageLogic::OnComSelChange(int n)
{
    if (!ValidChannel(n))
        return;
    if (readControls)
        readControls();
    SaveMultiIni();
    ResetChannel(n);
    ApplyChannelSettings(n);
}

void CMultiPageLogic::OnComDropDown(int n)
{
    FillComCombo(n);
}

void CMultiPageLogic::OnModuleTypeChanged()
{
    if (readControls)
        readControls();
    SaveMultiIni();
    CheckWorkOrderAndLoadFw();
}

void CMultiPageLogic::OnBnClickedStart(int n)
{
    if (!ValidChannel(n))
        return;
    Ui([&] {
        const auto k = static_cast<std::size_t>(n - 1);
        const int state = m_nChannelState[k].load();
        if (state == CH_RUNNING || state <= CH_NO_PORT)
            return;
        if (m_nAutoTest == 0 && readControls)
            readControls();
        m_nChannelState[k] = CH_RUNNING;
        SpawnThread(&m_threads[k], [this, n] { RunChannel(n); });
    });
}

void CMultiPageLogic::OnBnClickedStartAll()
{
    Ui([&] {
        const int mode = m_config.m_nOpMode;
        if (mode == OP_MANUAL) {
            if (m_nAutoTest == 1) {
                if (!m_bAutoRunning.exchange(true)) {
                    m_bAutoStop = false;
                    SpawnThread(&m_autoTestThread, [this] { AutoTestThread(); });
                }
                return;
            }
            for (int n = 1; n <= kChannels; ++n)
                OnBnClickedStart(n);
            return;
        }
        if (mode < OP_ROBOT_GEN1 || mode > OP_ROBOT_GEN2 || m_bAutoRunning.exchange(true))
            return;
        m_bAutoStop = false;
        SpawnThread(&m_automationThread, [this, mode] {
            Ui([&] {
                SetChannelUiState(UI_AUTO_STARTED, -1);
                display.log.clear();
            });
            if (automationLoop)
                automationLoop(mode);
            Ui([&] { SetChannelUiState(UI_AUTO_ENDED, -1); });
            m_bAutoStop = false;
            m_bAutoRunning = false;
        });
    });
}

void CMultiPageLogic::OnBnClickedStopAll()
{
    if (m_config.m_nOpMode != OP_MANUAL) {
        m_bAutoStop = true;
        m_endCv.notify_all();
        return;
    }
    // The repeated test stops after its round; a MediaTek download stops at once; the other families'
    // engines are not told.
    m_bAutoStop = true;
    m_endCv.notify_all();
    for (auto& mtk : m_mtk)
        mtk->Request_Stop();
}

void CMultiPageLogic::RunChannel(int n)
{
    const auto k = static_cast<std::size_t>(n - 1);
    Ui([&] {
        m_nChannelState[k] = CH_RUNNING;
        SetChannelUiState(UI_CH_STARTED, n);
        const int port = ReadChannelPort(n);
        m_mtk[k]->comPort = port;
        m_qualcomm[k]->comPort = port;
        m_rda[k].comPort = port;
        m_nbiot[k].comPort = port;
        ResetChannel(n);
        StartChannelTimer(n);
    });

    int result = 1;
    std::string message;
    switch (m_nPlatform) {
    case FW_PLATFORM_MTK:
        result = m_mtk[k]->Download_FW();
        message = m_mtk[k]->statusText;
        break;
    case FW_PLATFORM_QUALCOMM:
        result = m_qualcomm[k]->Download_FW();
        message = m_qualcomm[k]->statusText;
        break;
    case FW_PLATFORM_RDA:
        result = m_rda[k].Download_FW();
        message = m_rda[k].statusText;
        break;
    case FW_PLATFORM_INTEL: {
        result = m_intel[k].Download_FW();
        message = m_intel[k].statusText;
        // Only this program's own download tools are ended, and only when no channel still needs one.
        bool busy = false;
        for (const CDownload_Intel& intel : m_intel)
            busy = busy || intel.busy;
        if (!busy && killProcess)
            killProcess(kIntelToolName);
        break;
    }
    case FW_PLATFORM_NBIOT:
        result = m_nbiot[k].Download_FW();
        message = m_nbiot[k].statusText;
        break;
    default:
        Ui([&] { Box("ERROR, 103"); });
        result = 1;
        break;
    }
    const bool pass = result == 0;

    int passes = 0, fails = 0, fpy = 0;
    bool connSql = false;
    int mode = OP_MANUAL;
    std::string imei, mo, oc;
    Ui([&] {
        display.channels[k].timerOn = false;
        if (pass)
            ++m_nPassCount[k];
        else
            ++m_nFailCount[k];
        m_nFpy[k] = FirstPassYield(m_nPassCount[k], m_nFailCount[k]);
        passes = m_nPassCount[k];
        fails = m_nFailCount[k];
        fpy = m_nFpy[k];
        display.labels[kChannelIds[k].pass] = Format_Text("%d", passes);
        display.labels[kChannelIds[k].fail] = Format_Text("%d", fails);
        display.labels[kChannelIds[k].fpy] = Format_Text("%d%%", fpy);
        connSql = m_config.m_nConnSqlServer == 1;
        mode = m_config.m_nOpMode;
        imei = m_strChannelImei[k];
        mo = m_order.Item(MO_ITEM_MO);
        oc = m_order.Item(MO_ITEM_OC);
    });

    if (connSql && mode >= OP_ROBOT_GEN1)
        UploadHistory(pass, imei);

    if (connSql) {
        ReportInput report;
        report.channel = n;
        report.when = LocalTime(now());
        report.pass = pass;
        report.mo = mo;
        report.oc = oc;
        report.note = message;
        report.passCount = passes;
        report.failCount = fails;
        report.fpy = fpy;
        if (!WriteResultReport(m_strToolDir, report))
            Ui([&] { Box(kTextLogOpenFailed); });
    }
    ChannelEnded(n, pass);
}

void CMultiPageLogic::ChannelEnded(int n, bool pass)
{
    const auto k = static_cast<std::size_t>(n - 1);
    // The last step of the channel's thread: once the state leaves CH_RUNNING the thread touches nothing
    // of the page any more, so a new Start may join it at once.
    Ui([&] {
        SetChannelUiState(UI_CH_ENDED, n);
        OnResultColor(n, pass ? 2 : 1);
        if (m_fileLog[k]) {
            std::fclose(m_fileLog[k]);
            m_fileLog[k] = nullptr;
            m_nLogState[k] = 0;
        }
        {
            std::lock_guard lock(m_endMutex);
            m_nChannelState[k] = pass ? CH_PASS : CH_FAIL;
        }
        m_endCv.notify_all();
    });
}

bool CMultiPageLogic::UploadHistory(bool pass, const std::string& imei)
{
    const char* result = pass ? "Download FW Success" : "Download FW Fail";
    const bool ok = database &&
                    database->UploadHistory(imei, pass, kHistoryStation, result, m_strHostName, m_config.m_strMoName);
    Ui([&] {
        if (m_config.m_nShowAutoLog == 1)
            OnAppendLog(ok ? imei + "上传HISTORY_STD记录完成" : "FAIL, " + imei + "上传HISTORY_STD记录失败", true);
    });
    return ok;
}

}  // namespace corv::kestrow
