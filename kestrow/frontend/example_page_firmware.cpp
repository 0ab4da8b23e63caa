// The single-port page's firmware load of each family, its options and the file list it shows.
#include "kestrow/frontend/example_page_logic.h"

#include <algorithm>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "platform/bounded_file.h"
#include "platform/profile.h"

namespace corv::kestrow {
namespace {

const char* const kTextChooseFw = "Please choose download firmware.";
const char* const kTextNoPlatform = "Error, Tool can not detect platform name!";
const char* const kTextDoNotRemove = "Do not remove USB or terminate the downloading process before it completes.";
const char* const kTextNullFirmware = "Firmware File Path Is Null";

}  // namespace

void CExamplePageLogic::ShowLoadCaption()
{
    if (QcnStep() == 1)
        display.loadCaption = "Set Backup File";
    else if (QcnStep() == 2)
        display.loadCaption = "Load Restore File";
    else
        display.loadCaption = "Load FW Files";
}

// Works in two stages: the family's Load method reads the firmware, then its Apply method turns
// the page's options into engine settings. A failure in either stage skips what follows it, but
// the Stop button and the result colour are still brought up to date at the end.
bool CExamplePageLogic::LoadFirmware()
{
    ResetDisplay();
    display.rows.clear();
    // Stays -1 until ReadOptionSelections records an operation. A load refused before that leaves
    // it so, as do RDA and NB-IoT, whose Apply methods do not call it.
    m_nOperationInForce = -1;
    bool ok = false;
    const bool qcnOnly = QcnStep() != 0;
    ShowLoadCaption();

    auto loaded = [&] {
        // A QCN step on its own needs no firmware file, so m_nPlatform and the engine's fields
        // stay as they were, and the second stage runs for that platform.
        if (qcnOnly)
            return true;
        if (m_strScatCfgFile.empty()) {
            OnStatusText(kTextChooseFw);
            return false;
        }
        // The family follows the file's type even when the file itself is refused below, so that the page
        // (its Stop button) does not go on showing the family loaded before.
        if (!GetPlatformFromFileExt(m_strScatCfgFile, &m_nPlatform)) {
            OnStatusText(kTextNoPlatform);
            return false;
        }
        // A remembered path that names a FIFO or a device is refused with its reason: reading it could wait
        // for ever on the window's thread.
        if (auto regular = CheckRegularFile(m_strScatCfgFile); !regular && regular.error().kind != ErrorKind::NotFound) {
            // A file that does not exist passes this check and goes on to the family's loader.
            OnStatusText("ERROR, " + regular.error().text);
            return false;
        }
        // Has to come before the options are applied: it brings m_nOptionIdx into the family's
        // range and hides controls, and ReadOptionSelections looks at both.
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
        // The Apply methods end by blanking the status, so the warning is sent after them. For
        // MediaTek the status stays blank.
        if (ok && m_nPlatform != FW_PLATFORM_MTK)
            OnStatusText(kTextDoNotRemove);
    }
    ShowStopForPlatform();
    OnResultColor(ok ? 0 : 1);
    return ok;
}

// With no platform known yet the button is left as it is.
void CExamplePageLogic::ShowStopForPlatform()
{
    // Only a MediaTek run can be stopped from the page: a flash of the other families stopped half-way can
    // leave a module that no longer starts, so their Stop button goes, whether their firmware loaded or was
    // refused, and the operator is told to wait.
    if (m_nPlatform == FW_PLATFORM_MTK)
        Show(IDC_BTN_STOP, true);
    else if (m_nPlatform != FW_PLATFORM_NONE)
        Show(IDC_BTN_STOP, false);
}

// Follows a fixed order: the DA file, the kind of the chosen file, the ROM files, the module's
// name, the settings stored under that name, and last the binaries. Each failing engine call
// leaves its reason in statusText, which fail passes on to the page.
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
    // In mode 1 the chosen file is not the scatter file itself: the engine first prepares one for
    // the selected model and gives its path in scatter. Otherwise the chosen file is loaded as it
    // stands and the model controls are hidden.
    if (mode == 1) {
        Show(IDC_LABEL_MODULE_TYPE, true);
        Show(IDC_COMBO_MODULE_TYPE, true);
        const int n = static_cast<int>(display.modelItems.size());
        // An index outside the list gives an empty model instead of reading past its end; with 3
        // items only 0 to 2 are accepted.
        const std::string model =
            m_nModuleTypeIdx >= 0 && m_nModuleTypeIdx < n ? display.modelItems[static_cast<std::size_t>(m_nModuleTypeIdx)]
                                                           : std::string();
        std::string scatter;
        if (!mtk.Prepare_Download_Source(m_strScatCfgFile, model, &scatter)) {
            // No model chosen: the engine names the empty platform; the page says what is missing.
            if (model.empty())
                mtk.statusText += n == 0 ? " The Module Type list is empty: [ORBEXU] MODEL is not set in " + m_strParamsIni
                                         : Format_Text(" No Module Type is chosen (entry %d of %d).", m_nModuleTypeIdx, n);
            return fail();
        }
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
    m_nNvType = ReadProfileInt(m_strParamsIni, mtk.moduleName, "NV_TYPE", 1);
    // These fields are set on the page's side and reach the engine with the copy that
    // LOAD_BIN_FILE makes first, so they have to be read before that call.
    mtk.COMM_METHOD = ReadProfileInt(m_strParamsIni, mtk.moduleName, "COMM_METHOD", 0);
    mtk.BB_CHIP = ReadProfileInt(m_strParamsIni, mtk.moduleName, "BB_CHIP", 254);
    mtk.EXT_CLOCK = ReadProfileInt(m_strParamsIni, mtk.moduleName, "EXT_CLOCK", 254);
    if (!mtk.LOAD_BIN_FILE())
        return fail();
    m_bFillingList = true;
    AddFileRow("SCAT", m_strScatCfgFile, true);
    AddFileRow("DA", m_strDaFile, true);
    std::string folder;
    Get_File_Directory(m_strScatCfgFile, &folder);
    for (const MTK_ROM_ENTRY& rom : mtk.romTable) {
        // Mode 0 lists each ROM under its own path, ticked or not. Otherwise only enabled ROMs
        // appear, and their paths are built from the chosen file's folder: folder /fw and name
        // boot.bin give /fw/boot.bin.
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
    // The scan runs only once the chip is detected, so statusText holds the reason of whichever
    // call failed.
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
    // Starting from a fresh value keeps nothing of a file loaded earlier; the RAM loader's entry
    // below is treated the same way.
    m_rda.fwLod = RDA_LOD_PARAMS{};
    m_rda.fwLod.cs_Name = "FW";
    m_rda.fwLod.cs_Path = m_strScatCfgFile;
    if (!m_rda.Load_Lod_File_Params(m_strScatCfgFile))
        return fail();
    // The flash mode serves as the section name, and the key's value names the file: a value of
    // "abc" gives ramrun/abc.lod under the tool folder.
    const std::string ramrun = Read_Ini_String(m_strParamsIni, m_rda.flashMode, "ramrun", "");
    m_rda.ramrunLod = RDA_LOD_PARAMS{};
    m_rda.ramrunLod.cs_Name = "RamRun";
    m_rda.ramrunLod.cs_Path = m_strToolDir + "/ramrun/" + ramrun + ".lod";
    m_bFillingList = true;
    // The rows go in before the checks below, so the operator sees which paths were tried even
    // when the load is refused.
    AddFileRow("RamRun", m_rda.ramrunLod.cs_Path, true);
    AddFileRow("FW", m_rda.fwLod.cs_Path, true);
    m_bFillingList = false;
    // The set-up the RAM loader needs, named where it is missing.
    if (ramrun.empty()) {
        OnStatusText(Format_Text("ERROR, %s has no \"ramrun\" key in section [%s]!", m_strParamsIni.c_str(),
                                 m_rda.flashMode.c_str()));
        return false;
    }
    // Unlike the check in LoadFirmware, a missing file is an error here and gets its own text.
    if (auto regular = CheckRegularFile(m_rda.ramrunLod.cs_Path); !regular) {
        if (regular.error().kind == ErrorKind::NotFound)
            OnStatusText(Format_Text("ERROR, The RAM loader %s is missing!", m_rda.ramrunLod.cs_Path.c_str()));
        else
            OnStatusText("ERROR, " + regular.error().text);
        return false;
    }
    if (!m_rda.Load_Lod_File(&m_rda.fwLod) || !m_rda.Load_Lod_File(&m_rda.ramrunLod))
        return fail();
    // The total spans both files, so it is taken after both are loaded: 4000 and 1000 bytes give
    // 5000.
    m_rda.bytesTotal = m_rda.fwLod.dw_File_Size + m_rda.ramrunLod.dw_File_Size;
    return true;
}

bool CExamplePageLogic::LoadIntelFirmware()
{
    // The settings below are made only after a successful load; a refused file leaves them at
    // their earlier values.
    if (!m_intel.LOAD_FW_FILE(m_strScatCfgFile)) {
        OnStatusText(m_intel.statusText);
        return false;
    }
    m_intel.usbNumberMode = ReadProfileInt(m_strParamsIni, "INTEL", "DL_TYPE", 0);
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

// Takes a value from the page only while its control is shown. The fallback for a hidden option
// list is OP_TYPE of the given section for MediaTek, 2 when not set, and 0 for the other families.
void CExamplePageLogic::ReadOptionSelections(int platform, const std::string& section, int* operation)
{
    if (display.IsShown(IDC_COMBO_OPTION))
        *operation = m_nOptionIdx;
    else if (platform == FW_PLATFORM_MTK)
        *operation = ReadProfileInt(m_strParamsIni, section, "OP_TYPE", 2);
    else
        *operation = 0;
    m_nOperationInForce = *operation;
    // Resetting the index of a hidden control keeps a choice made for one family from acting on
    // the next. The two checks below do the same.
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
    // The operation reaches the engine with the next method that goes through Call, which for
    // operation 2 is Load_Nv_Type_File. The debug switch acts at once.
    m_mtk->operation = operation;
    m_mtk->Set_Debug_Log_Enable(m_bDebugLog != 0);
    run.SetProgress(0, operation == 0 ? 400 : 300);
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

// Turns the chosen operation into the engine's flags, then fills the file list from those flags,
// and only then checks and loads the files. The list is thus already shown when a check fails.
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
        // A plain download writes the EFS image and the QCN only if the package has them, while
        // operations 3 and 4 set the format flag in any case.
        qc.formatFlag = qc.efsImagePresent;
        qc.qcnAFlag = qc.qcnA.present;
        qc.backupFlag = qc.restoreFlag = false;
        qc.qcnBItem = {"QCN-B", "", false, false};
        qc.optionFlag = anyExtra;
        break;
    case 1:
        qc.downloadFlag = qc.formatFlag = qc.qcnAFlag = false;
        // Backup alone and restore alone both use the file in m_strQcnTempFile; the combined
        // operations use a path under the tool folder instead.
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
        // This is the one difference between operations 3 and 4: with 3 the package's QCN is still
        // listed if present, but without a tick.
        qc.qcnAFlag = operation == 4;
        qc.backupFlag = qc.restoreFlag = true;
        qc.qcnBItem = {"QCN-B", backupPath, true, false};
        qc.optionFlag = anyExtra;
        break;
    // Another operation leaves the flags of the previous call in force.
    default: break;
    }

    m_bFillingList = true;
    if (qc.downloadFlag) {
        const int chip = qc.QC_BB_CHIP;
        // Chips 0 to 2 list the programmers ticked, while 3, 7 and 8 keep the engine's own ticks.
        // Any other value, -1 included, gets a single row with the package path.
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
    // These rows do not depend on a flag, so they also appear for a backup or restore alone if the
    // last scan found the files.
    for (const QC_ITEM& item : qc.furtherOptional)
        if (item.present)
            AddFileRow(item.name, item.path, true);
    if (qc.backupFlag || qc.restoreFlag)
        AddFileRow(qc.qcnBItem.name, qc.qcnBItem.path, true);
    m_bFillingList = false;

    // The engine sends the reason itself when this check fails, so no text is passed on here.
    if (!qc.Check_FW_Files())
        return false;
    // A backup or restore alone has no firmware to load and skips this step.
    if (qc.downloadFlag && !qc.Load_FW_Files()) {
        OnStatusText(qc.statusText);
        return false;
    }
    run.SetProgress(0, 1000);
    OnStatusText("");
    return true;
}

// RDA has no options to read, so only the progress range and the status are reset.
bool CExamplePageLogic::ApplyRdaOptions()
{
    run.SetProgress(0, 1000);
    OnStatusText("");
    return true;
}

bool CExamplePageLogic::ApplyIntelOptions()
{
    int operation = 0;
    ReadOptionSelections(FW_PLATFORM_INTEL, "", &operation);
    // The index goes to the engine unchanged: 0 for "Download FW", 1 for "Download FW and Format".
    m_intel.eraseMode = operation;
    m_intel.logFlag = m_bDebugLog != 0;
    m_bFillingList = true;
    for (const FLS_ITEM& item : m_intel.flsItems)
        AddFileRow(item.name, item.path, item.present);
    m_bFillingList = false;
    run.SetProgress(0, 1000);
    // A list that cannot be read is not reported; the engine finds its module's channel when it runs.
    m_intel.usbDevNames.clear();
    // The count is set in both branches so that it agrees with the list; without the 0 a failed
    // read would leave the number from an earlier load.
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
    // The package is loaded here once more, after LoadNbiotFirmware, so the item checked below
    // comes from this second load.
    if (!m_nbiot.LOAD_FW_FILE(m_strScatCfgFile)) {
        OnStatusText(m_nbiot.statusText);
        return false;
    }
    run.SetProgress(0, 1000);
    // The baud and port chosen before are dropped with each load, so the operator has to choose
    // again afterwards if the first entries do not fit.
    m_nBaudIdx = 0;
    m_nComIdx = 0;
    m_nComNumber = 0;  // the first listed port
    OnStatusText("");
    m_nbiot.toolDir = m_strToolDir;
    // A row needs both a name and a path; if either is empty, this text replaces the blank status
    // set just above.
    if (m_nbiot.packageItem.name.empty() || m_nbiot.packageItem.path.empty()) {
        OnStatusText(kTextNullFirmware);
        return false;
    }
    m_bFillingList = true;
    AddFileRow(m_nbiot.packageItem.name, m_nbiot.packageItem.path, true);
    m_bFillingList = false;
    return true;
}

// Fits the option list and the visible controls to the family, and corrects an index kept from a
// family with more entries. It only hides controls; showing them again is done elsewhere.
void CExamplePageLogic::FillOptionCombo(int platform)
{
    display.optionItems.clear();
    switch (platform) {
    case FW_PLATFORM_MTK:
        display.optionItems = {"Download FW and Format", "Upgrade FW Only", "Upgrade FW and Clear User Data"};
        for (int id : {IDC_LABEL_EMERG_DLOAD, IDC_COMBO_EMERG_DLOAD, IDC_LABEL_PORT_DLOAD, IDC_COMBO_PORT_DLOAD})
            Show(id, false);
        // Too large an index falls to the last entry here but to the first for Qualcomm and Intel:
        // 4 becomes 2 for MediaTek, stays 4 for Qualcomm and becomes 0 for Intel.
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
    // RDA and NB-IoT have an empty list, so even index 0 gives -1, no selection, while
    // m_nOptionIdx itself keeps its value for the next family.
    display.optionSel = m_nOptionIdx < static_cast<int>(display.optionItems.size()) ? m_nOptionIdx : -1;
}

// Appends without looking for duplicates. LoadFirmware empties the list at its start, and the Load
// and Apply methods then add to it in the order shown to the operator.
void CExamplePageLogic::AddFileRow(const std::string& name, const std::string& path, bool tick)
{
    display.rows.push_back({name, path, tick});
}

}  // namespace corv::kestrow
