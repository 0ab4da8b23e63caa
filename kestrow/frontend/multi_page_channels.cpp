// The ten channels: their ports, their states on the page, Start, Start All and Stop All, and the run
// of one channel on its thread up to its result.
#include "kestrow/frontend/multi_page_channels.h"

#include <algorithm>
#include <cstring>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "kestrow/engines/mediatek/download_mtk.h"
#include "kestrow/frontend/factory_rules.h"
#include "kestrow/frontend/multi_page_orders.h"
#include "kestrow/frontend/multi_page_shared.h"

namespace corv::kestrow {

using namespace multi_page;

// The MTK and Qualcomm engines come from the factory, one of each per channel; the RDA, Intel and
// NB-IoT engines are members of this class. Every channel thus has an engine of each family, and
// m_nPlatform picks the one that runs.
MultiChannels::MultiChannels(MultiPageContext& page, IEngineFactory& factory, MultiSettings& settings,
                             MultiReports& reports, const MultiOrders& orders)
    : m_page(page), m_settings(settings), m_reports(reports), m_orders(orders)
{
    for (std::size_t k = 0; k < static_cast<std::size_t>(kChannels); ++k) {
        m_mtk[k] = factory.CreateMtk();
        m_qualcomm[k] = factory.CreateQualcomm();
    }
}

// Engines number their channel from 1 while the arrays count from 0. The number has to be 1-based
// because the On... handlers below take it that way, and OnStatusText, OnResultColor and
// OnChannelStart read 0 as all channels.
void MultiChannels::AttachEngines(IEngineSink* sink)
{
    for (int i = 0; i < kChannels; ++i) {
        const auto k = static_cast<std::size_t>(i);
        for (CEngineCommon* engine : std::initializer_list<CEngineCommon*>{
                 m_mtk[k].get(), m_qualcomm[k].get(), &m_rda[k], &m_intel[k], &m_nbiot[k]}) {
            engine->ownerWnd = sink;
            engine->channel = i + 1;
        }
    }
}

// The accepted flash IDs are copied into each MTK engine, so a list that changes later reaches the
// engines only through another call.
void MultiChannels::LoadSettings()
{
    m_settings.Load();
    for (auto& mtk : m_mtk)
        mtk->acceptedFlashIds = m_settings.m_flashIds;
}

// This only raises the stop requests and does not wait; JoinThreads does the waiting. Each
// family's engine is asked, so the loaded family does not matter here.
void MultiChannels::RequestStopAll()
{
    for (std::size_t k = 0; k < static_cast<std::size_t>(kChannels); ++k) {
        m_mtk[k]->Request_Stop();
        m_qualcomm[k]->Request_Stop();
        m_rda[k].stopRequest.store(1);
        m_intel[k].stopRequest.store(1);
        m_nbiot[k].stopRequest.store(1);
    }
}

void MultiChannels::StopMtk()
{
    for (auto& mtk : m_mtk)
        mtk->Request_Stop();
}

void MultiChannels::ClosePorts()
{
    for (auto& qc : m_qualcomm)
        qc->Close_Port();
}

bool MultiChannels::AnyRunning() const
{
    for (int n = 1; n <= kChannels; ++n)
        if (m_page.ChannelState(n) == CH_RUNNING)
            return true;
    return false;
}

// Threads that were never started or are already joined are passed over, since joining them would
// throw. Without a RequestStopAll before it, this waits until the running downloads end by
// themselves.
void MultiChannels::JoinThreads()
{
    for (auto& t : m_threads)
        if (t.joinable())
            t.join();
}

// True when the channels use numbered ports picked from a list. Intel, and MTK with COMM_METHOD 1,
// work over USB instead. The first MTK engine's COMM_METHOD stands for all channels.
bool MultiChannels::PortRuleEnabled() const
{
    return !((m_nPlatform == FW_PLATFORM_MTK && m_mtk[0]->COMM_METHOD == 1) || m_nPlatform == FW_PLATFORM_INTEL);
}

// Rebuilds the channel's port list for the current family and pulls the saved selection back into
// it. The selection is a position in the list, not a port number: with "No Use", "3", "7" the
// index 2 means port 7, and if port 7 is gone the list has two entries and the index falls back to
// 0, "No Use".
void MultiChannels::FillComCombo(int n)
{
    if (!ValidChannel(n))
        return;
    MultiChannelDisplay& ch = m_page.display.channels[static_cast<std::size_t>(n - 1)];
    // A reference, so a corrected index also replaces the one held in the settings, which
    // ReadChannelPort reads.
    int& index = m_settings.m_nComIdx[static_cast<std::size_t>(n - 1)];
    const int combo = kChannelIds[n - 1].combo;
    ch.portItems.clear();
    if (m_nPlatform == FW_PLATFORM_MTK && m_mtk[0]->COMM_METHOD == 1) {
        ch.portItems.push_back("USB");
        m_page.Enable(combo, false);
        index = 0;
    } else if (m_nPlatform == FW_PLATFORM_INTEL) {
        ch.portItems = {"No Use", "USB"};
        m_page.Enable(combo, m_page.m_bLoaded);
        if (index < 0 || index > 1)
            index = 0;
    } else {
        ch.portItems.push_back("No Use");
        std::vector<PortChoice> ports;
        // When the ports cannot be listed, only "No Use" remains and the check below resets the
        // index to 0.
        if (m_page.portLister && m_page.portLister(&ports, 64))
            for (const PortChoice& port : ports)
                ch.portItems.push_back(std::to_string(port.number));
        if (index < 0 || index >= static_cast<int>(ch.portItems.size()))
            index = 0;
        m_page.Enable(combo, m_page.m_bLoaded);
    }
    ch.portSel = index;
}

void MultiChannels::RefillComCombos(int n)
{
    if (n == 0) {
        for (int k = 1; k <= kChannels; ++k)
            FillComCombo(k);
    } else {
        FillComCombo(n);
    }
}

// Turns the selected list entry into a port: -1 for none, 0 for USB, else the number, so "7" gives
// 7 and the caption "Start 7". An index outside the list reads as no port. It also sets the Start
// button, which needs both a port and loaded firmware. The caller must pass a valid channel, as n
// is not checked here.
int MultiChannels::ReadChannelPort(int n)
{
    const auto k = static_cast<std::size_t>(n - 1);
    const MultiChannelDisplay& ch = m_page.display.channels[k];
    const int index = m_settings.m_nComIdx[k];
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
    m_page.display.channels[k].startCaption = caption;
    m_page.Enable(kChannelIds[n - 1].start, port >= 0 && m_page.m_bLoaded);
    return port;
}

// Brings the engines of one channel, or of all for 0, in line with the page's settings. With
// firmware loaded it also sets the state anew from the port alone, so the pass or fail of an
// earlier run is replaced by CH_READY or CH_NO_PORT.
void MultiChannels::ApplyChannelSettings(int n)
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
    if (m_page.m_bLoaded)
        m_page.m_nChannelState[k] = port < 0 ? CH_NO_PORT : CH_READY;
    // The MTK code runs against the index: index 0 gives 8 and index 7 gives 1. The Qualcomm and
    // RDA engines take the rate itself from BaudFromIndex.
    if (m_settings.m_nBaudIdx >= 0 && m_settings.m_nBaudIdx <= 7) {
        const BaudChoice baud = BaudFromIndex(m_settings.m_nBaudIdx);
        m_mtk[k]->baudCode = 8 - m_settings.m_nBaudIdx;
        m_qualcomm[k]->baudRate = static_cast<int>(baud.rate);
        m_rda[k].baudRate = baud.rate;
    } else {
        m_page.Box("Error, Set_Baud_Rate_Cla_Numb, BR_index wrong!");
    }
    m_qualcomm[k]->ctrlDlType = m_settings.m_nDloadIdx;
    m_qualcomm[k]->ctrlDloadPort = 0;
    m_mtk[k]->Set_Debug_Log_Enable(false);
    m_qualcomm[k]->Load_Com_Params();
}

void MultiChannels::ResetChannel(int n)
{
    if (n == 0) {
        for (int k = 1; k <= kChannels; ++k)
            ResetChannel(k);
        return;
    }
    if (!ValidChannel(n))
        return;
    OnStatusText(n, "");
    MultiChannelDisplay& ch = m_page.display.channels[static_cast<std::size_t>(n - 1)];
    ch.elapsed.clear();
    ch.progressPos = 0;
    // This array is indexed by the channel number itself, not by n - 1. It must be cleared
    // together with progressPos, or a new run's first percentage would be dropped when it equals
    // the last one of the run before.
    m_nLastPercent[static_cast<std::size_t>(n)] = 0;
    OnResultColor(n, 0);
}

// The range may exceed 100 when a download has several stages that each count to 100;
// OnProgressPercent adds them up. Positions beyond the new maximum are cut down to it.
void MultiChannels::SetProgressRange(int max)
{
    m_nLastPercent.fill(0);
    for (MultiChannelDisplay& ch : m_page.display.channels) {
        ch.progressMax = max;
        ch.progressPos = std::min(ch.progressPos, max);
    }
}

void MultiChannels::SetGlobalControls(bool baud, bool dload, bool load, bool startAll, bool stopAll,
                                        bool moduleType, bool settings)
{
    m_page.Enable(IDC_MULTI_COMBO_BAUD, baud);
    m_page.Enable(IDC_MULTI_COMBO_DLOAD, dload);
    m_page.Enable(IDC_MULTI_BTN_LOAD_FW, load);
    m_page.Enable(IDC_MULTI_BTN_START_ALL, startAll);
    m_page.Enable(IDC_MULTI_BTN_STOP_ALL, stopAll);
    m_page.Enable(IDC_MULTI_COMBO_MODULE_TYPE, moduleType);
    m_page.Enable(IDC_MULTI_BTN_SETTINGS, settings);
}

// Switches the page's controls for one step of the work. The two single-channel states act only in
// manual mode and need a valid n; the other states ignore n, and an unknown state changes nothing.
void MultiChannels::SetChannelUiState(int state, int n)
{
    const bool manual = m_page.m_config.m_nOpMode == OP_MANUAL;
    const bool qualcomm = m_nPlatform == FW_PLATFORM_QUALCOMM;
    const bool intel = m_nPlatform == FW_PLATFORM_INTEL;
    const bool comRule = PortRuleEnabled();
    auto channelControls = [&](int k, bool combo, bool start) {
        m_page.Enable(kChannelIds[k - 1].combo, combo);
        m_page.Enable(kChannelIds[k - 1].start, start);
    };
    switch (state) {
    case UI_ALL_OFF:
        SetGlobalControls(false, false, false, false, false, false, false);
        for (int k = 1; k <= kChannels; ++k)
            channelControls(k, false, false);
        m_page.Enable(IDC_MULTI_COMBO_POWER, false);
        m_page.Enable(IDC_MULTI_BTN_WRITE_FLASH, false);
        break;
    case UI_LOADED:
        SetGlobalControls(!intel, qualcomm, true, true, false, true, true);
        m_page.Enable(IDC_MULTI_LABEL_DLOAD, qualcomm);
        // Start is enabled here even for a channel without a port; Start itself turns such a
        // channel away by its state.
        for (int k = 1; k <= kChannels; ++k)
            channelControls(k, comRule, true);
        m_page.Enable(IDC_MULTI_COMBO_POWER, comRule);
        m_page.Enable(IDC_MULTI_BTN_WRITE_FLASH, true);
        break;
    case UI_LOAD_FAILED:
        SetGlobalControls(false, false, true, false, false, true, true);
        for (int k = 1; k <= kChannels; ++k)
            channelControls(k, false, false);
        m_page.Enable(IDC_MULTI_COMBO_POWER, false);
        m_page.Enable(IDC_MULTI_BTN_WRITE_FLASH, true);
        break;
    case UI_CH_STARTED:
        if (!manual || !ValidChannel(n))
            break;
        SetGlobalControls(false, false, false, false, true, false, false);
        m_page.Enable(IDC_MULTI_BTN_WRITE_FLASH, false);
        channelControls(n, false, false);
        break;
    case UI_CH_ENDED: {
        if (!manual || !ValidChannel(n))
            break;
        // The ended channel gets its own controls back at once, while the shared ones wait until
        // no other channel is at work.
        channelControls(n, comRule, true);
        bool busy = false;
        // An engine's busy flag and a channel's state are both asked, and either one keeps the
        // shared controls locked, since baud rate, firmware and settings apply to all channels.
        for (std::size_t k = 0; k < kChannels; ++k)
            busy = busy || m_mtk[k]->busy || m_qualcomm[k]->busy || m_rda[k].busy || m_intel[k].busy;
        // The channel that is ending still counts as running here; the others decide.
        for (int k = 1; k <= kChannels; ++k)
            busy = busy || (k != n && m_page.m_nChannelState[static_cast<std::size_t>(k - 1)].load() == CH_RUNNING);
        if (!busy) {
            SetGlobalControls(!intel, qualcomm, true, true, false, true, true);
            m_page.Enable(IDC_MULTI_LABEL_DLOAD, qualcomm);
            m_page.Enable(IDC_MULTI_BTN_WRITE_FLASH, true);
        }
        break;
    }
    case UI_AUTO_STARTED:
    case UI_AUTO_ENDED: {
        const bool ended = state == UI_AUTO_ENDED;
        m_page.Enable(IDC_MULTI_BTN_START_ALL, ended);
        m_page.Enable(IDC_MULTI_BTN_STOP_ALL, !ended);
        m_page.Show(IDC_MULTI_BTN_STOP_ALL, !ended);
        // Channels below CH_READY keep their controls as they are, so the end of an automatic run
        // does not enable a channel that cannot start.
        for (int k = 1; k <= kChannels; ++k)
            if (m_page.m_nChannelState[static_cast<std::size_t>(k - 1)].load() >= CH_READY)
                channelControls(k, ended, ended);
        break;
    }
    default: break;
    }
}

void MultiChannels::StartChannelTimer(int n)
{
    if (!ValidChannel(n))
        return;
    m_tStart[static_cast<std::size_t>(n - 1)] = m_page.now();
    m_page.display.channels[static_cast<std::size_t>(n - 1)].timerOn = true;
}

void MultiChannels::OnTimer(int n)
{
    if (!ValidChannel(n))
        return;
    const auto k = static_cast<std::size_t>(n - 1);
    // Once timerOn is cleared the text stays as it is, so the page goes on showing how long the
    // run took. A start at 100 and a tick at 137 show "37 s".
    if (m_page.display.channels[k].timerOn)
        m_page.display.channels[k].elapsed = Format_Text("%d s", static_cast<int>(m_page.now() - m_tStart[k]));
}

// Starts the channel's thread unless the channel is running or cannot start. The state is tested
// and set to CH_RUNNING within one Ui call and before the thread is spawned, so a second Start
// finds the channel running even if its thread has not begun.
void MultiChannels::Start(int n)
{
    if (!ValidChannel(n))
        return;
    m_page.Ui([&] {
        const auto k = static_cast<std::size_t>(n - 1);
        const int state = m_page.m_nChannelState[k].load();
        if (state == CH_RUNNING || state <= CH_NO_PORT)
            return;
        if (m_settings.m_nAutoTest == 0 && m_page.readControls)
            m_page.readControls();
        m_page.m_nChannelState[k] = CH_RUNNING;
        m_page.SpawnThread(&m_threads[k], [this, n] {
            // A run that throws still ends its channel, as failed: else the channel stayed running for good,
            // and Start All, the repeated test and the settings with it.
            try {
                RunChannel(n);
            } catch (...) {
                // This path skips the counting and reporting in RunChannel, so a run that throws
                // before CountResult appears in no count.
                ChannelEnded(n, false);
                throw;
            }
        });
    });
}

// The body of a channel's thread: prepare the page, download, count, report, end. Page data is
// touched inside Ui calls, while the download and the database work run outside them, so they do
// not hold up the page for their whole length.
void MultiChannels::RunChannel(int n)
{
    const auto k = static_cast<std::size_t>(n - 1);
    m_page.Ui([&] {
        m_page.m_nChannelState[k] = CH_RUNNING;
        SetChannelUiState(UI_CH_STARTED, n);
        // The port is read again because the selection may have changed since
        // ApplyChannelSettings. The Intel engine is given no port number.
        const int port = ReadChannelPort(n);
        m_mtk[k]->comPort = port;
        m_qualcomm[k]->comPort = port;
        m_rda[k].comPort = port;
        m_nbiot[k].comPort = port;
        ResetChannel(n);
        StartChannelTimer(n);
    });

    // Engines return 0 for success, so the starting value counts as a failure until a download
    // says otherwise.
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
        if (!busy && m_page.killProcess)
            m_page.killProcess(kIntelToolName);
        break;
    }
    case FW_PLATFORM_NBIOT:
        result = m_nbiot[k].Download_FW();
        message = m_nbiot[k].statusText;
        break;
    default:
        m_page.Ui([&] { m_page.Box("Error, 103"); });
        result = 1;
        break;
    }
    const bool pass = result == 0;

    // The values for the database are copied in one Ui call, so the upload and the report work on
    // a snapshot and a later change of order or mode cannot mix into this result.
    ChannelCounts counts;
    bool connSql = false;
    int mode = OP_MANUAL;
    std::string imei, mo, oc;
    m_page.Ui([&] {
        m_page.display.channels[k].timerOn = false;
        counts = m_reports.CountResult(n, pass);
        connSql = m_page.m_config.m_nConnSqlServer == 1;
        mode = m_page.m_config.m_nOpMode;
        imei = m_strChannelImei[k];
        mo = m_orders.m_order.Item(MO_ITEM_MO);
        oc = m_orders.m_order.Item(MO_ITEM_OC);
    });

    if (connSql && mode >= OP_ROBOT_GEN1)
        m_reports.UploadHistory(pass, imei);

    // The report is written before ChannelEnded, so the channel still counts as running meanwhile
    // and cannot be started again until its record has been dealt with.
    if (connSql) {
        ReportInput report;
        report.channel = n;
        report.when = LocalTime(m_page.now());
        report.pass = pass;
        report.mo = mo;
        report.oc = oc;
        report.note = message;
        report.passCount = counts.passes;
        report.failCount = counts.fails;
        report.fpy = counts.fpy;
        m_reports.WriteResultReport(report);
    }
    ChannelEnded(n, pass);
}

void MultiChannels::ChannelEnded(int n, bool pass)
{
    const auto k = static_cast<std::size_t>(n - 1);
    // The last step of the channel's thread: once the state leaves CH_RUNNING the thread touches nothing
    // of the page any more, so a new Start may join it at once.
    m_page.Ui([&] {
        SetChannelUiState(UI_CH_ENDED, n);
        OnResultColor(n, pass ? 2 : 1);
        // The log is closed before the state changes, so a new run cannot begin while this run's
        // log is still open.
        m_reports.CloseChannelLog(n);
        {
            // The state changes under the mutex and the notice follows, so a thread that tests the
            // states under the same mutex before it waits cannot miss the end of a channel.
            std::lock_guard lock(m_page.m_endMutex);
            m_page.m_nChannelState[k] = pass ? CH_PASS : CH_FAIL;
        }
        m_page.NotifyEnd();
    });
}

void MultiChannels::OnStatusText(int n, const std::string& text)
{
    if (n == 0) {
        for (int k = 1; k <= kChannels; ++k)
            OnStatusText(k, text);
        return;
    }
    if (!ValidChannel(n))
        return;
    m_page.display.channels[static_cast<std::size_t>(n - 1)].status = text;
    m_strLastStatus[static_cast<std::size_t>(n - 1)] = text;
}

// Adds a stage's percentage to a position that runs across all stages. With a maximum of 300 and
// the position at 100, a report of 30 moves it by 30 - 0 to 130, and a following 45 by 45 - 30 to
// 145. At 100 percent it reaches 200, and the next stage counts on from there.
void MultiChannels::OnProgressPercent(int n, int percent)
{
    if (!ValidChannel(n))
        return;
    int& last = m_nLastPercent[static_cast<std::size_t>(n)];
    // A repeated value must be dropped: at position 200 a second report of 100 would be taken as
    // 100 new steps and fill a whole further stage.
    if (percent == last)
        return;
    last = percent;
    MultiChannelDisplay& ch = m_page.display.channels[static_cast<std::size_t>(n - 1)];
    // A percentage below the one already shown gives a negative step and leaves the bar where it
    // is, so it never runs backwards here.
    const int steps = percent - ch.progressPos % 100;
    if (steps > 0)
        ch.progressPos = std::min(ch.progressPos + steps, ch.progressMax);
}

// Sets the position directly, without the limit of progressMax; later percentages count on from
// it.
void MultiChannels::OnProgressPos(int n, int position)
{
    if (ValidChannel(n))
        m_page.display.channels[static_cast<std::size_t>(n - 1)].progressPos = position;
}

// Colour 0 clears the box, 1 marks a failure and 2 a pass; other values leave it unchanged. Any n
// of 0 or less means all channels.
void MultiChannels::OnResultColor(int n, int color)
{
    if (n <= 0) {
        for (int k = 1; k <= kChannels; ++k)
            OnResultColor(k, color);
        return;
    }
    if (!ValidChannel(n))
        return;
    std::uint32_t& target = m_page.display.channels[static_cast<std::size_t>(n - 1)].color;
    switch (color) {
    case 0: target = kColorNone; break;
    case 1: target = kColorFail; break;
    case 2: target = kColorPass; break;
    default: break;
    }
}

// Modes other than 1 and 2 leave the status text as it is.
void MultiChannels::OnDlMode(int n, int mode)
{
    if (m_nPlatform != FW_PLATFORM_QUALCOMM)
        return;
    if (mode == 1)
        OnStatusText(n, "DL-EMERG");
    else if (mode == 2)
        OnStatusText(n, "DL-NORMAL");
}

void MultiChannels::OnChannelStart(int n, const std::string& text)
{
    if (n == 0) {
        for (MultiChannelDisplay& ch : m_page.display.channels)
            ch.startCaption = "Start " + text;
    } else if (ValidChannel(n)) {
        m_page.display.channels[static_cast<std::size_t>(n - 1)].startCaption = "Start " + text;
    }
    if (m_page.readControls)
        m_page.readControls();
}

// Adds the flash IDs that the MTK engines recorded to the parameter file. An ID stays with its
// engine until it has been dealt with, so after a failed write or a full list the next call offers
// it again.
void MultiChannels::WriteFlashIds()
{
    std::vector<std::string> recorded;
    std::vector<std::size_t> channels;
    for (std::size_t k = 0; k < kChannels; ++k) {
        // A running channel's engine may still be writing its ID.
        if (m_page.m_nChannelState[k].load() == CH_RUNNING || m_mtk[k]->newFlashId.empty())
            continue;
        recorded.push_back(m_mtk[k]->newFlashId);
        channels.push_back(k);
    }
    const FlashIdWrite result = WriteNewFlashIds(m_page.m_strParamsIni, recorded);
    if (result.writeFailed) {
        m_page.Box("ERROR, Write Flash ID to " + m_page.m_strParamsIni + " failed!");
        return;
    }
    // IDs are compared by text, so when two channels recorded the same ID both are cleared
    // together, or both kept if it did not fit.
    for (std::size_t k : channels)
        if (std::find(result.notWritten.begin(), result.notWritten.end(), m_mtk[k]->newFlashId) == result.notWritten.end())
            m_mtk[k]->newFlashId.clear();
    if (!result.notWritten.empty()) {
        std::string ids;
        for (const std::string& id : result.notWritten)
            ids += (ids.empty() ? "" : ", ") + id;
        m_page.Box(Format_Text("ERROR, Flash ID list is full (%d), not added: %s", kMaxFlashIds, ids.c_str()));
    }
}

}  // namespace corv::kestrow
