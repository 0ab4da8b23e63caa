#include "kestrow/frontend/example_page_logic.h"

#include <algorithm>
#include <filesystem>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "platform/ports.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

const char* const kMainSection = "Main";
const char* const kTextChooseFw = "Please choose download firmware.";
const char* const kTextNoPlatform = "Error, Tool can not detect platform name!";
const char* const kTextDoNotRemove = "Do not remove USB or terminate the downloading process before it completes.";
const char* const kTextNullFirmware = "Firmware File Path Is Null";
const char* const kFwFilter =
    "FW Files (*.txt;*.cfg;*.mbn;*.lod;*.fls;*.fwpkg)|*.txt;*.cfg;*.mbn;*.lod;*.fls;*.fwpkg|All Files (*.*)|*.*||";
const char* const kQcnFilter = "QCN Files (*.qcn;*.nvk)|*.qcn;*.nvk|All Files (*.*)|*.*||";

// Every setting and button that a reload or a run switches.
const int kSettingControls[] = {IDC_COMBO_COM,        IDC_COMBO_BAUD,        IDC_BTN_LOAD_FW,
                                IDC_BTN_START,        IDC_BTN_STOP,          IDC_COMBO_EMERG_DLOAD,
                                IDC_COMBO_OPTION,     IDC_CHECK_DEBUG_LOG,   IDC_COMBO_PORT_DLOAD,
                                IDC_COMBO_MODULE_TYPE};

int ReadIniInt(const std::string& file, const std::string& section, const char* key, int defaultValue)
{
    return ReadProfileInt(file, section, key, defaultValue);
}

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

std::string FormatLogLine(std::time_t when, const std::string& text)
{
    std::tm local{};
    int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
    if (::localtime_r(&when, &local)) {
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    return Format_Text("%d-%d-%d_%d:%d:%d <--> %s\r\n", year, month, day, hour, minute, second, text.c_str());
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

CExamplePageLogic::~CExamplePageLogic()
{
    CloseLog();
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
    m_nComNumber = ReadIniInt(m_strMainIni, kMainSection, "Com_Main", 0);
    m_nBaudIdx = ReadIniInt(m_strMainIni, kMainSection, "BR_Main", 6);
    m_strScatCfgFile = Read_Ini_String(m_strMainIni, kMainSection, "Scat_Cfg_File_Path", "");
    m_strQcnTempFile = Read_Ini_String(m_strMainIni, kMainSection, "QCN_Temp_File_Path", "");
    m_nModuleTypeIdx = ReadIniInt(m_strMainIni, kMainSection, "ORBEXU_Name", 0);
}

bool CExamplePageLogic::SaveMainIni()
{
    bool ok = Write_Ini_Int(m_strMainIni, kMainSection, "Com_Main", m_nComNumber);
    ok = Write_Ini_Int(m_strMainIni, kMainSection, "BR_Main", m_nBaudIdx) && ok;
    ok = WriteProfileString(m_strMainIni, kMainSection, "Scat_Cfg_File_Path", m_strScatCfgFile).ok() && ok;
    ok = WriteProfileString(m_strMainIni, kMainSection, "QCN_Temp_File_Path", m_strQcnTempFile).ok() && ok;
    ok = Write_Ini_Int(m_strMainIni, kMainSection, "ORBEXU_Name", m_nModuleTypeIdx) && ok;
    if (!ok)
        std::fprintf(stderr, "Kestrow: cannot write the settings to %s\n", m_strMainIni.c_str());
    return ok;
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
        // The stored port is gone: keep it, marked, rather than take another device in its place.
        display.portItems.push_back(Format_Text("COM%d (not present)", m_nComNumber));
        m_ports.push_back({m_nComNumber, {}});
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
    if (m_nComIdx >= 0 && static_cast<std::size_t>(m_nComIdx) < m_ports.size() && !m_bUsbEntry)
        m_nComNumber = m_ports[static_cast<std::size_t>(m_nComIdx)].number;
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
    m_nLastPercent = 0;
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

void CExamplePageLogic::ReloadPage()
{
    for (int id : kSettingControls)
        Enable(id, false);
    LoadMainIni();
    if (LoadFirmware()) {
        EnableControls();
    } else {
        Enable(IDC_COMBO_COM, PortRuleEnabled());
        Enable(IDC_COMBO_BAUD, m_nPlatform != FW_PLATFORM_INTEL);
        Enable(IDC_BTN_LOAD_FW, true);
        for (int id : {IDC_BTN_START, IDC_BTN_STOP, IDC_COMBO_EMERG_DLOAD, IDC_CHECK_DEBUG_LOG, IDC_COMBO_PORT_DLOAD})
            Enable(id, false);
        Enable(IDC_COMBO_OPTION, true);
        Enable(IDC_COMBO_MODULE_TYPE, true);
    }
    FillComCombo();
    ApplyPortSettings();
}

CExamplePageLogic::FileChoice CExamplePageLogic::LoadButtonChoice() const
{
    if (m_nPlatform == FW_PLATFORM_QUALCOMM && m_nOptionIdx == 1)
        return {true, kQcnFilter, m_strQcnTempFile};
    if (m_nPlatform == FW_PLATFORM_QUALCOMM && m_nOptionIdx == 2)
        return {false, kQcnFilter, m_strQcnTempFile};
    return {false, kFwFilter, m_strScatCfgFile};
}

void CExamplePageLogic::AcceptChosenFile(const std::string& path)
{
    if (m_nPlatform == FW_PLATFORM_QUALCOMM && (m_nOptionIdx == 1 || m_nOptionIdx == 2)) {
        m_strQcnTempFile = path;
        if (m_nOptionIdx == 1) {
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

bool CExamplePageLogic::LoadFirmware()
{
    ResetDisplay();
    display.rows.clear();
    bool ok = false;
    const bool qcnOnly = m_nPlatform == FW_PLATFORM_QUALCOMM && (m_nOptionIdx == 1 || m_nOptionIdx == 2);
    if (m_nPlatform == FW_PLATFORM_QUALCOMM && m_nOptionIdx == 1)
        display.loadCaption = "Set Backup File";
    else if (m_nPlatform == FW_PLATFORM_QUALCOMM && m_nOptionIdx == 2)
        display.loadCaption = "Load Restore File";
    else
        display.loadCaption = "Load FW Files";

    auto loaded = [&] {
        if (qcnOnly)
            return true;
        if (m_strScatCfgFile.empty()) {
            OnStatusText(kTextChooseFw);
            return false;
        }
        if (!GetPlatformFromFileExt(m_strScatCfgFile, &m_nPlatform)) {
            OnStatusText(kTextNoPlatform);
            return false;
        }
        FillOptionCombo(m_nPlatform);
        switch (m_nPlatform) {
        case FW_PLATFORM_MTK: return LoadMtkFirmware();
        case FW_PLATFORM_QUALCOMM: return LoadQualcommFirmware();
        case FW_PLATFORM_RDA: return LoadRdaFirmware();
        case FW_PLATFORM_INTEL: return LoadIntelFirmware();
        case FW_PLATFORM_NBIOT: return LoadNbiotFirmware();
        default: return false;
        }
    };
    if (loaded()) {
        switch (m_nPlatform) {
        case FW_PLATFORM_MTK: ok = ApplyMtkOptions(m_mtk->moduleName); break;
        case FW_PLATFORM_QUALCOMM: ok = ApplyQualcommOptions(); break;
        case FW_PLATFORM_RDA: ok = ApplyRdaOptions(); break;
        case FW_PLATFORM_INTEL: ok = ApplyIntelOptions(); break;
        case FW_PLATFORM_NBIOT: ok = ApplyNbiotOptions(); break;
        default: ok = false; break;
        }
        // Every family's run can be stopped from the page.
        if (ok)
            Show(IDC_BTN_STOP, true);
        if (ok && m_nPlatform != FW_PLATFORM_MTK)
            OnStatusText(kTextDoNotRemove);
    }
    OnResultColor(ok ? 0 : 1);
    return ok;
}

bool CExamplePageLogic::LoadMtkFirmware()
{
    IMtkEngine& mtk = *m_mtk;
    mtk.toolDir = m_strToolDir;
    m_strDaFile = m_strToolDir + "/MTK_AllInOne_DA.bin";
    auto fail = [&] {
        OnStatusText(mtk.statusText);
        return false;
    };
    if (!mtk.Load_DA_File(m_strDaFile))
        return fail();
    int mode = 0;
    if (!mtk.JUDGE_SCAT_FILE(m_strScatCfgFile, &mode))
        return fail();
    if (mode == 1) {
        Show(IDC_LABEL_MODULE_TYPE, true);
        Show(IDC_COMBO_MODULE_TYPE, true);
        const int n = static_cast<int>(display.modelItems.size());
        const std::string model =
            m_nModuleTypeIdx >= 0 && m_nModuleTypeIdx < n ? display.modelItems[static_cast<std::size_t>(m_nModuleTypeIdx)]
                                                           : std::string();
        std::string scatter;
        if (!mtk.Prepare_Download_Source(m_strScatCfgFile, model, &scatter))
            return fail();
        if (!mtk.Load_ROM_Files(scatter))
            return fail();
    } else {
        Show(IDC_LABEL_MODULE_TYPE, false);
        Show(IDC_COMBO_MODULE_TYPE, false);
        if (!mtk.Load_ROM_Files(m_strScatCfgFile))
            return fail();
    }
    if (!mtk.Get_Module_Flash_Name())
        return fail();
    // ReadFwConfig: the firmware's section of Params_Main.ini.
    m_nNvType = ReadIniInt(m_strParamsIni, mtk.moduleName, "NV_TYPE", 1);
    mtk.COMM_METHOD = ReadIniInt(m_strParamsIni, mtk.moduleName, "COMM_METHOD", 0);
    mtk.BB_CHIP = ReadIniInt(m_strParamsIni, mtk.moduleName, "BB_CHIP", 254);
    mtk.EXT_CLOCK = ReadIniInt(m_strParamsIni, mtk.moduleName, "EXT_CLOCK", 254);
    if (!mtk.LOAD_BIN_FILE())
        return fail();
    m_bFillingList = true;
    AddFileRow("SCAT", m_strScatCfgFile, true);
    AddFileRow("DA", m_strDaFile, true);
    std::string folder;
    Get_File_Directory(m_strScatCfgFile, &folder);
    for (const MTK_ROM_ENTRY& rom : mtk.romTable) {
        if (mode == 0)
            AddFileRow(rom.name, rom.path, rom.enabled);
        else if (rom.enabled)
            AddFileRow(rom.name, folder + "/" + rom.name, true);
    }
    m_bFillingList = false;
    return true;
}

bool CExamplePageLogic::LoadQualcommFirmware()
{
    IQualcommEngine& qc = *m_qualcomm;
    if (!qc.Detect_BB_Chip(m_strScatCfgFile) || !qc.Scan_FW_Package_By_Chip(m_strScatCfgFile)) {
        OnStatusText(qc.statusText);
        return false;
    }
    qc.nvDefinitionPath = m_strToolDir + "/NvDefinition.xml";
    qc.Set_Work_Dir(m_strToolDir);
    qc.commType = 0;
    return true;
}

bool CExamplePageLogic::LoadRdaFirmware()
{
    auto fail = [&] {
        OnStatusText(m_rda.statusText);
        return false;
    };
    m_rda.fwLod = RDA_LOD_PARAMS{};
    m_rda.fwLod.cs_Name = "FW";
    m_rda.fwLod.cs_Path = m_strScatCfgFile;
    if (!m_rda.Load_Lod_File_Params(m_strScatCfgFile))
        return fail();
    const std::string ramrun = Read_Ini_String(m_strParamsIni, m_rda.flashMode, "ramrun", "");
    m_rda.ramrunLod = RDA_LOD_PARAMS{};
    m_rda.ramrunLod.cs_Name = "RamRun";
    m_rda.ramrunLod.cs_Path = m_strToolDir + "/ramrun/" + ramrun + ".lod";
    m_bFillingList = true;
    AddFileRow("RamRun", m_rda.ramrunLod.cs_Path, true);
    AddFileRow("FW", m_rda.fwLod.cs_Path, true);
    m_bFillingList = false;
    // The set-up the RAM loader needs, named where it is missing.
    if (ramrun.empty()) {
        OnStatusText(Format_Text("ERROR, %s has no \"ramrun\" key in section [%s]!", m_strParamsIni.c_str(),
                                 m_rda.flashMode.c_str()));
        return false;
    }
    std::error_code missing;
    if (!std::filesystem::is_regular_file(m_rda.ramrunLod.cs_Path, missing)) {
        OnStatusText(Format_Text("ERROR, The RAM loader %s is missing!", m_rda.ramrunLod.cs_Path.c_str()));
        return false;
    }
    if (!m_rda.Load_Lod_File(&m_rda.fwLod) || !m_rda.Load_Lod_File(&m_rda.ramrunLod))
        return fail();
    m_rda.bytesTotal = m_rda.fwLod.dw_File_Size + m_rda.ramrunLod.dw_File_Size;
    return true;
}

bool CExamplePageLogic::LoadIntelFirmware()
{
    if (!m_intel.LOAD_FW_FILE(m_strScatCfgFile)) {
        OnStatusText(m_intel.statusText);
        return false;
    }
    m_intel.usbNumberMode = ReadIniInt(m_strParamsIni, "INTEL", "DL_TYPE", 0);
    m_intel.toolDir = m_strToolDir;
    return true;
}

bool CExamplePageLogic::LoadNbiotFirmware()
{
    if (!m_nbiot.LOAD_FW_FILE(m_strScatCfgFile)) {
        OnStatusText(m_nbiot.statusText);
        return false;
    }
    m_nbiot.toolDir = m_strToolDir;
    return true;
}

void CExamplePageLogic::ReadOptionSelections(int platform, const std::string& section, int* operation)
{
    if (display.IsShown(IDC_COMBO_OPTION))
        *operation = m_nOptionIdx;
    else if (platform == FW_PLATFORM_MTK)
        *operation = ReadIniInt(m_strParamsIni, section, "OP_TYPE", 2);
    else
        *operation = 0;
    if (!display.IsShown(IDC_COMBO_EMERG_DLOAD))
        m_nEmergDloadIdx = 0;
    if (!display.IsShown(IDC_CHECK_DEBUG_LOG))
        m_bDebugLog = 0;
    if (!display.IsShown(IDC_COMBO_PORT_DLOAD))
        m_nPortDloadIdx = 0;
}

bool CExamplePageLogic::ApplyMtkOptions(const std::string& section)
{
    int operation = 0;
    ReadOptionSelections(FW_PLATFORM_MTK, section, &operation);
    m_mtk->operation = operation;
    m_mtk->Set_Debug_Log_Enable(m_bDebugLog != 0);
    SetProgress(0, operation == 0 ? 400 : 300);
    if (operation == 2) {
        // These two fail without a text of their own: the status stays as it is and turns red.
        if (!m_mtk->Load_Nv_Type_File(m_nNvType, m_strToolDir))
            return false;
        if (!m_mtk->Init_META())
            return false;
    }
    OnStatusText("");
    return true;
}

bool CExamplePageLogic::ApplyQualcommOptions()
{
    IQualcommEngine& qc = *m_qualcomm;
    int operation = 0;
    ReadOptionSelections(FW_PLATFORM_QUALCOMM, "", &operation);
    qc.ctrlDlType = m_nEmergDloadIdx;
    qc.ctrlDloadPort = m_nPortDloadIdx;
    const bool anyExtra = std::any_of(qc.extras.begin(), qc.extras.end(), [](const QC_ITEM& i) { return i.present; });
    const std::string backupPath = m_strToolDir + "/qcn_backup";
    switch (operation) {
    case 0:
        qc.downloadFlag = true;
        qc.formatFlag = qc.efsImagePresent;
        qc.qcnAFlag = qc.qcnA.present;
        qc.backupFlag = qc.restoreFlag = false;
        qc.qcnBItem = {"QCN-B", "", false, false};
        qc.optionFlag = anyExtra;
        break;
    case 1:
        qc.downloadFlag = qc.formatFlag = qc.qcnAFlag = false;
        qc.backupFlag = true;
        qc.restoreFlag = false;
        qc.qcnBItem = {"QCN-BACKUP", m_strQcnTempFile, true, false};
        qc.optionFlag = false;
        break;
    case 2:
        qc.downloadFlag = qc.formatFlag = qc.qcnAFlag = false;
        qc.backupFlag = false;
        qc.restoreFlag = true;
        qc.qcnBItem = {"QCN-RESTORE", m_strQcnTempFile, true, false};
        qc.optionFlag = false;
        break;
    case 3:
    case 4:
        qc.downloadFlag = qc.formatFlag = true;
        qc.qcnAFlag = operation == 4;
        qc.backupFlag = qc.restoreFlag = true;
        qc.qcnBItem = {"QCN-B", backupPath, true, false};
        qc.optionFlag = anyExtra;
        break;
    default: break;
    }

    m_bFillingList = true;
    if (qc.downloadFlag) {
        const int chip = qc.QC_BB_CHIP;
        if (chip >= 0 && chip <= 2) {
            for (const QC_ITEM& item : qc.programmers)
                AddFileRow(item.name, item.path, true);
        } else if (chip == 3 || chip == 7 || chip == 8) {
            for (const QC_ITEM& item : qc.programmers)
                AddFileRow(item.name, item.path, item.ticked);
        } else {
            AddFileRow("File_Path", qc.packagePath, true);
        }
        for (const QC_ITEM* item : {&qc.partition, &qc.nextFixed})
            if (item->present)
                AddFileRow(item->name, item->path, true);
        for (const QC_ITEM& item : qc.images)
            if (item.present)
                AddFileRow(item.name, item.path, true);
        if (qc.efs.present)
            AddFileRow(qc.efs.name, qc.efs.path, qc.formatFlag);
        if (qc.qcnA.present)
            AddFileRow(qc.qcnA.name, qc.qcnA.path, qc.qcnAFlag);
        for (const QC_ITEM* item : {&qc.sbl2Temp, &qc.appsblTemp})
            if (item->present)
                AddFileRow(item->name, item->path, true);
    }
    if (qc.optionFlag)
        for (const QC_ITEM& item : qc.extras)
            if (item.present)
                AddFileRow(item.name, item.path, true);
    for (const QC_ITEM& item : qc.furtherOptional)
        if (item.present)
            AddFileRow(item.name, item.path, true);
    if (qc.backupFlag || qc.restoreFlag)
        AddFileRow(qc.qcnBItem.name, qc.qcnBItem.path, true);
    m_bFillingList = false;

    if (!qc.Check_FW_Files())
        return false;
    if (qc.downloadFlag && !qc.Load_FW_Files()) {
        OnStatusText(qc.statusText);
        return false;
    }
    SetProgress(0, 1000);
    OnStatusText("");
    return true;
}

bool CExamplePageLogic::ApplyRdaOptions()
{
    SetProgress(0, 1000);
    OnStatusText("");
    return true;
}

bool CExamplePageLogic::ApplyIntelOptions()
{
    int operation = 0;
    ReadOptionSelections(FW_PLATFORM_INTEL, "", &operation);
    m_intel.eraseMode = operation;
    m_intel.logFlag = m_bDebugLog != 0;
    m_bFillingList = true;
    for (const FLS_ITEM& item : m_intel.flsItems)
        AddFileRow(item.name, item.path, item.present);
    m_bFillingList = false;
    SetProgress(0, 1000);
    // A list that cannot be read is not reported; the engine finds its module's channel when it runs.
    m_intel.usbDevNames.clear();
    if (Get_Reg_Usb_Dev_List(m_intel.usbDevId, &m_intel.usbDevNames))
        m_intel.usbDevCount = static_cast<int>(m_intel.usbDevNames.size());
    else
        m_intel.usbDevCount = 0;
    killProcess(kIntelToolName);
    OnStatusText("");
    return true;
}

bool CExamplePageLogic::ApplyNbiotOptions()
{
    if (!m_nbiot.LOAD_FW_FILE(m_strScatCfgFile)) {
        OnStatusText(m_nbiot.statusText);
        return false;
    }
    SetProgress(0, 1000);
    m_nBaudIdx = 0;
    m_nComIdx = 0;
    m_nComNumber = 0;  // the first listed port
    OnStatusText("");
    m_nbiot.toolDir = m_strToolDir;
    if (m_nbiot.packageItem.name.empty() || m_nbiot.packageItem.path.empty()) {
        OnStatusText(kTextNullFirmware);
        return false;
    }
    m_bFillingList = true;
    AddFileRow(m_nbiot.packageItem.name, m_nbiot.packageItem.path, true);
    m_bFillingList = false;
    return true;
}

void CExamplePageLogic::FillOptionCombo(int platform)
{
    display.optionItems.clear();
    switch (platform) {
    case FW_PLATFORM_MTK:
        display.optionItems = {"Download FW and Format", "Upgrade FW Only", "Upgrade FW and Clear User Data"};
        for (int id : {IDC_LABEL_EMERG_DLOAD, IDC_COMBO_EMERG_DLOAD, IDC_LABEL_PORT_DLOAD, IDC_COMBO_PORT_DLOAD})
            Show(id, false);
        if (m_nOptionIdx > 2)
            m_nOptionIdx = 2;
        break;
    case FW_PLATFORM_QUALCOMM:
        display.optionItems = {"Download MBN & QCN", "Backup QCN", "Restore QCN", "Backup & Restore QCN + Download MBN",
                               "Backup & Restore QCN + Download MBN & QCN"};
        if (m_nOptionIdx > 4)
            m_nOptionIdx = 0;
        for (int id : {IDC_CHECK_DEBUG_LOG, IDC_LABEL_MODULE_TYPE, IDC_COMBO_MODULE_TYPE})
            Show(id, false);
        break;
    case FW_PLATFORM_RDA:
    case FW_PLATFORM_NBIOT:
        for (int id : {IDC_LABEL_EMERG_DLOAD, IDC_COMBO_EMERG_DLOAD, IDC_LABEL_PORT_DLOAD, IDC_COMBO_PORT_DLOAD,
                       IDC_CHECK_DEBUG_LOG, IDC_LABEL_MODULE_TYPE, IDC_COMBO_MODULE_TYPE})
            Show(id, false);
        break;
    case FW_PLATFORM_INTEL:
        display.optionItems = {"Download FW", "Download FW and Format"};
        for (int id : {IDC_LABEL_EMERG_DLOAD, IDC_COMBO_EMERG_DLOAD, IDC_LABEL_PORT_DLOAD, IDC_COMBO_PORT_DLOAD,
                       IDC_LABEL_MODULE_TYPE, IDC_COMBO_MODULE_TYPE})
            Show(id, false);
        if (m_nOptionIdx >= 2)
            m_nOptionIdx = 0;
        break;
    default: return;
    }
    display.optionSel = m_nOptionIdx < static_cast<int>(display.optionItems.size()) ? m_nOptionIdx : -1;
}

void CExamplePageLogic::AddFileRow(const std::string& name, const std::string& path, bool tick)
{
    display.rows.push_back({name, path, tick});
}

void CExamplePageLogic::SetProgress(int pos, int max)
{
    display.progressPos = pos;
    display.progressMax = max;
    display.progressStep = 1;
    m_nLastPercent = 0;
}

void CExamplePageLogic::BeginRun()
{
    for (int id : kSettingControls)
        Enable(id, false);
    Enable(IDC_BTN_STOP, true);
    ResetDisplay();
    m_tStart = now();
    display.elapsed = "0 s";
}

int CExamplePageLogic::RunEngine()
{
    switch (m_nPlatform) {
    case FW_PLATFORM_MTK: return m_mtk->Download_FW();
    case FW_PLATFORM_QUALCOMM: {
        const int result = m_qualcomm->Download_FW();
        const int chip = m_qualcomm->QC_BB_CHIP;
        if (chip == 2) {
            killProcess("fastboot");
        } else if ((chip >= 3 && chip <= 7) || chip == 9) {
            killProcess("QSaharaServer.exe");
            killProcess("fh_loader.exe");
        }
        return result;
    }
    case FW_PLATFORM_RDA: return m_rda.Download_FW();
    case FW_PLATFORM_INTEL: {
        const int result = m_intel.Download_FW();
        killProcess(kIntelToolName);
        return result;
    }
    case FW_PLATFORM_NBIOT: return m_nbiot.Download_FW();
    default: return kUnknownPlatform;
    }
}

void CExamplePageLogic::FinishRun(int result)
{
    if (result == kUnknownPlatform)
        Box("ERROR, 103");
    OnResultColor(result == 0 ? 2 : 1);
    display.elapsed = ElapsedText();
    CloseLog();
    EnableControls();
}

void CExamplePageLogic::Stop()
{
    // Only the running engine acts on it; the others reset it when their next run starts.
    m_mtk->Request_Stop();
    m_qualcomm->Request_Stop();
    for (CEngineCommon* engine : {static_cast<CEngineCommon*>(&m_rda), static_cast<CEngineCommon*>(&m_intel),
                                  static_cast<CEngineCommon*>(&m_nbiot)})
        engine->stopRequest.store(1);
}

std::string CExamplePageLogic::ElapsedText() const
{
    return Format_Text("%d s", static_cast<int>(now() - m_tStart));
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
    if (m_bShowOption)
        display.optionSel = m_nOptionIdx < static_cast<int>(display.optionItems.size()) ? m_nOptionIdx : -1;
    else
        ReloadPage();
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

void CExamplePageLogic::OnStatusText(const std::string& text)
{
    display.status = text;
}

void CExamplePageLogic::OnProgressPercent(int percent)
{
    if (percent == m_nLastPercent)
        return;
    m_nLastPercent = percent;
    const int steps = percent - display.progressPos % 100;
    for (int i = 0; i < steps; ++i)
        display.progressPos = std::min(display.progressPos + display.progressStep, display.progressMax);
}

void CExamplePageLogic::OnProgressPos(int position)
{
    display.progressPos = position;
}

void CExamplePageLogic::OnResultColor(int color)
{
    switch (color) {
    case 0: display.statusColor = kColorNone; break;
    case 1: display.statusColor = kColorFail; break;
    case 2: display.statusColor = kColorPass; break;
    default: break;
    }
}

void CExamplePageLogic::OnDlMode(int mode)
{
    if (m_nPlatform != FW_PLATFORM_QUALCOMM)
        return;
    if (mode == 1)
        OnStatusText("DL-EMERG");
    else if (mode == 2)
        OnStatusText("DL-NORMAL");
}

void CExamplePageLogic::WriteLogLine(const std::string& text)
{
    if (m_nLogState == 0) {
        m_fileLog = std::fopen(m_strLogFile.c_str(), "ab");
        if (!m_fileLog) {
            m_nLogState = -1;
            Box("ERROR, 打开LOG文件失败!");
            return;
        }
        m_nLogState = 1;
    }
    if (m_nLogState == 1) {
        const std::string line = FormatLogLine(now(), text);
        std::fwrite(line.data(), 1, line.size(), m_fileLog);
        std::fflush(m_fileLog);
    }
}

void CExamplePageLogic::CloseLog()
{
    if (m_fileLog) {
        std::fclose(m_fileLog);
        m_fileLog = nullptr;
        m_nLogState = 0;
    }
}

void CExamplePageLogic::OnDestroy()
{
    m_qualcomm->Close_Port();
    CloseLog();
}

}  // namespace corv::kestrow
