// The single-port page: its settings files, its port list and port settings, the reload and the hidden settings.
#include "kestrow/frontend/example_page_logic.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "platform/ports.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

const char* const kMainSection = "Main";
const char* const kFwFilter =
    "FW Files (*.txt;*.cfg;*.mbn;*.lod;*.fls;*.fwpkg)|*.txt;*.cfg;*.mbn;*.lod;*.fls;*.fwpkg|All Files (*.*)|*.*||";
const char* const kQcnFilter = "QCN Files (*.qcn;*.nvk)|*.qcn;*.nvk|All Files (*.*)|*.*||";

// Every setting and button that a reload or a run switches.
const int kSettingControls[] = {IDC_COMBO_COM,        IDC_COMBO_BAUD,        IDC_BTN_LOAD_FW,
                                IDC_BTN_START,        IDC_BTN_STOP,          IDC_COMBO_EMERG_DLOAD,
                                IDC_COMBO_OPTION,     IDC_CHECK_DEBUG_LOG,   IDC_COMBO_PORT_DLOAD,
                                IDC_COMBO_MODULE_TYPE};

}  // namespace

BaudChoice BaudFromIndex(int baudIdx)
{
    static const BaudChoice kTable[] = {{8, 9600},   {7, 19200},  {6, 38400},  {5, 57600},
                                        {4, 115200}, {3, 230400}, {2, 460800}, {1, 921600}};
    if (baudIdx < 0 || baudIdx > 7)
        return {2, 460800};
    return kTable[baudIdx];
}

PortLister SystemPortLister()
{
    return [](std::vector<PortChoice>* ports, int capacity) {
        ports->clear();
        std::vector<int> numbers(static_cast<std::size_t>(std::max(capacity, 0)));
        int count = 0;
        if (!Get_Com_Port_List(numbers.data(), capacity, &count))
            return false;
        for (int i = 0; i < count; ++i) {
            auto path = Com_Port_Path(numbers[static_cast<std::size_t>(i)]);
            ports->push_back({numbers[static_cast<std::size_t>(i)], path ? *path : std::string()});
        }
        return true;
    };
}

bool ExampleDisplay::IsEnabled(int id) const
{
    auto it = enabled.find(id);
    return it != enabled.end() && it->second;
}

bool ExampleDisplay::IsShown(int id) const
{
    auto it = shown.find(id);
    return it == shown.end() || it->second;
}

CExamplePageLogic::CExamplePageLogic(IEngineFactory& factory)
    : m_mtk(factory.CreateMtk()), m_qualcomm(factory.CreateQualcomm()), killProcess([](const std::string& name) {
          Kill_Process_By_Name(name);
      })
{
    // The hidden settings start hidden; the Stop button starts shown.
    for (int id : {IDC_LABEL_EMERG_DLOAD, IDC_COMBO_EMERG_DLOAD, IDC_LABEL_OPTION, IDC_COMBO_OPTION,
                   IDC_CHECK_DEBUG_LOG, IDC_LABEL_PORT_DLOAD, IDC_COMBO_PORT_DLOAD, IDC_LABEL_MODULE_TYPE,
                   IDC_COMBO_MODULE_TYPE})
        Show(id, false);
    Show(IDC_BTN_STOP, true);
}

void CExamplePageLogic::AttachEngines(IEngineSink* sink)
{
    for (CEngineCommon* engine : std::initializer_list<CEngineCommon*>{m_mtk.get(), m_qualcomm.get(), &m_rda,
                                                                       &m_intel, &m_nbiot}) {
        engine->ownerWnd = sink;
        engine->channel = 1;
    }
}

void CExamplePageLogic::Box(const std::string& text)
{
    if (messageBox)
        messageBox(text);
}

void CExamplePageLogic::CheckSettingsFiles()
{
    for (const std::string* file : {&m_strMainIni, &m_strParamsIni}) {
        if (auto loaded = ProfileFile::Load(*file); !loaded)
            Box("Settings file not used: " + loaded.error().text);
    }
}

void CExamplePageLogic::LoadModelList()
{
    const std::string models = ReadProfileString(m_strParamsIni, "ORBEXU", "MODEL", "");
    display.modelItems.clear();
    std::string items[64];
    const int n = Split_String(models, ",;", items, 64);
    for (int i = 0; i < n; ++i)
        display.modelItems.push_back(items[i]);
}

void CExamplePageLogic::LoadMainIni()
{
    m_nComNumber = ReadProfileInt(m_strMainIni, kMainSection, "Com_Main", 0);
    m_nBaudIdx = ReadProfileInt(m_strMainIni, kMainSection, "BR_Main", 6);
    m_strScatCfgFile = Read_Ini_String(m_strMainIni, kMainSection, "Scat_Cfg_File_Path", "");
    m_strQcnTempFile = Read_Ini_String(m_strMainIni, kMainSection, "QCN_Temp_File_Path", "");
    m_nModuleTypeIdx = ReadProfileInt(m_strMainIni, kMainSection, "ORBEXU_Name", 0);
}

bool CExamplePageLogic::SaveMainIni()
{
    // Every key is tried; the first refusal says why the file cannot take them (a FIFO, a folder, a full disk).
    std::string reason;
    auto write = [&](const char* key, const std::string& value) {
        if (auto written = WriteProfileString(m_strMainIni, kMainSection, key, value); !written && reason.empty())
            reason = written.error().text;
    };
    write("Com_Main", std::to_string(m_nComNumber));
    write("BR_Main", std::to_string(m_nBaudIdx));
    write("Scat_Cfg_File_Path", m_strScatCfgFile);
    write("QCN_Temp_File_Path", m_strQcnTempFile);
    write("ORBEXU_Name", std::to_string(m_nModuleTypeIdx));
    if (!reason.empty())
        OnStatusText("Cannot write the settings to " + m_strMainIni + ": " + reason);
    return reason.empty();
}

bool CExamplePageLogic::UsbOnly() const
{
    return (m_nPlatform == FW_PLATFORM_MTK && m_mtk->COMM_METHOD == 1) || m_nPlatform == FW_PLATFORM_INTEL;
}

bool CExamplePageLogic::PortRuleEnabled() const
{
    return !UsbOnly();
}

void CExamplePageLogic::FillComCombo()
{
    display.portItems.clear();
    m_ports.clear();
    m_bUsbEntry = false;
    if (UsbOnly()) {
        display.portItems.push_back("USB");
        m_bUsbEntry = true;
        Enable(IDC_COMBO_COM, false);
        m_nComIdx = 0;
        display.portSel = 0;
        return;
    }
    // The page's list holds at most 64 ports.
    if (!portLister(&m_ports, 64))
        m_ports.clear();
    m_nComIdx = -1;
    for (std::size_t i = 0; i < m_ports.size(); ++i)
        if (m_ports[i].number == m_nComNumber)
            m_nComIdx = static_cast<int>(i);
    for (const PortChoice& port : m_ports)
        display.portItems.push_back(PortDisplayName(port.number, port.devicePath));
    if (m_nComIdx < 0 && m_nComNumber > 0) {
        // The stored port is not among the listed ones: beyond the first 64, or gone. A port that is there
        // is shown by its device; one that is gone stays, marked, rather than another device in its place.
        std::string path;
        if (Is_Com_Port_Exist(m_nComNumber))
            path = Com_Port_Path(m_nComNumber).value_or(std::string());
        display.portItems.push_back(!path.empty() ? PortDisplayName(m_nComNumber, path)
                                                  : Format_Text("COM%d (not present)", m_nComNumber));
        m_ports.push_back({m_nComNumber, path});
        m_nComIdx = static_cast<int>(m_ports.size()) - 1;
    }
    if (m_nComIdx < 0 && !m_ports.empty()) {
        m_nComIdx = 0;
        m_nComNumber = m_ports[0].number;
    }
    Enable(IDC_COMBO_COM, true);
    display.portSel = m_ports.empty() ? -1 : m_nComIdx;
}

void CExamplePageLogic::ApplyPortSettings()
{
    if (m_nComIdx >= 0 && static_cast<std::size_t>(m_nComIdx) < m_ports.size() && !m_bUsbEntry) {
        m_nComNumber = m_ports[static_cast<std::size_t>(m_nComIdx)].number;
        // The list shows the port now in force: the next look at the controls reads the same entry back.
        display.portSel = m_nComIdx;
    }
    const int port = m_bUsbEntry ? 0 : m_nComNumber;
    if (m_nPlatform == FW_PLATFORM_MTK && m_mtk->COMM_METHOD == 1)
        m_mtk->comPort = 0;
    else
        m_mtk->comPort = port;
    m_qualcomm->comPort = port;
    m_rda.comPort = port;
    m_nbiot.comPort = port;
    const BaudChoice baud = BaudFromIndex(m_nBaudIdx);
    m_mtk->baudCode = baud.mtkCode;
    m_qualcomm->baudRate = static_cast<int>(baud.rate);
    m_rda.baudRate = baud.rate;
    m_qualcomm->Load_Com_Params();
}

void CExamplePageLogic::ResetDisplay()
{
    OnStatusText("");
    display.elapsed.clear();
    display.progressPos = 0;
    run.ResetProgress();
    OnResultColor(0);
}

void CExamplePageLogic::EnableControls()
{
    Enable(IDC_COMBO_COM, PortRuleEnabled());
    Enable(IDC_COMBO_BAUD, m_nPlatform != FW_PLATFORM_INTEL);
    for (int id : {IDC_BTN_LOAD_FW, IDC_BTN_START, IDC_COMBO_EMERG_DLOAD, IDC_COMBO_OPTION, IDC_CHECK_DEBUG_LOG,
                   IDC_COMBO_PORT_DLOAD, IDC_COMBO_MODULE_TYPE})
        Enable(id, true);
    Enable(IDC_BTN_STOP, false);
    if (m_bUsbEntry)
        Enable(IDC_COMBO_COM, false);
}

void CExamplePageLogic::DisableSettingControls()
{
    for (int id : kSettingControls)
        Enable(id, false);
}

void CExamplePageLogic::EnableAfterFailedLoad()
{
    Enable(IDC_COMBO_COM, PortRuleEnabled());
    Enable(IDC_COMBO_BAUD, m_nPlatform != FW_PLATFORM_INTEL);
    Enable(IDC_BTN_LOAD_FW, true);
    for (int id : {IDC_BTN_START, IDC_BTN_STOP, IDC_COMBO_EMERG_DLOAD, IDC_CHECK_DEBUG_LOG, IDC_COMBO_PORT_DLOAD})
        Enable(id, false);
    Enable(IDC_COMBO_OPTION, true);
    Enable(IDC_COMBO_MODULE_TYPE, true);
}

void CExamplePageLogic::ReloadPage()
{
    DisableSettingControls();
    LoadMainIni();
    // An error that escapes the load (memory running out for a huge file, a library's own exception) fails
    // it like a refused file: the file is named with the reason, the rows of the files scanned before it go,
    // Stop follows the file's family, the page stays usable; the error goes on to whoever reports it.
    auto failed = [this](const std::string& reason) {
        const bool qcnOnly = QcnStep() != 0;
        const std::string& file = qcnOnly ? m_strQcnTempFile : m_strScatCfgFile;
        OnStatusText("ERROR, " + (file.empty() ? std::string() : file + " could not be loaded: ") + reason);
        display.rows.clear();
        ShowStopForPlatform();
        OnResultColor(1);
        EnableAfterFailedLoad();
        FillComCombo();
        ApplyPortSettings();
    };
    bool loaded = false;
    try {
        loaded = LoadFirmware();
    } catch (const std::bad_alloc& e) {
        failed(std::string("there is not enough memory (") + e.what() + ")");
        throw;
    } catch (const std::exception& e) {
        failed(e.what());
        throw;
    } catch (...) {
        failed("the firmware load ended with an unknown error");
        throw;
    }
    if (loaded)
        EnableControls();
    else
        EnableAfterFailedLoad();
    FillComCombo();
    ApplyPortSettings();
}

int CExamplePageLogic::QcnStep() const
{
    if (m_nPlatform != FW_PLATFORM_QUALCOMM || !display.IsShown(IDC_COMBO_OPTION))
        return 0;
    return m_nOptionIdx == 1 || m_nOptionIdx == 2 ? m_nOptionIdx : 0;
}

CExamplePageLogic::FileChoice CExamplePageLogic::LoadButtonChoice() const
{
    if (QcnStep() == 1)
        return {true, kQcnFilter, m_strQcnTempFile};
    if (QcnStep() == 2)
        return {false, kQcnFilter, m_strQcnTempFile};
    return {false, kFwFilter, m_strScatCfgFile};
}

void CExamplePageLogic::AcceptChosenFile(const std::string& path)
{
    if (QcnStep() != 0) {
        m_strQcnTempFile = path;
        if (QcnStep() == 1) {
            // The engine adds its own extension (".qcn" or ".nvk") to the backup.
            const fs::path p(path);
            if (p.has_extension())
                m_strQcnTempFile = (p.parent_path() / p.stem()).string();
        }
    } else {
        m_strScatCfgFile = path;
    }
    SaveMainIni();
    ReloadPage();
}

bool CExamplePageLogic::ToggleEmergDload()
{
    if (m_nPlatform != FW_PLATFORM_QUALCOMM)
        return false;
    m_bShowEmergDload = !m_bShowEmergDload;
    Show(IDC_LABEL_EMERG_DLOAD, m_bShowEmergDload);
    Show(IDC_COMBO_EMERG_DLOAD, m_bShowEmergDload);
    if (!m_bShowEmergDload)
        ReloadPage();
    return true;
}

bool CExamplePageLogic::ToggleOption()
{
    if (m_nPlatform != FW_PLATFORM_MTK && m_nPlatform != FW_PLATFORM_QUALCOMM && m_nPlatform != FW_PLATFORM_INTEL)
        return false;
    m_bShowOption = !m_bShowOption;
    Show(IDC_LABEL_OPTION, m_bShowOption);
    Show(IDC_COMBO_OPTION, m_bShowOption);
    if (m_bShowOption) {
        // The list opens on the operation in force; while it was hidden that came from the firmware's settings,
        // not from the list, so its last entry would show an operation that is not the one a Start runs.
        if (m_nOperationInForce >= 0 && m_nOperationInForce < static_cast<int>(display.optionItems.size()))
            m_nOptionIdx = m_nOperationInForce;
        display.optionSel = m_nOptionIdx < static_cast<int>(display.optionItems.size()) ? m_nOptionIdx : -1;
        // After a load that failed, the list shows the operation last chosen in it: the load button follows it.
        ShowLoadCaption();
    } else {
        ReloadPage();
    }
    return true;
}

bool CExamplePageLogic::ToggleDebugLog()
{
    if (m_nPlatform != FW_PLATFORM_MTK && m_nPlatform != FW_PLATFORM_QUALCOMM && m_nPlatform != FW_PLATFORM_INTEL)
        return false;
    m_bShowDebugLog = !m_bShowDebugLog;
    Show(IDC_CHECK_DEBUG_LOG, m_bShowDebugLog);
    if (!m_bShowDebugLog)
        ReloadPage();
    return true;
}

bool CExamplePageLogic::TogglePortDload()
{
    if (m_nPlatform != FW_PLATFORM_QUALCOMM)
        return false;
    m_bShowPortDload = !m_bShowPortDload;
    Show(IDC_LABEL_PORT_DLOAD, m_bShowPortDload);
    Show(IDC_COMBO_PORT_DLOAD, m_bShowPortDload);
    if (!m_bShowPortDload)
        ReloadPage();
    return true;
}

void CExamplePageLogic::UpdateConfigTitle()
{
    const bool advanced = m_bShowEmergDload || m_bShowOption || m_bShowDebugLog || m_bShowPortDload;
    display.configTitle = advanced ? "Config Advanced" : "Config";
}

}  // namespace corv::kestrow
