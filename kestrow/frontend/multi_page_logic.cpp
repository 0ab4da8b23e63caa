#include "kestrow/frontend/multi_page_logic.h"

#include <unistd.h>

#include <cstdio>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/ftp_fetch.h"

namespace corv::kestrow {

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

}  // namespace corv::kestrow
