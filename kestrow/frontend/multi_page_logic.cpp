#include "kestrow/frontend/multi_page_logic.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "kestrow/engines/mediatek/download_mtk.h"
#include "kestrow/frontend/ftp_fetch.h"
#include "kestrow/frontend/robot_protocol.h"
#include "platform/profile.h"
#include "platform/secrets.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

const char* const kMulti = "Multi";
const char* const kMain = "Main";
const char* const kTextCheckFw = "Please check download firmware.";
const char* const kTextChooseFw = "Please choose download firmware.";
const char* const kTextNoFwInDb = "Can't find firmware in DB.";
const char* const kTextNoPlatform = "Error, Tool can not detect platform name!";
const char* const kTextLogOpenFailed = "ERROR, 打开LOG文件失败!";

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::tm LocalTime(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

bool ValidChannel(int n)
{
    return n >= 1 && n <= kChannels;
}

}  // namespace

std::string PcHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "No Name";
    return name;
}

bool MultiDisplay::IsEnabled(int id) const
{
    auto it = enabled.find(id);
    return it != enabled.end() && it->second;
}

bool MultiDisplay::IsShown(int id) const
{
    auto it = shown.find(id);
    return it == shown.end() || it->second;
}

std::string MultiDisplay::Label(int id) const
{
    auto it = labels.find(id);
    return it == labels.end() ? std::string() : it->second;
}

CMultiPageLogic::CMultiPageLogic(IEngineFactory& factory)
    : killProcess([](const std::string& name) { Kill_Process_By_Name(name); }),
      powerSupply([this](bool on) { return SwitchPowerSupply(on); })
{
    automationLoop = [this](int mode) {
        if (mode == OP_SEMI_FIXTURE)
            Do_Detect_PLC_Semi_Fixture();
        else if (mode == OP_ROBOT_GEN1)
            RobotLoop(1);
        else if (mode == OP_ROBOT_GEN2)
            RobotLoop(2);
    };
    // The fetch of the factory line: the FTP logins from the secrets file, the product catalogue beside
    // the tool ("Orbex.ini").
    fetcher = [this](const FetchInputs& inputs, std::string* path, const std::function<void(const std::string&)>& status,
                     const std::atomic<bool>& cancel) {
        FtpFetchSettings settings;
        settings.workDir = inputs.workDir;
        settings.dbServer = inputs.dbServer;
        ReadFtpLogins(&settings);
        auto catalog = MakeIniProductCatalog(inputs.workDir + "/Orbex.ini");
        auto log = [this](const std::string& text) { Ui([&] { OnAppendLog(text, true); }); };
        return FtpFetchFirmware(inputs, settings, *catalog, path, status, log, cancel);
    };
    for (int i = 0; i < kChannels; ++i) {
        m_mtk[static_cast<std::size_t>(i)] = factory.CreateMtk();
        m_qualcomm[static_cast<std::size_t>(i)] = factory.CreateQualcomm();
    }
    for (auto& state : m_nChannelState)
        state.store(CH_NO_FW);
    // Hidden until a Part of the line asks for them: the Module Type and power-supply controls.
    for (int id : {IDC_MULTI_COMBO_MODULE_TYPE, IDC_MULTI_LABEL_MODULE_TYPE, IDC_MULTI_COMBO_POWER,
                   IDC_MULTI_LABEL_POWER})
        Show(id, false);
    // Before the first load: the settings and Load FW Files; the channels wait for firmware.
    for (int id : {IDC_MULTI_COMBO_BAUD, IDC_MULTI_COMBO_DLOAD, IDC_MULTI_BTN_LOAD_FW, IDC_MULTI_BTN_SETTINGS,
                   IDC_MULTI_BTN_WRITE_FLASH, IDC_MULTI_COMBO_MODULE_TYPE})
        Enable(id, true);
}

CMultiPageLogic::~CMultiPageLogic()
{
    m_bAutoStop = true;
    // Every family's running channel is asked to stop; the others reset the request when they next start.
    for (std::size_t k = 0; k < static_cast<std::size_t>(kChannels); ++k) {
        m_mtk[k]->Request_Stop();
        m_qualcomm[k]->Request_Stop();
        m_rda[k].stopRequest.store(1);
        m_intel[k].stopRequest.store(1);
        m_nbiot[k].stopRequest.store(1);
    }
    JoinThreads();
    CloseChannelLogs();
}

void CMultiPageLogic::Ui(const std::function<void()>& fn)
{
    auto body = [&] {
        fn();
        if (displayChanged)
            displayChanged();
    };
    if (onUi) {
        onUi(body);
    } else {
        std::lock_guard lock(m_uiMutex);
        body();
    }
}

void CMultiPageLogic::Box(const std::string& text)
{
    if (messageBox)
        messageBox(text);
}

void CMultiPageLogic::SpawnThread(std::thread* slot, std::function<void()> body)
{
    if (slot->joinable())
        slot->join();
    *slot = std::thread([body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Kestrow: ten-channel page thread: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Kestrow: ten-channel page thread ended by an unknown error\n");
        }
    });
}

void CMultiPageLogic::JoinThreads()
{
    for (auto& t : m_threads)
        if (t.joinable())
            t.join();
    if (m_autoTestThread.joinable())
        m_autoTestThread.join();
    if (m_automationThread.joinable())
        m_automationThread.join();
}

bool CMultiPageLogic::AnyChannelRunning() const
{
    for (int n = 1; n <= kChannels; ++n)
        if (m_nChannelState[static_cast<std::size_t>(n - 1)].load() == CH_RUNNING)
            return true;
    return false;
}

void CMultiPageLogic::AttachEngines(IEngineSink* sink)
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

void CMultiPageLogic::OnInitDialog()
{
    AttachEngines(this);
    m_strHostName = PcHostName();
    display.powerItems.clear();
    display.powerItems.push_back("No Use");
    std::vector<PortChoice> ports;
    if (portLister && portLister(&ports, 64))
        for (const PortChoice& port : ports)
            display.powerItems.push_back(std::to_string(port.number));
    if (m_nPowerIdx < 0 || m_nPowerIdx >= static_cast<int>(display.powerItems.size()))
        m_nPowerIdx = 0;
    display.powerSel = m_nPowerIdx;
    m_nPassCount.fill(0);
    m_nFailCount.fill(0);
    m_nFpy.fill(0);
    for (const ChannelControlIds& ids : kChannelIds)
        for (int id : {ids.pass, ids.fail, ids.fpy})
            display.labels[id].clear();
    for (int id : {IDC_MULTI_LABEL_MO, IDC_MULTI_LABEL_FW, IDC_MULTI_LABEL_OC})
        display.labels[id].clear();
    m_strExpectedFw.clear();
    m_config.m_strIniPath = m_strConfigIni;
    m_config.portLister = portLister;
    // The settings are read when the page opens, so that Load FW Files knows the line's mode at once.
    m_config.LoadSettings();
}

void CMultiPageLogic::LoadMultiIni()
{
    const std::string& ini = m_strConfigIni;
    m_nBaudIdx = ReadProfileInt(ini, kMulti, "BR_Multi", 6);
    m_strFirmwarePath = Read_Ini_String(ini, kMulti, "Scat_Cfg_File_Path", "");
    m_nDloadIdx = ReadProfileInt(ini, kMulti, "Ctrl_Dl_Type", 0);
    m_nModuleTypeIdx = ReadProfileInt(ini, kMulti, "ORBEXU_Name", 0);
    for (int n = 1; n <= kChannels; ++n)
        m_nComIdx[static_cast<std::size_t>(n - 1)] = ReadProfileInt(ini, kMulti, "Com_" + std::to_string(n) + "_Idx", 0);
    m_nAutoTest = ReadProfileInt(ini, kMain, "AUTO_TEST", 0);
    m_nAutoTestTime = ReadProfileInt(ini, kMain, "AUTO_TEST_TIME", 0);
    m_nAutoDlFlag = ReadProfileInt(ini, kMain, "Auto_DL_Flag", 0);
    m_nAutoSaveFlag = ReadProfileInt(ini, kMain, "Auto_SAVE_FLAG", 0);
    m_strTestFirmwareName = Read_Ini_String(ini, kMain, "Test_Firmware_Name", "");
    m_strExemptModel = Read_Ini_String(ini, "FAC", "EXEMPT_MODEL", "");
    m_strTestServer = Read_Ini_String(ini, "FAC", "TEST_SERVER", "");
    m_power.comPort = ReadProfileInt(ini, kMain, "Power_Supply_COM", 0);
    const std::vector<std::string> flashIds = ReadFlashIds(m_strParamsIni);
    for (auto& mtk : m_mtk)
        mtk->acceptedFlashIds = flashIds;
}

bool CMultiPageLogic::SaveMultiIni()
{
    const std::string& ini = m_strConfigIni;
    bool ok = WriteProfileString(ini, kMulti, "Version", kMultiVersion).ok();
    ok = Write_Ini_Int(ini, kMulti, "BR_Multi", m_nBaudIdx) && ok;
    ok = WriteProfileString(ini, kMulti, "Scat_Cfg_File_Path", m_strFirmwarePath).ok() && ok;
    ok = Write_Ini_Int(ini, kMulti, "Ctrl_Dl_Type", m_nDloadIdx) && ok;
    ok = Write_Ini_Int(ini, kMulti, "ORBEXU_Name", m_nModuleTypeIdx) && ok;
    for (int n = 1; n <= kChannels; ++n)
        ok = Write_Ini_Int(ini, kMulti, "Com_" + std::to_string(n) + "_Idx", m_nComIdx[static_cast<std::size_t>(n - 1)]) && ok;
    if (!ok)
        std::fprintf(stderr, "Kestrow: cannot write the settings to %s\n", ini.c_str());
    return ok;
}

void CMultiPageLogic::LoadServerParams()
{
    // The login password is a secret of the installation, kept in the tool's secrets file.
    m_strDbServer = Read_Ini_String(m_strConfigIni, "FAC", "PDB_1", "");
    const std::string name = Read_Ini_String(m_strConfigIni, "FAC", "PDB_2", "IMEI");
    const std::string user = Read_Ini_String(m_strConfigIni, "FAC", "PDB_3", "");
    const std::string password = SecretStore::ForProgram("kestrow").Get("FAC", "PDB_4").value_or("");
    if (database)
        database->LoadServerParams(m_strDbServer, name, user, password);
}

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

bool CMultiPageLogic::Scan_Barcode(int n, std::string* code)
{
    std::string address;
    int port = 0;
    m_config.ReadScanner(n, &address, &port);
    std::string raw, error;
    if (!codeReader || !codeReader->ScanCode(address, port, &raw, &error)) {
        Ui([&] { OnAppendLog(Format_Text("ERROR, Scan_Barcode_%d, %s", n, error.c_str()), true); });
        return false;
    }
    Ui([&] {
        OnAppendLog(Format_Text("[通道%d] Scan_Barcode, Len = %d, %s", n, static_cast<int>(raw.size()), raw.c_str()), true);
    });
    code->clear();
    for (char c : raw)
        if (c != '\r' && c != '\n')
            code->push_back(c);
    // A reply of nothing but a line end is no code either.
    return !code->empty();
}

void CMultiPageLogic::OnScanResult(int n)
{
    if (!ValidChannel(n))
        return;
    const auto k = static_cast<std::size_t>(n - 1);
    m_nChannelState[k] = CH_SCANNING;
    auto status = [&](const std::string& text) { Ui([&] { OnStatusText(n, text); }); };
    auto log = [&](const std::string& text) {
        Ui([&] {
            if (m_config.m_nShowAutoLog == 1)
                OnAppendLog(text, true);
        });
    };
    auto failEnd = [&](const std::string& text) {
        status(text);
        log(text);
        Ui([&] { OnResultColor(n, 1); });
    };
    std::string code;
    if (!Scan_Barcode(n, &code)) {
        Ui([&] {
            m_strChannelCode[k].clear();
            OnStatusText(n, "FAIL, 扫描条码失败!");
            m_nChannelState[k] = CH_FAIL;
            OnResultColor(n, 1);
        });
        return;
    }
    Ui([&] { m_strChannelCode[k] = code; });
    status(code);
    const ScannedCode scanned = ParseScannedCode(code);
    if (scanned.qr.empty())
        log(Format_Text("[通道%d] ERROR, 无二维码数据!", n));
    log(Format_Text("[通道%d] 二维码数据 = %s", n, scanned.qr.c_str()));
    if (scanned.angle.empty())
        log(Format_Text("[通道%d] ERROR, 无角度数据!", n));
    log(Format_Text("[通道%d] 角度 = %s", n, scanned.angle.c_str()));
    if (scanned.imei.empty())
        log(Format_Text("[通道%d] ERROR, 无IMEI数据!", n));
    log(Format_Text("[通道%d] IMEI数据 = %s", n, scanned.imei.c_str()));
    Ui([&] { m_strChannelImei[k] = scanned.imei; });

    if (!AngleWithinTolerance(scanned.angle, m_config.ReadScannerAngle(n))) {
        failEnd(Format_Text("[通道%d] FAIL, 夹具模块%s放置异常!", n, scanned.imei.c_str()));
        return;
    }
    bool connSql = false;
    std::string product, moName;
    Ui([&] {
        connSql = m_config.m_nConnSqlServer == 1;
        product = m_order.Item(MO_ITEM_MODEL_PRODUCT);
        moName = m_config.m_strMoName;
    });
    if (connSql) {
        status(Format_Text("连接SQL数据库查询 %s 数据", scanned.imei.c_str()));
        WorkOrder record;
        const int found = database ? database->FindImei(product, scanned.imei, &record) : -1;
        if (found == 9) {
            failEnd(Format_Text("[通道%d] FAIL, 工单中无IMEI(%s)数据!", n, scanned.imei.c_str()));
            return;
        }
        if (found != 8) {
            failEnd(Format_Text("[通道%d] FAIL, 读取SQL数据库IMEI %s 数据失败!", n, scanned.imei.c_str()));
            return;
        }
        const std::string text = Format_Text("[通道%d] IMEI:%s, SN:%s, MO:%s", n, record.Item(0).c_str(),
                                             record.Item(1).c_str(), record.Item(2).c_str());
        status(text);
        log(text);
        if (record.Item(2) != moName) {
            failEnd(Format_Text("[通道%d] FAIL, IMEI的工单数据(%s)不匹配!", n, record.Item(2).c_str()));
            return;
        }
    }
    if (n <= 4)
        OnBnClickedStart(n);
    if (m_nPlatform == FW_PLATFORM_MTK || m_nPlatform == FW_PLATFORM_INTEL)
        std::this_thread::sleep_for(m_fixtureCloseDelay);
    CloseFixture(n);
    m_bFixtureOpenOnFinish[static_cast<std::size_t>(n)] = 1;
}

void CMultiPageLogic::AutoLog(const std::string& text)
{
    Ui([&] {
        if (m_config.m_nShowAutoLog == 1)
            OnAppendLog(text, true);
    });
}

void CMultiPageLogic::PlainLog(const std::string& text)
{
    Ui([&] { OnAppendLog(text, true); });
}

void CMultiPageLogic::CloseFixture(int n)
{
    CPlcUnit plc(m_comPlc);
    AutoLog(Format_Text("%d号夹具, 合上, %s", n, plc.Send(n, 0x05).c_str()));
}

void CMultiPageLogic::OpenFixture(int n)
{
    CPlcUnit plc(m_comPlc);
    AutoLog(Format_Text("%d号夹具, 打开, %s", n, plc.Send(n, 0x07).c_str()));
}

void CMultiPageLogic::RequestFixtureLoad(int n)
{
    CPlcUnit(m_comPlc).Send(n, 0x11);
}

void CMultiPageLogic::ConfigPlc()
{
    CPlcUnit plc(m_comPlc);
    plc.replyLimit = m_plcReplyLimit;
    plc.log = [this](const std::string& text) { AutoLog(text); };
    if (!plc.Open())
        return;
    PlainLog("夹具集体复位");
    plc.Send(kPlcUnit, 0x03);
    int fixture = 0, response = 0;
    if (!plc.ReadReply(&fixture, &response))
        PlainLog("控制单元配置无应答");
    else if (fixture == kPlcUnit && response == 0x04)
        PlainLog("控制单元配置完成");
    plc.Send(kPlcUnit, 0x22);
    // Only the unit's own answer tells the debug mode; no answer tells nothing.
    if (plc.ReadReply(&fixture, &response) && fixture == kPlcUnit && response == 0x23)
        PlainLog("调试模式");
    plc.Close();
}

bool CMultiPageLogic::Do_Detect_PLC_Semi_Fixture()
{
    using Clock = std::chrono::steady_clock;
    CPlcUnit plc(m_comPlc);
    plc.replyLimit = m_plcReplyLimit;
    plc.log = [this](const std::string& text) { AutoLog(text); };
    auto end = [&](bool ok) {
        if (ok)
            PlainLog("自动测试停止");
        plc.Close();
        AutoLog("控制单元监控关闭");
        return ok;
    };
    if (!plc.Open()) {
        AutoLog("FAIL, 控制单元监控口打开失败!");
        return end(false);
    }
    AutoLog("控制单元监控打开");
    for (auto& flag : m_bFixtureOpenOnFinish)
        flag = 0;
    std::array<bool, 5> openSent{};
    std::array<Clock::time_point, 5> openTime{};
    std::array<std::size_t, 5> resendsDone{};
    plc.Clear();
    plc.Send(kPlcUnit, 0x20);
    int fixture = 0, response = 0;
    if (!plc.ReadReply(&fixture, &response)) {
        PlainLog("ERROR, 读码器扫描模式启动失败!");
        return end(false);
    }
    if (fixture != kPlcUnit || response != 0x21) {
        PlainLog("ERROR, 读码器扫描模式响应失败!");
        return end(false);
    }
    PlainLog("读码器扫描模式开始");
    for (int n = 1; n <= 4 && !m_bAutoStop; ++n) {
        if (m_nChannelState[static_cast<std::size_t>(n - 1)].load() > CH_NO_PORT) {
            RequestFixtureLoad(n);
            std::this_thread::sleep_for(m_plcLoadPause);
        }
    }
    while (!m_bAutoStop) {
        while (plc.TakeFrame(&fixture, &response)) {
            if (m_bAutoStop) {
                PlainLog("自动测试终止");
                break;
            }
            if (fixture >= 1 && fixture <= 4 &&
                m_nChannelState[static_cast<std::size_t>(fixture - 1)].load() >= CH_READY)
                HandlePlcReport(fixture, response);
        }
        for (int n = 1; n <= 4 && !m_bAutoStop; ++n) {
            const int state = m_nChannelState[static_cast<std::size_t>(n - 1)].load();
            if ((state != CH_PASS && state != CH_FAIL) || !m_bFixtureOpenOnFinish[static_cast<std::size_t>(n)])
                continue;
            const auto k = static_cast<std::size_t>(n);
            if (!openSent[k]) {
                OpenFixture(n);
                openSent[k] = true;
                openTime[k] = Clock::now();
                resendsDone[k] = 0;
                continue;
            }
            const auto since = Clock::now() - openTime[k];
            // Each resend once, when its moment has come; the fixture is given up after the last one.
            const bool resendDue = resendsDone[k] < m_fixtureResends.size() && since >= m_fixtureResends[resendsDone[k]];
            if (!resendDue && since >= m_fixtureGiveUp) {
                PlainLog(Format_Text("ERROR, 夹具%d号, 归位失败!", n));
                return end(false);
            }
            if (resendDue) {
                ++resendsDone[k];
                plc.Close();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!plc.Open()) {
                    AutoLog(Format_Text("FAIL, 通道%d, 控制单元监控口重新打开失败!", n));
                    return end(false);
                }
                OpenFixture(n);
            }
        }
        if (m_fixtureOpenedSeen.exchange(false)) {
            for (int n = 1; n <= 4; ++n)
                if (!m_bFixtureOpenOnFinish[static_cast<std::size_t>(n)])
                    openSent[static_cast<std::size_t>(n)] = false;
        }
        std::unique_lock lock(m_endMutex);
        m_endCv.wait_for(lock, m_plcLoopPause, [this] { return m_bAutoStop.load(); });
    }
    return end(true);
}

void CMultiPageLogic::RobotWrite(const std::string& text)
{
    if (m_comRobot.IsOpen())
        m_comRobot.WriteDirect(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

void CMultiPageLogic::SendRobotStop()
{
    RobotWrite("stop");
    std::this_thread::sleep_for(m_robotStopPause);
    RobotWrite("stop");
}

bool CMultiPageLogic::RobotLoop(int generation)
{
    using Clock = std::chrono::steady_clock;
    auto finish = [&](bool ok) {
        if (ok) {
            RobotWrite("stop");
            std::this_thread::sleep_for(m_robotStopPause);
            RobotWrite("stop");
        } else {
            SendRobotStop();
        }
        m_comRobot.Close();
        PlainLog("机器人COM口监控关闭, 测试结束!");
        return ok;
    };
    if (!m_comRobot.Open()) {
        PlainLog("FAIL, 机器人COM口打开失败!");
        return finish(false);
    }
    PlainLog("机器人COM口监控打开");
    COM_THR_BUFFER& buffer = m_comRobot.recvBuffer;
    {
        std::lock_guard lock(buffer.mutex);
        std::memset(buffer.data, 0, sizeof buffer.data);
        buffer.count = 0;
    }
    auto drop = [&](int n) {
        std::lock_guard lock(buffer.mutex);
        n = std::min(n, buffer.count);
        std::memmove(buffer.data, buffer.data + n, static_cast<std::size_t>(buffer.count - n));
        buffer.count -= n;
        if (m_comRobot.readPending.load() == 0)
            m_comRobot.hReadRequestEvent.Set();
    };
    std::string last;
    int repeats = 0;
    Clock::time_point partialSince{};
    bool partial = false;
    while (!m_bAutoStop) {
        while (!m_bAutoStop) {
            std::vector<std::uint8_t> front;
            {
                std::lock_guard lock(buffer.mutex);
                if (buffer.count < 4)
                    break;
                front.assign(buffer.data, buffer.data + buffer.count);
            }
            const int count = static_cast<int>(front.size());
            const int kind = ParseRobotCmd(front.data(), count);
            if (kind == 0) {
                drop(1);
                continue;
            }
            int consumed = 0;
            std::string message, error;
            RobotCut cut = ExtractUsefulData(front.data(), count, kind, &consumed, &message, &error);
            if (cut == RobotCut::Incomplete) {
                // The rest of the message may still be on its way: wait for it, for a while.
                if (!partial) {
                    partial = true;
                    partialSince = Clock::now();
                }
                if (Clock::now() - partialSince < m_robotPartialLimit)
                    break;
                if (kind == ROBOT_FAIL && count >= 5 && std::memcmp(front.data(), "fail", 4) == 0) {
                    message.assign(front.begin(), front.end());  // the digits ran to the end: take them
                    consumed = count;
                    cut = RobotCut::Ok;
                } else {
                    cut = RobotCut::Broken;
                }
            }
            partial = false;
            if (cut == RobotCut::Broken) {
                if (!error.empty())
                    PlainLog(error);
                drop(3);
                std::this_thread::sleep_for(m_robotPause);
                continue;
            }
            drop(consumed);
            if (generation == 2)
                for (char& c : message)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            PlainLog(Format_Text("%s (种类:%d, 长度:%d)", message.c_str(), kind, consumed));
            repeats = message == last ? repeats + 1 : 0;
            if (repeats % 5 == 0) {
                int code = 0, number = 0;
                std::string text;
                std::array<std::string, 8> products;
                bool parsed = false;
                switch (kind) {
                case ROBOT_STATE:
                    parsed = ParseStateRequest(message, &number);
                    code = ROBOT_CODE_STATE;
                    break;
                case ROBOT_GAS: parsed = ParseGasRequest(message, &number, &code); break;
                case ROBOT_PUT:
                    parsed = generation == 1 ? ParsePutRequest(message, &number, &code, &text)
                                             : ParsePutRequestGen2(message, &number, &code, &products);
                    break;
                case ROBOT_FAIL:
                    parsed = ParseFailReport(message, &number);
                    code = ROBOT_CODE_FAIL;
                    break;
                default: break;
                }
                if (!parsed) {
                    PlainLog("ERROR, Useful数据错误, 忽略!");
                } else {
                    if (HandleRobotRequest(generation, code, number, text, products))
                        last = message;
                    if (kind == ROBOT_FAIL)
                        return finish(false);
                }
            }
            if (repeats >= 30) {
                PlainLog("FAIL, 机器人指令无法处理, 超时!");
                return finish(false);
            }
        }
        std::unique_lock lock(m_endMutex);
        m_endCv.wait_for(lock, m_robotPause, [this] { return m_bAutoStop.load(); });
    }
    return finish(true);
}

bool CMultiPageLogic::HandleRobotRequest(int generation, int code, int number, const std::string& text,
                                         const std::array<std::string, 8>& products)
{
    auto reply = [&](const std::string& r) {
        RobotWrite(r);
        PlainLog("[==>] " + r);
    };
    auto state = [&](int channel) { return m_nChannelState[static_cast<std::size_t>(channel - 1)].load(); };
    // Cylinder groups: generation 1 serves channels 1-4 and 5-8, generation 2 channels 1-5 and 6-10.
    const int groupSize = generation == 1 ? 4 : 5;
    switch (code) {
    case ROBOT_CODE_STATE:
        PlainLog(Format_Text("STATE [%d]", number));
        reply(Format_Text("state%d", number));
        return true;
    case ROBOT_CODE_GAS_UP: {
        PlainLog(Format_Text("[气缸%d], GASBIN_UP = %d", number, code));
        if (number == 3 && generation == 2) {
            reply(Format_Text("gasbin%dup", number));
            return true;
        }
        if (number != 1 && number != 2) {
            PlainLog(Format_Text("ERROR, 气缸开起的气缸号(%d)异常!", number));
            return false;
        }
        const int first = (number - 1) * groupSize + 1;
        for (int n = first; n < first + groupSize; ++n)
            if (state(n) == CH_RUNNING)
                return false;  // the robot asks again once the downloads are over
        reply(Format_Text("gasbin%dup", number));
        return true;
    }
    case ROBOT_CODE_GAS_DOWN: {
        PlainLog(Format_Text("[气缸%d], GASBIN_DOWN = %d", number, code));
        if (number == 3 && generation == 2) {
            reply(Format_Text("gasbin%ddown", number));
            return true;
        }
        if (number != 1 && number != 2) {
            PlainLog(Format_Text("ERROR, 气缸关闭的气缸号(%d)异常!", number));
            return false;
        }
        const int first = (number - 1) * groupSize + 1;
        for (int n = first; n < first + groupSize; ++n)
            if (state(n) != CH_RUNNING)
                OnBnClickedStart(n);
        if (m_nPlatform == FW_PLATFORM_INTEL)
            std::this_thread::sleep_for(m_intelStartPause);
        reply(Format_Text("gasbin%ddown", number));
        return true;
    }
    case ROBOT_CODE_PUT:
    case ROBOT_CODE_PUT_LAST: {
        if (generation == 1) {
            if (code == ROBOT_CODE_PUT)
                PlainLog(Format_Text("PUT_%d: NORM_%d, [%s]", number, code, text.c_str()));
            else
                PlainLog(Format_Text("PUT_%d: 最后的取操作_%d", number, code));
            // The robot names the channel by its index; one outside the ten is refused.
            if (number < 0 || number >= kChannels) {
                PlainLog(Format_Text("ERROR, 夹具号(%d)错误!", number + 1));
                return false;
            }
            const int channel = number + 1;
            const int s = state(channel);
            std::string status;
            if (s == CH_NO_FW || s == CH_NO_PORT || s == CH_MODULE_LOADED || s == CH_SCANNING) {
                status = "nn";
            } else if (s == CH_READY || s == CH_PASS || s == CH_FAIL) {
                status = s == CH_FAIL ? "11" : "01";
                const std::string shown = code == ROBOT_CODE_PUT ? text : std::string();
                Ui([&] { OnStatusText(channel, shown); });
            } else {
                PlainLog(Format_Text("ERROR, %d号夹具状态(%d)异常!", number, s));
                return false;
            }
            reply(Format_Text("put%d%s", number, status.c_str()));
            return true;
        }
        if (code == ROBOT_CODE_PUT) {
            for (int k = 1; k <= 5; ++k)
                PlainLog(Format_Text("PUT_%d: %d, [%s]", number, k, products[static_cast<std::size_t>(k - 1)].c_str()));
            PlainLog(Format_Text("PUT_%d: NORM_%d", number, code));
        } else {
            PlainLog(Format_Text("PUT_%d: 最后的取操作_%d", number, code));
        }
        if (number == 2) {
            reply("nextfixture");
            return true;
        }
        if (number != 0 && number != 1) {
            PlainLog(Format_Text("ERROR, 夹具号(%d)错误!", number + 1));
            return false;
        }
        const int first = number * 5 + 1;
        bool any = false;
        for (int n = first; n < first + 5; ++n)
            any = any || state(n) > CH_NO_PORT;
        if (!any) {
            reply("nextfixture");
            return true;
        }
        std::string failFlags;
        for (int n = first; n < first + 5; ++n) {
            const int s = state(n);
            if (s == CH_RUNNING || s < CH_NO_FW || s > CH_FAIL) {
                PlainLog(Format_Text("ERROR, %d号夹具%d号下载通道状态(%d)异常!", number + 1, n, s));
                return false;
            }
            failFlags += s == CH_FAIL ? "1" : "0";
        }
        if (code == ROBOT_CODE_PUT_LAST) {
            reply(Format_Text("put%d%s00000", number, failFlags.c_str()));
            return true;
        }
        std::string loadFlags;
        for (int k = 1; k <= 5; ++k) {
            const int n = first + k - 1;
            const std::string& product = products[static_cast<std::size_t>(k - 1)];
            bool load = product.size() >= 15 && state(n) > CH_NO_PORT;
            if (load) {
                std::string imei;
                if (!Get_Split_Item(product, ";", 0, &imei)) {
                    PlainLog(Format_Text("[下载通道%d] ERROR, 无IMEI数据!", n));
                    load = false;
                }
                Ui([&] { m_strChannelImei[static_cast<std::size_t>(n - 1)] = imei; });
                if (load)
                    AutoLog(Format_Text("[下载通道通道%d] IMEI数据 = %s", n, imei.c_str()));
            }
            loadFlags += load ? "1" : "0";
        }
        reply(Format_Text("put%d%s%s", number, failFlags.c_str(), loadFlags.c_str()));
        return true;
    }
    case ROBOT_CODE_FAIL: {
        PlainLog(Format_Text("FAIL, 错误代码=%d", number));
        SendRobotStop();
        const std::string text2 = number == 14 ? Format_Text("测试结束, 代码:%d, 需要重新上料!", number)
                                               : Format_Text("FAIL, 报错, 错误代码: %d", number);
        PlainLog(text2);
        Ui([&] { Box(text2); });
        return true;
    }
    default: return false;
    }
}

void CMultiPageLogic::HandlePlcReport(int n, int response)
{
    const auto k = static_cast<std::size_t>(n - 1);
    switch (response) {
    case 6: AutoLog(Format_Text("夹具 %d 号闭合指令OK", n)); break;
    case 8: AutoLog(Format_Text("夹具 %d 号打开指令OK", n)); break;
    case 10: AutoLog(Format_Text("夹具 %d 号测试Pass OK", n)); break;
    case 12: AutoLog(Format_Text("夹具 %d 号测试Fail OK", n)); break;
    case 18:
        Ui([&] {
            OnResultColor(n, 0);
            OnStatusText(n, "请加载模块");
            m_nFixtureState[static_cast<std::size_t>(n)] = 4;
            m_nChannelState[k] = CH_READY;
        });
        break;
    case 19:
        Ui([&] {
            OnStatusText(n, "已加载模块");
            m_nFixtureState[static_cast<std::size_t>(n)] = 5;
            m_nChannelState[k] = CH_MODULE_LOADED;
        });
        break;
    case 20: m_nFixtureState[static_cast<std::size_t>(n)] = 7; break;
    case 21:
        PlainLog(Format_Text("夹具%d, 夹具打开", n));
        m_bFixtureOpenOnFinish[static_cast<std::size_t>(n)] = 0;
        m_fixtureOpenedSeen = true;
        m_nFixtureState[static_cast<std::size_t>(n)] = 8;
        break;
    case 22: AutoLog(Format_Text("ERROR, 夹具%d号报错!", n)); break;
    case 30: {
        if (m_nFixtureState[static_cast<std::size_t>(n)] != 5)
            break;
        Ui([&] { OnStatusText(n, "扫描模块条码"); });
        m_nFixtureState[static_cast<std::size_t>(n)] = 6;
        if (m_nChannelState[k].load() == CH_MODULE_LOADED)
            OnScanResult(n);  // on this thread: the reader and the database do not hold up the window
        break;
    }
    default: AutoLog(Format_Text("通道=0x%02X, 响应=%d;", n, response)); break;
    }
}

bool CMultiPageLogic::AcceptChosenFirmware(const std::string& path)
{
    m_strFirmwarePath = path;
    if (m_config.m_nConnSqlServer == 1 && !FirmwareMatchesExpected(path, m_strExpectedFw)) {
        SendStatusAll(kTextCheckFw);
        Box("Please check download firmware(在线方式)!");
        return false;
    }
    SaveMultiIni();
    CheckWorkOrderAndLoadFw();
    return true;
}

void CMultiPageLogic::AcceptSettings()
{
    m_nFetchState = 0;
    if (!m_config.SaveSettings())
        std::fprintf(stderr, "Kestrow: cannot write the settings to %s\n", m_config.m_strIniPath.c_str());
    ApplyRobotPortSettings();
    CheckWorkOrderAndLoadFw();
}

void CMultiPageLogic::ApplyRobotPortSettings()
{
    const int port = m_config.RobotPort();
    const std::uint32_t baud = m_config.RobotBaud();
    for (CComThr* com : {&m_comRobot, &m_comPlc}) {
        com->comPort = port;
        com->baudRate = baud;
        com->byteSize = 8;
        com->parity = 0;
        com->stopBits = 0;
        com->flowControl = 0;
        com->dtrControl = 1;
    }
    m_comRobot.rtsControl = 1;
    m_comPlc.rtsControl = 0;
}

void CMultiPageLogic::WriteFlashIds()
{
    std::vector<std::string> recorded;
    std::vector<std::size_t> channels;
    for (std::size_t k = 0; k < kChannels; ++k) {
        // A running channel's engine may still be writing its ID.
        if (m_nChannelState[k].load() == CH_RUNNING || m_mtk[k]->newFlashId.empty())
            continue;
        recorded.push_back(m_mtk[k]->newFlashId);
        channels.push_back(k);
    }
    const FlashIdWrite result = WriteNewFlashIds(m_strParamsIni, recorded);
    if (result.writeFailed) {
        Box("ERROR, Write Flash ID to " + m_strParamsIni + " failed!");
        return;
    }
    for (std::size_t k : channels)
        if (std::find(result.notWritten.begin(), result.notWritten.end(), m_mtk[k]->newFlashId) == result.notWritten.end())
            m_mtk[k]->newFlashId.clear();
    if (!result.notWritten.empty()) {
        std::string ids;
        for (const std::string& id : result.notWritten)
            ids += (ids.empty() ? "" : ", ") + id;
        Box(Format_Text("ERROR, Flash ID list is full (%d), not added: %s", kMaxFlashIds, ids.c_str()));
    }
}

// ---- Work order and firmware load ----

void CMultiPageLogic::CheckWorkOrderAndLoadFw()
{
    if (m_bChecking)
        return;
    m_bChecking = true;
    try {
        display.labels[IDC_MULTI_LABEL_MO].clear();
        display.labels[IDC_MULTI_LABEL_OC].clear();
        display.labels[IDC_MULTI_LABEL_FW].clear();
        m_bLoaded = true;
        SetChannelUiState(UI_ALL_OFF, -1);

        LoadMultiIni();
        m_config.m_strIniPath = m_strConfigIni;
        LoadServerParams();
        m_config.LoadSettings();

        Show(IDC_MULTI_LOG, m_config.m_nShowAutoLog == 1);
        display.log.clear();
        const int mode = m_config.m_nOpMode;
        if (mode == OP_MANUAL)
            OnAppendLog("人工操作", true);
        else if (mode == OP_ROBOT_GEN1 || mode == OP_ROBOT_GEN2)
            OnAppendLog(Format_Text("三轴机器人自动操作, COM:%d, BR:%u;", m_comRobot.comPort, m_comRobot.baudRate), true);
        else if (mode == OP_SEMI_FIXTURE)
            OnAppendLog(Format_Text("人工 + 半自动夹具操作, COM:%d, BR:%u;", m_comPlc.comPort, m_comPlc.baudRate), true);

        if (mode == OP_SEMI_FIXTURE) {
            // The unit's replies take seconds: configured off the UI thread.
            auto work = [this] { ConfigPlc(); };
            auto then = [this] { CheckOrder(); };
            if (background)
                background(work, then);
            else {
                work();
                then();
            }
            return;
        }
        CheckOrder();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrow: work-order check: %s\n", e.what());
        SetChannelUiState(UI_LOAD_FAILED, -1);
        m_bChecking = false;
    }
}

void CMultiPageLogic::CheckOrder()
{
    try {
        const int mode = m_config.m_nOpMode;
        if (mode >= 0 && m_config.m_nConnSqlServer == 1) {
            display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接中......";
            display.labels[IDC_MULTI_LABEL_MO] = m_config.m_strMoName;
            const std::string mo = m_config.m_strMoName;
            auto db = database;
            auto order = std::make_shared<WorkOrder>();
            auto ok = std::make_shared<bool>(false);
            auto work = [db, mo, order, ok] { *ok = db && db->FindMo(mo, order.get()); };
            auto then = [this, order, ok] { OrderRead(*ok, *order); };
            if (background)
                background(work, then);
            else {
                work();
                then();
            }
            return;
        }
        ContinueLoad();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrow: work-order check: %s\n", e.what());
        SetChannelUiState(UI_LOAD_FAILED, -1);
        m_bChecking = false;
    }
}

void CMultiPageLogic::OrderRead(bool ok, const WorkOrder& order)
{
    if (!ok) {
        m_order = WorkOrder{};
        OnAppendLog(Format_Text("FAIL, 读取工单 %s 失败!", m_config.m_strMoName.c_str()), true);
        display.messageColor = kColorFail;
        display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接失败";
        display.rows.clear();
        m_bLoaded = false;
        ContinueLoad();
        return;
    }
    m_order = order;
    display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接成功";
    const std::string sw = order.Item(MO_ITEM_SW);
    if (m_config.m_nShowAutoLog == 1) {
        OnAppendLog("工单号: " + order.Item(MO_ITEM_MO), true);
        display.labels[IDC_MULTI_LABEL_OC] = order.Item(MO_ITEM_OC);
        OnAppendLog("软件版本: " + sw, true);
        display.labels[IDC_MULTI_LABEL_FW] = CutSwVersion(sw);
    }
    const OrderDecision decision = DecideWorkOrder(order, m_strExemptModel);
    for (const std::string& line : decision.log)
        OnAppendLog(line, true);
    if (!decision.message.empty())
        display.labels[IDC_MULTI_LABEL_MESSAGE] = decision.message;
    if (decision.red)
        display.messageColor = kColorFail;
    m_bLoaded = decision.load;
    ContinueLoad();
}

void CMultiPageLogic::ContinueLoad()
{
    if (m_bLoaded && m_config.m_nConnSqlServer == 1) {
        display.labels[IDC_MULTI_LABEL_MO] = m_config.m_strMoName;
        m_strOc = m_order.Item(MO_ITEM_OC);
        display.labels[IDC_MULTI_LABEL_OC] = m_strOc;
        const std::string sw = CutSwVersion(m_order.Item(MO_ITEM_SW));
        display.labels[IDC_MULTI_LABEL_FW] = sw;
        const bool testServer = !m_strTestServer.empty() && m_strDbServer.find(m_strTestServer) != std::string::npos;
        m_strExpectedFw = testServer && !m_strTestFirmwareName.empty() ? m_strTestFirmwareName : sw;
        if (m_nAutoDlFlag == 1 && fetcher) {
            FetchInputs inputs;
            inputs.mo = m_config.m_strMoName;
            const std::string factory = Upper(m_order.Item(MO_ITEM_FACTORY));
            inputs.site = factory.empty() ? 0 : factory[0];
            inputs.oc = m_strOc;
            inputs.expectedFw = m_strExpectedFw;
            inputs.dbServer = m_strDbServer;
            inputs.workDir = m_strToolDir;
            m_nFetchState = 0;
            m_bFetching = true;
            m_tFetchStart = now();
            m_nFetchShown = 0;
            const unsigned generation = ++m_nFetchGeneration;
            m_fetchCancel = std::make_shared<std::atomic<bool>>(false);
            m_fetchStatus = std::make_shared<std::string>();
            m_fetchStatusMutex = std::make_shared<std::mutex>();
            display.labels[IDC_MULTI_LABEL_MESSAGE] = "Firmware下载和校验中......";
            auto cancel = m_fetchCancel;
            auto status = m_fetchStatus;
            auto statusMutex = m_fetchStatusMutex;
            auto fetch = fetcher;
            auto state = std::make_shared<int>(0);
            auto path = std::make_shared<std::string>();
            auto work = [=] {
                *state = fetch(inputs, path.get(),
                               [status, statusMutex](const std::string& text) {
                                   std::lock_guard lock(*statusMutex);
                                   *status = text;
                               },
                               *cancel);
            };
            auto then = [this, state, path, generation] { FetchEnded(*state, *path, generation); };
            if (background)
                background(work, then);
            else {
                work();
                then();
            }
            return;
        }
    }
    FinishLoad();
}

bool CMultiPageLogic::FetchTick()
{
    if (!m_bFetching)
        return false;
    const int elapsed = static_cast<int>(now() - m_tFetchStart);
    if (elapsed >= kFetchLimitSeconds) {
        // The fetch is given up: it is told to stop, and whatever it reports later is ignored.
        m_fetchCancel->store(true);
        ++m_nFetchGeneration;
        m_bFetching = false;
        display.messageColor = kColorFail;
        display.labels[IDC_MULTI_LABEL_MESSAGE] = "FAIL,Firmware下载和校验超时!";
        FinishLoad();
        return false;
    }
    if (elapsed != m_nFetchShown) {
        m_nFetchShown = elapsed;
        display.labels[IDC_MULTI_LABEL_COUNTDOWN] =
            Format_Text("FTP DL %d秒...最多还剩%d秒", elapsed, kFetchLimitSeconds - elapsed);
        std::lock_guard lock(*m_fetchStatusMutex);
        display.labels[IDC_MULTI_LABEL_MESSAGE] = *m_fetchStatus;
    }
    return true;
}

void CMultiPageLogic::FetchEnded(int state, const std::string& path, unsigned generation)
{
    if (generation != m_nFetchGeneration || !m_bFetching)
        return;
    m_bFetching = false;
    if (state == 1)
        m_strFirmwarePath = path;
    m_nFetchState = state;
    ShowFetchState(state);
    FinishLoad();
}

void CMultiPageLogic::ShowFetchState(int state)
{
    static const std::map<int, const char*> kTexts = {
        {1, "PASS,下载Firmware和校验Firmware成功"},
        {2, "FAIL,OC NOT SUPPORT"},
        {4, "FAIL,读取PF_And_BB_Chip 失败"},
        {5, "FAIL,MD5 File Dir Fail"},
        {6, "FAIL,Download Link Fail"},
        {7, "FAIL,MD5 File Open Fail"},
        {8, "FAIL,Firmware MD5 HASH NULL"},
        {9, "FAIL,Firmware MD5 Check Fail"},
        {10, "FAIL,Firmware File Can't Find in FTP"},
        {11, "FAIL,Firmware MD5 File Can't Find in FTP"},
        {kFetchPackageError, "FAIL,Firmware Package Error"},
    };
    if (state == 3) {
        display.labels[IDC_MULTI_LABEL_MESSAGE] = "FAIL,识别获取" + m_strOc + " 机型数据失败!";
        display.messageColor = kColorFail;
        return;
    }
    auto it = kTexts.find(state);
    if (it == kTexts.end())
        return;
    display.labels[IDC_MULTI_LABEL_MESSAGE] = it->second;
    display.messageColor = state == 1 ? kColorPass : kColorFail;
}

void CMultiPageLogic::FinishLoad()
{
    try {
        if (m_bLoaded) {
            const bool ok = LoadFirmware();
            m_bLoaded = ok;
            SetChannelUiState(ok ? UI_LOADED : UI_LOAD_FAILED, -1);
        } else {
            SetChannelUiState(UI_LOAD_FAILED, -1);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrow: firmware load: %s\n", e.what());
        m_bLoaded = false;
        SetChannelUiState(UI_LOAD_FAILED, -1);
    }
    RefillComCombos(0);
    for (auto& state : m_nChannelState)
        state = CH_NO_FW;
    ApplyChannelSettings(0);
    m_bChecking = false;
}

bool CMultiPageLogic::DetectPlatform(const std::string& path, FW_PLATFORM* platform)
{
    return GetPlatformFromFileExt(path, platform, false);
}

bool CMultiPageLogic::LoadFirmware()
{
    ResetChannel(0);
    display.rows.clear();
    auto fail = [&] {
        ResultColorAll(1);
        return false;
    };
    if (m_config.m_nConnSqlServer == 1) {
        if (m_strExpectedFw.empty()) {
            SendStatusAll(kTextNoFwInDb);
            return fail();
        }
        if (!FirmwareMatchesExpected(m_strFirmwarePath, m_strExpectedFw)) {
            SendStatusAll(kTextCheckFw);
            return fail();
        }
    }
    if (m_strFirmwarePath.empty()) {
        SetChannelUiState(UI_ALL_OFF, -1);
        SendStatusAll(kTextChooseFw);
        return fail();
    }
    FW_PLATFORM platform = m_nPlatform;
    if (!DetectPlatform(m_strFirmwarePath, &platform)) {
        SetChannelUiState(UI_ALL_OFF, -1);
        SendStatusAll(kTextNoPlatform);
        return fail();
    }
    m_nPlatform = platform;
    bool ok = false;
    switch (m_nPlatform) {
    case FW_PLATFORM_MTK: ok = LoadFirmwareMtk(); break;
    case FW_PLATFORM_QUALCOMM: ok = LoadFirmwareQualcomm(); break;
    case FW_PLATFORM_RDA: ok = LoadFirmwareRda(); break;
    case FW_PLATFORM_INTEL: ok = LoadFirmwareIntel(); break;
    case FW_PLATFORM_NBIOT: ok = LoadFirmwareNbIot(); break;
    default: ok = false; break;
    }
    if (!ok)
        return fail();
    switch (m_nPlatform) {
    case FW_PLATFORM_MTK:
        Show(IDC_MULTI_BTN_START_ALL, true);
        Show(IDC_MULTI_BTN_STOP_ALL, true);
        break;
    case FW_PLATFORM_INTEL: {
        const bool automated = m_config.m_nOpMode >= OP_ROBOT_GEN1 && m_config.m_nOpMode <= OP_ROBOT_GEN2;
        Show(IDC_MULTI_BTN_START_ALL, automated);
        Show(IDC_MULTI_BTN_STOP_ALL, automated);
        Show(IDC_MULTI_LABEL_MODULE_TYPE, false);
        Show(IDC_MULTI_COMBO_MODULE_TYPE, false);
        break;
    }
    default:
        Show(IDC_MULTI_BTN_START_ALL, true);
        Show(IDC_MULTI_BTN_STOP_ALL, false);
        Show(IDC_MULTI_LABEL_MODULE_TYPE, false);
        Show(IDC_MULTI_COMBO_MODULE_TYPE, false);
        break;
    }
    ResultColorAll(0);
    return true;
}

bool CMultiPageLogic::LoadFirmwareMtk()
{
    IMtkEngine& first = *m_mtk[0];
    auto fail = [&] {
        SendStatusAll(first.statusText);
        return false;
    };
    for (auto& mtk : m_mtk)
        mtk->toolDir = m_strToolDir;
    m_strDaFile = m_strToolDir + "/MTK_AllInOne_DA.bin";
    if (!first.Load_DA_File(m_strDaFile))
        return fail();
    int mode = 0;
    if (!first.JUDGE_SCAT_FILE(m_strFirmwarePath, &mode))
        return fail();
    if (mode == 1) {
        Show(IDC_MULTI_LABEL_MODULE_TYPE, true);
        Show(IDC_MULTI_COMBO_MODULE_TYPE, true);
        const int count = static_cast<int>(m_moduleTypes.size());
        const std::string module = m_nModuleTypeIdx >= 0 && m_nModuleTypeIdx < count
                                       ? m_moduleTypes[static_cast<std::size_t>(m_nModuleTypeIdx)]
                                       : std::string();
        std::string source;
        if (!first.Prepare_Download_Source(m_strFirmwarePath, module, &source) || !first.Load_ROM_Files(source))
            return fail();
    } else {
        Show(IDC_MULTI_LABEL_MODULE_TYPE, false);
        Show(IDC_MULTI_COMBO_MODULE_TYPE, false);
        if (!first.Load_ROM_Files(m_strFirmwarePath))
            return fail();
    }
    if (!first.Get_Module_Flash_Name())
        return fail();
    for (std::size_t k = 1; k < kChannels; ++k) {
        m_mtk[k]->moduleName = first.moduleName;
        m_mtk[k]->flashValue = first.flashValue;
    }
    // ReadMtkFirmwareParams: the module's section of Params_Main.ini.
    const std::string& section = first.moduleName;
    m_nNvType = ReadProfileInt(m_strParamsIni, section, "NV_TYPE", 1);
    m_bInsideFlash = ReadProfileInt(m_strParamsIni, section, "INSIDE_FLASH", 0) > 0;
    m_nOpType = ReadProfileInt(m_strParamsIni, section, "OP_TYPE", 0);
    for (auto& mtk : m_mtk) {
        mtk->COMM_METHOD = ReadProfileInt(m_strParamsIni, section, "COMM_METHOD", 0);
        mtk->BB_CHIP = ReadProfileInt(m_strParamsIni, section, "BB_CHIP", 254);
        mtk->EXT_CLOCK = ReadProfileInt(m_strParamsIni, section, "EXT_CLOCK", 254);
        mtk->operation = m_nOpType;
    }
    if (!first.LOAD_BIN_FILE())
        return fail();
    ShowMtkImageList(mode);
    SetProgressRanges(FW_PLATFORM_MTK);
    if (m_nOpType == 2) {
        for (auto& mtk : m_mtk)
            if (!mtk->Load_Nv_Type_File(m_nNvType, m_strToolDir))
                return false;
        for (auto& mtk : m_mtk)
            if (!mtk->Init_META())
                return false;
    }
    return true;
}

void CMultiPageLogic::ShowMtkImageList(int mode)
{
    m_bFillingList = true;
    AddImageRow("SCAT", m_strFirmwarePath, true);
    AddImageRow("DA", m_strDaFile, true);
    std::string folder;
    Get_File_Directory(m_strFirmwarePath, &folder);
    for (const MTK_ROM_ENTRY& rom : m_mtk[0]->romTable) {
        if (mode == 1) {
            if (rom.enabled)
                AddImageRow(rom.name, folder + "/" + rom.name, true);
        } else {
            AddImageRow(rom.name, rom.path, rom.enabled);
        }
    }
    m_bFillingList = false;
}

bool CMultiPageLogic::LoadFirmwareQualcomm()
{
    IQualcommEngine& first = *m_qualcomm[0];
    if (!first.Detect_BB_Chip(m_strFirmwarePath)) {
        SendStatusAll(first.statusText);
        return false;
    }
    for (std::size_t k = 1; k < kChannels; ++k)
        m_qualcomm[k]->QC_BB_CHIP = first.QC_BB_CHIP;
    for (auto& qc : m_qualcomm)
        if (!qc->Scan_FW_Package_By_Chip(m_strFirmwarePath)) {
            SendStatusAll(qc->statusText);
            return false;
        }
    for (auto& qc : m_qualcomm) {
        qc->nvDefinitionPath = m_strToolDir + "/NvDefinition.xml";
        qc->Set_Work_Dir(m_strToolDir);
        qc->commType = 0;
    }
    // SetQualcommOptions: the options of every channel follow channel 1's package.
    const bool anyExtra =
        std::any_of(first.extras.begin(), first.extras.end(), [](const QC_ITEM& item) { return item.present; });
    const bool firstImage = first.QC_BB_CHIP <= 1 ? first.efsImagePresent : true;
    for (auto& qc : m_qualcomm) {
        qc->downloadFlag = true;
        qc->formatFlag = firstImage;
        qc->qcnAFlag = false;
        qc->backupFlag = false;
        qc->restoreFlag = false;
        qc->optionFlag = anyExtra;
    }
    ShowQualcommImageList();
    for (auto& qc : m_qualcomm)
        if (!qc->Check_FW_Files())
            return false;
    for (auto& qc : m_qualcomm)
        if (!qc->Load_FW_Files()) {
            SendStatusAll(qc->statusText);
            return false;
        }
    SetProgressRanges(FW_PLATFORM_QUALCOMM);
    return true;
}

void CMultiPageLogic::ShowQualcommImageList()
{
    const IQualcommEngine& qc = *m_qualcomm[0];
    m_bFillingList = true;
    if (qc.downloadFlag) {
        const int chip = qc.QC_BB_CHIP;
        if (chip >= 0 && chip <= 2) {
            for (const QC_ITEM& item : qc.programmers)
                AddImageRow(item.name, item.path, true);
        } else if (chip == 3 || chip == 7 || chip == 8) {
            for (const QC_ITEM& item : qc.programmers)
                AddImageRow(item.name, item.path, item.ticked);
        } else {
            std::string folder;
            Get_File_Directory(m_strFirmwarePath, &folder);
            AddImageRow("File_Path", folder, true);
        }
        for (const QC_ITEM* item : {&qc.partition, &qc.nextFixed})
            if (item->present)
                AddImageRow(item->name, item->path, true);
        for (const QC_ITEM& item : qc.images)
            if (item.present)
                AddImageRow(item.name, item.path, true);
        if (qc.efs.present)
            AddImageRow(qc.efs.name, qc.efs.path, qc.formatFlag);
        if (qc.qcnA.present)
            AddImageRow(qc.qcnA.name, qc.qcnA.path, qc.qcnAFlag);
        for (const QC_ITEM* item : {&qc.sbl2Temp, &qc.appsblTemp})
            if (item->present)
                AddImageRow(item->name, item->path, true);
    }
    if (qc.optionFlag)
        for (const QC_ITEM& item : qc.extras)
            if (item.present)
                AddImageRow(item.name, item.path, true);
    m_bFillingList = false;
}

bool CMultiPageLogic::LoadFirmwareRda()
{
    CDownload_RDA& first = m_rda[0];
    auto fail = [&] {
        SendStatusAll(first.statusText);
        return false;
    };
    first.fwLod = RDA_LOD_PARAMS{};
    first.fwLod.cs_Name = "FW";
    first.fwLod.cs_Path = m_strFirmwarePath;
    if (!first.Load_Lod_File_Params(m_strFirmwarePath))
        return fail();
    const std::string stem = Read_Ini_String(m_strParamsIni, first.flashMode, "ramrun", "");
    first.ramrunLod = RDA_LOD_PARAMS{};
    first.ramrunLod.cs_Name = "RamRun";
    first.ramrunLod.cs_Path = m_strToolDir + "/ramrun/" + stem + ".lod";
    m_bFillingList = true;
    AddImageRow("RamRun", first.ramrunLod.cs_Path, true);
    AddImageRow("FW", first.fwLod.cs_Path, true);
    m_bFillingList = false;
    if (!first.Load_Lod_File(&first.fwLod) || !first.Load_Lod_File(&first.ramrunLod))
        return fail();
    for (std::size_t k = 1; k < kChannels; ++k) {
        m_rda[k].fwLod = first.fwLod;
        m_rda[k].ramrunLod = first.ramrunLod;
    }
    for (CDownload_RDA& rda : m_rda)
        rda.bytesTotal = first.fwLod.dw_File_Size + first.ramrunLod.dw_File_Size;
    SetProgressRanges(FW_PLATFORM_RDA);
    return true;
}

bool CMultiPageLogic::LoadFirmwareIntel()
{
    CDownload_Intel& first = m_intel[0];
    if (!first.LOAD_FW_FILE(m_strFirmwarePath)) {
        SendStatusAll(first.statusText);
        return false;
    }
    m_bFillingList = true;
    for (const FLS_ITEM& item : first.flsItems)
        AddImageRow(item.name, item.path, item.present);
    m_bFillingList = false;
    SetProgressRanges(FW_PLATFORM_INTEL);
    first.usbNumberMode = ReadProfileInt(m_strParamsIni, "INTEL", "DL_TYPE", 0);
    first.toolDir = m_strToolDir;
    first.eraseMode = 1;
    first.logFlag = false;
    for (std::size_t k = 1; k < kChannels; ++k) {
        m_intel[k].usbNumberMode = first.usbNumberMode;
        m_intel[k].toolDir = first.toolDir;
        m_intel[k].eraseMode = first.eraseMode;
        m_intel[k].logFlag = first.logFlag;
        m_intel[k].flsItems = first.flsItems;
    }
    first.usbDevNames.clear();
    if (!Get_Reg_Usb_Dev_List(first.usbDevId, &first.usbDevNames))
        first.statusText = "FAIL, Scan_Usb_Dev, Get usb(" + first.usbDevId + ") dev fail!";
    first.usbDevCount = static_cast<int>(first.usbDevNames.size());
    if (killProcess)
        killProcess(kIntelToolName);
    return true;
}

bool CMultiPageLogic::LoadFirmwareNbIot()
{
    CDownload_NBIoT& first = m_nbiot[0];
    if (!first.LOAD_FW_FILE(m_strFirmwarePath)) {
        SendStatusAll(first.statusText);
        return false;
    }
    m_bFillingList = true;
    AddImageRow(first.packageItem.name, first.packageItem.path, first.packagePresent);
    m_bFillingList = false;
    SetProgressRanges(FW_PLATFORM_NBIOT);
    for (CDownload_NBIoT& nbiot : m_nbiot) {
        nbiot.toolDir = m_strToolDir;
        nbiot.autoResetFlag = 0;
        nbiot.packageItem = first.packageItem;
        nbiot.packagePresent = first.packagePresent;
    }
    return true;
}

void CMultiPageLogic::AddImageRow(const std::string& name, const std::string& path, bool checked)
{
    display.rows.push_back({name, path, checked});
}

// ---- Download messages ----

void CMultiPageLogic::OnStatusText(int n, const std::string& text)
{
    if (n == 0) {
        for (int k = 1; k <= kChannels; ++k)
            OnStatusText(k, text);
        return;
    }
    if (!ValidChannel(n))
        return;
    display.channels[static_cast<std::size_t>(n - 1)].status = text;
    m_strLastStatus[static_cast<std::size_t>(n - 1)] = text;
}

void CMultiPageLogic::OnProgressPercent(int n, int percent)
{
    if (!ValidChannel(n))
        return;
    int& last = m_nLastPercent[static_cast<std::size_t>(n)];
    if (percent == last)
        return;
    last = percent;
    MultiChannelDisplay& ch = display.channels[static_cast<std::size_t>(n - 1)];
    const int steps = percent - ch.progressPos % 100;
    if (steps > 0)
        ch.progressPos = std::min(ch.progressPos + steps, ch.progressMax);
}

void CMultiPageLogic::OnProgressPos(int n, int position)
{
    if (ValidChannel(n))
        display.channels[static_cast<std::size_t>(n - 1)].progressPos = position;
}

void CMultiPageLogic::OnResultColor(int n, int color)
{
    if (n <= 0) {
        for (int k = 1; k <= kChannels; ++k)
            OnResultColor(k, color);
        return;
    }
    if (!ValidChannel(n))
        return;
    std::uint32_t& target = display.channels[static_cast<std::size_t>(n - 1)].color;
    switch (color) {
    case 0: target = kColorNone; break;
    case 1: target = kColorFail; break;
    case 2: target = kColorPass; break;
    default: break;
    }
}

void CMultiPageLogic::OnDlMode(int n, int mode)
{
    if (m_nPlatform != FW_PLATFORM_QUALCOMM)
        return;
    if (mode == 1)
        OnStatusText(n, "DL-EMERG");
    else if (mode == 2)
        OnStatusText(n, "DL-NORMAL");
}

void CMultiPageLogic::OnWriteLog(int n, const std::string& text)
{
    if (m_nAutoSaveFlag == 1)
        WriteLogLine(text, n);
}

void CMultiPageLogic::OnAppendLog(const std::string& text, bool newLine)
{
    display.log += text;
    if (newLine)
        display.log += "\n";
}

void CMultiPageLogic::OnChannelStart(int n, const std::string& text)
{
    if (n == 0) {
        for (MultiChannelDisplay& ch : display.channels)
            ch.startCaption = "Start " + text;
    } else if (ValidChannel(n)) {
        display.channels[static_cast<std::size_t>(n - 1)].startCaption = "Start " + text;
    }
    if (readControls)
        readControls();
}

void CMultiPageLogic::WriteLogLine(const std::string& text, int n)
{
    if (!ValidChannel(n))
        return;
    const auto k = static_cast<std::size_t>(n - 1);
    const std::tm t = LocalTime(now());
    if (m_nLogState[k] == 0) {
        std::error_code ec;
        fs::create_directories(fs::path(m_strChannelLogs[k]).parent_path(), ec);
        m_fileLog[k] = std::fopen(m_strChannelLogs[k].c_str(), "ab");
        if (!m_fileLog[k]) {
            m_nLogState[k] = -1;
            Box(kTextLogOpenFailed);
            return;
        }
        m_nLogState[k] = 1;
    }
    if (m_nLogState[k] == 1) {
        const std::string line = Format_Text("%d-%d-%d_%d:%d:%d <--> %s\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                             t.tm_hour, t.tm_min, t.tm_sec, text.c_str());
        std::fwrite(line.data(), 1, line.size(), m_fileLog[k]);
        std::fflush(m_fileLog[k]);
    }
}

void CMultiPageLogic::CloseChannelLogs()
{
    for (std::size_t k = 0; k < kChannels; ++k) {
        if (m_fileLog[k]) {
            std::fclose(m_fileLog[k]);
            m_fileLog[k] = nullptr;
        }
        if (m_nLogState[k] == 1)
            m_nLogState[k] = 0;
    }
}

void CMultiPageLogic::OnDestroy()
{
    m_bAutoStop = true;
    m_endCv.notify_all();
    CloseChannelLogs();
    for (auto& qc : m_qualcomm)
        qc->Close_Port();
}

void CMultiPageLogic::StatusText(int channel, const std::string& text)
{
    Ui([&] { OnStatusText(channel, text); });
}

void CMultiPageLogic::ProgressPercent(int channel, int percent)
{
    Ui([&] { OnProgressPercent(channel, percent); });
}

void CMultiPageLogic::ProgressPos(int channel, int position)
{
    Ui([&] { OnProgressPos(channel, position); });
}

void CMultiPageLogic::DlMode(int channel, int mode)
{
    Ui([&] { OnDlMode(channel, mode); });
}

void CMultiPageLogic::WriteLog(int channel, const std::string& text)
{
    Ui([&] { OnWriteLog(channel, text); });
}

void CMultiPageLogic::ChStart(int channel, const std::string& text)
{
    Ui([&] { OnChannelStart(channel, text); });
}

}  // namespace corv::kestrow
