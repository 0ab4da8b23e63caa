// The ten-channel page: its parts put together, and the operations that reach across them.
#include "kestrow/frontend/multi_page_logic.h"

#include <unistd.h>

#include <cstdio>

#include "kestrow/frontend/factory_rules.h"
#include "kestrow/frontend/multi_page_shared.h"

namespace corv::kestrow {

using namespace multi_page;

// Wires the page's parts together and passes the window's events and the engines' reports on to
// them. The combo handlers read the controls into the settings, save them, and then have the
// channels or the work-order check act on them. Start All starts the channels, the repeated test
// or an automation loop; the last two have their own threads and share m_bAutoRunning, which lets
// one run at a time. m_bAutoStop asks those threads to end, and the destructor joins them before
// the parts they use are destroyed.
std::string PcHostName()
{
    // The buffer starts zeroed and gethostname is told one byte less, so a name cut to fit still
    // ends in a zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "No Name";
    return name;
}

// Members are built in the order the class declares them, so channels receives orders, and orders
// receives fetch, fixtures and robot, before these exist. A part's constructor may keep such a
// reference but must not call through it.
CMultiPageLogic::CMultiPageLogic(IEngineFactory& factory)
    : settings(*this),
      reports(*this, settings),
      channels(*this, factory, settings, reports, orders),
      firmware(*this, settings, channels),
      orders(*this, settings, channels, firmware, fetch, fixtures, robot),
      fetch(*this, settings, orders),
      power(*this, settings, channels, reports),
      robot(*this, channels),
      codes(*this, channels, orders),
      fixtures(*this, channels, codes)
{
    automationLoop = [this](int mode) {
        if (mode == OP_SEMI_FIXTURE)
            fixtures.Do_Detect_PLC_Semi_Fixture();
        else if (mode == OP_ROBOT_GEN1)
            robot.RobotLoop(1);
        else if (mode == OP_ROBOT_GEN2)
            robot.RobotLoop(2);
    };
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
    // The stop requests come before the joins, which would otherwise wait for loops that were not
    // told to end. The logs are closed last, after the threads that write to them.
    m_bAutoStop = true;
    channels.RequestStopAll();
    JoinThreads();
    reports.CloseChannelLogs();
}

void CMultiPageLogic::JoinThreads()
{
    channels.JoinThreads();
    power.Join();
    if (m_automationThread.joinable())
        m_automationThread.join();
}

void CMultiPageLogic::OnInitDialog()
{
    channels.AttachEngines(this);
    m_strHostName = PcHostName();
    display.powerItems.clear();
    display.powerItems.push_back("No Use");
    std::vector<PortChoice> ports;
    if (portLister && portLister(&ports, 64))
        for (const PortChoice& port : ports)
            display.powerItems.push_back(std::to_string(port.number));
    // Item 0 is "No Use" and the ports follow, so with two ports the indexes 0 to 2 are valid and
    // a saved 3 falls back to 0. The reference puts the correction into the settings themselves.
    int& powerIdx = settings.m_nPowerIdx;
    if (powerIdx < 0 || powerIdx >= static_cast<int>(display.powerItems.size()))
        powerIdx = 0;
    display.powerSel = powerIdx;
    reports.ClearCounters();
    for (int id : {IDC_MULTI_LABEL_MO, IDC_MULTI_LABEL_FW, IDC_MULTI_LABEL_OC})
        display.labels[id].clear();
    orders.m_strExpectedFw.clear();
    m_config.m_strIniPath = m_strConfigIni;
    m_config.portLister = portLister;
    // The settings are read when the page opens, so that Load FW Files knows the line's mode at once.
    m_config.LoadSettings();
}

void CMultiPageLogic::OnSettingComboChanged()
{
    if (readControls)
        readControls();
    SaveMultiIni();
    channels.ApplyChannelSettings(0);
}

void CMultiPageLogic::OnComSelChange(int n)
{
    if (!ValidChannel(n))
        return;
    if (readControls)
        readControls();
    SaveMultiIni();
    channels.ResetChannel(n);
    channels.ApplyChannelSettings(n);
}

void CMultiPageLogic::OnModuleTypeChanged()
{
    if (readControls)
        readControls();
    SaveMultiIni();
    CheckWorkOrderAndLoadFw();
}

void CMultiPageLogic::OnBnClickedStartAll()
{
    Ui([&] {
        const int mode = m_config.m_nOpMode;
        if (mode == OP_MANUAL) {
            if (settings.m_nAutoTest == 1) {
                power.StartRepeatedTest();
                return;
            }
            for (int n = 1; n <= kChannels; ++n)
                channels.Start(n);
            return;
        }
        // The mode is tested first, so a mode outside the range never claims m_bAutoRunning. The
        // exchange claims it in one step: a second click, or a click during the repeated test,
        // finds it set and leaves.
        if (mode < OP_ROBOT_GEN1 || mode > OP_ROBOT_GEN2 || m_bAutoRunning.exchange(true))
            return;
        m_bAutoStop = false;
        SpawnThread(&m_automationThread, [this, mode] {
            Ui([&] {
                channels.SetChannelUiState(UI_AUTO_STARTED, -1);
                display.log.clear();
            });
            if (automationLoop)
                automationLoop(mode);
            Ui([&] { channels.SetChannelUiState(UI_AUTO_ENDED, -1); });
            // The stop flag is cleared before m_bAutoRunning is released; the other way round,
            // this thread could wipe out a stop meant for a run started in between.
            m_bAutoStop = false;
            m_bAutoRunning = false;
        });
    });
}

void CMultiPageLogic::OnBnClickedStopAll()
{
    m_bAutoStop = true;
    NotifyEnd();
    // The repeated test stops after its round; a MediaTek download stops at once; the other families'
    // engines are not told. The automation loops stop at their next look.
    if (IsManual())
        channels.StopMtk();
}

// True means that the choice was taken and the check was called, not that firmware is loaded: the
// check may go on after this returns.
bool CMultiPageLogic::AcceptChosenFirmware(const std::string& path)
{
    settings.m_strFirmwarePath = path;
    if (m_config.m_nConnSqlServer == 1 && !FirmwareMatchesExpected(path, orders.m_strExpectedFw)) {
        channels.OnStatusText(0, kTextCheckFw);
        Box("Please check download firmware(在线方式)!");
        return false;
    }
    SaveMultiIni();
    CheckWorkOrderAndLoadFw();
    return true;
}

void CMultiPageLogic::AcceptSettings()
{
    fetch.m_nFetchState = 0;
    // Saved before the check below, because CheckWorkOrderAndLoadFw reads m_config from the ini
    // file again. The port settings also go first, since the check logs them and, in fixture mode,
    // configures the unit.
    if (!m_config.SaveSettings() && messageBox)
        messageBox("Cannot write the settings to " + m_config.m_strIniPath);
    ApplyRobotPortSettings();
    CheckWorkOrderAndLoadFw();
}

// The robot and the fixture unit take the same configured port and baud rate; their settings here
// differ only in rtsControl.
void CMultiPageLogic::ApplyRobotPortSettings()
{
    const int port = m_config.RobotPort();
    const std::uint32_t baud = m_config.RobotBaud();
    for (CComThr* com : {&robot.m_comRobot, &fixtures.m_comPlc}) {
        com->comPort = port;
        com->baudRate = baud;
        com->byteSize = 8;
        com->parity = 0;
        com->stopBits = 0;
        com->flowControl = 0;
        com->dtrControl = 1;
    }
    robot.m_comRobot.rtsControl = 1;
    fixtures.m_comPlc.rtsControl = 0;
}

void CMultiPageLogic::OnDestroy()
{
    m_bAutoStop = true;
    NotifyEnd();
    reports.CloseChannelLogs();
    channels.ClosePorts();
}

void CMultiPageLogic::StatusText(int channel, const std::string& text)
{
    // The lambda refers to the caller's text instead of copying it, so Ui has to finish running it
    // before it returns.
    Ui([&] { channels.OnStatusText(channel, text); });
}

void CMultiPageLogic::ProgressPercent(int channel, int percent)
{
    Ui([&] { channels.OnProgressPercent(channel, percent); });
}

void CMultiPageLogic::ProgressPos(int channel, int position)
{
    Ui([&] { channels.OnProgressPos(channel, position); });
}

void CMultiPageLogic::DlMode(int channel, int mode)
{
    Ui([&] { channels.OnDlMode(channel, mode); });
}

void CMultiPageLogic::WriteLog(int channel, const std::string& text)
{
    Ui([&] { reports.OnWriteLog(channel, text); });
}

void CMultiPageLogic::ChStart(int channel, const std::string& text)
{
    Ui([&] { channels.OnChannelStart(channel, text); });
}

}  // namespace corv::kestrow
