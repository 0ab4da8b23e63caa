// The firmware load into all ten channels, by platform, and the image list it shows.
#include "kestrow/frontend/multi_page_firmware.h"

#include <cctype>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/mediatek/download_mtk.h"
#include "kestrow/frontend/multi_page_channels.h"
#include "kestrow/frontend/multi_page_settings.h"
#include "kestrow/frontend/multi_page_shared.h"
#include "platform/profile.h"

namespace corv::kestrow {

using namespace multi_page;
namespace {

// Loads the chosen firmware into the engines of all channels and fits the page to its platform.
// LoadFirmware checks the path against the order, finds the platform and calls that platform's
// loader. A loader starts with the engine at index 0, hands the others what they need from it,
// fills the image list and sets the progress range. When it returns false, LoadFirmware sets
// result colour 1 on the channels. The start and stop buttons are fitted to the platform only
// after the loader has succeeded.
const char* const kTextChooseFw = "Please choose download firmware.";
const char* const kTextNoFwInDb = "Can't find firmware in DB.";
const char* const kTextNoPlatform = "Error, Tool can not detect platform name!";

}  // namespace

// The old rows are cleared before the first check, so a load refused early shows an empty list and
// not the images of the former firmware. The first failure ends the load with false.
bool MultiFirmware::LoadFirmware(const std::string& expectedFw)
{
    m_channels.ResetChannel(0);
    m_page.display.rows.clear();
    auto fail = [&] {
        ResultColorAll(1);
        return false;
    };
    // With the setting at 1 the expected name must be there and fit the file; with another value
    // expectedFw is not looked at. The empty name is tested first so that it gets its own message.
    if (m_page.m_config.m_nConnSqlServer == 1) {
        if (expectedFw.empty()) {
            SendStatusAll(kTextNoFwInDb);
            return fail();
        }
        if (!FirmwareMatchesExpected(m_settings.m_strFirmwarePath, expectedFw)) {
            SendStatusAll(kTextCheckFw);
            return fail();
        }
    }
    if (m_settings.m_strFirmwarePath.empty()) {
        m_channels.SetChannelUiState(UI_ALL_OFF, -1);
        SendStatusAll(kTextChooseFw);
        return fail();
    }
    // Detection works on a copy that starts from the current platform; the shared field is written
    // only after it succeeds, so a failure here leaves the former platform set.
    FW_PLATFORM platform = m_channels.m_nPlatform;
    if (!GetPlatformFromFileExt(m_settings.m_strFirmwarePath, &platform, false)) {
        m_channels.SetChannelUiState(UI_ALL_OFF, -1);
        SendStatusAll(kTextNoPlatform);
        return fail();
    }
    m_channels.m_nPlatform = platform;
    bool ok = false;
    switch (m_channels.m_nPlatform) {
    case FW_PLATFORM_MTK: ok = LoadFirmwareMtk(); break;
    case FW_PLATFORM_QUALCOMM: ok = LoadFirmwareQualcomm(); break;
    case FW_PLATFORM_RDA: ok = LoadFirmwareRda(); break;
    case FW_PLATFORM_INTEL: ok = LoadFirmwareIntel(); break;
    case FW_PLATFORM_NBIOT: ok = LoadFirmwareNbIot(); break;
    default: ok = false; break;
    }
    if (!ok)
        return fail();
    // MTK leaves the module type controls alone because its loader has already shown or hidden
    // them by mode; the other platforms hide them here.
    switch (m_channels.m_nPlatform) {
    case FW_PLATFORM_MTK:
        m_page.Show(IDC_MULTI_BTN_START_ALL, true);
        m_page.Show(IDC_MULTI_BTN_STOP_ALL, true);
        break;
    case FW_PLATFORM_INTEL: {
        // Both ends count: the two buttons show from OP_ROBOT_GEN1 to OP_ROBOT_GEN2 and are hidden
        // outside that range.
        const bool automated = m_page.m_config.m_nOpMode >= OP_ROBOT_GEN1 && m_page.m_config.m_nOpMode <= OP_ROBOT_GEN2;
        m_page.Show(IDC_MULTI_BTN_START_ALL, automated);
        m_page.Show(IDC_MULTI_BTN_STOP_ALL, automated);
        m_page.Show(IDC_MULTI_LABEL_MODULE_TYPE, false);
        m_page.Show(IDC_MULTI_COMBO_MODULE_TYPE, false);
        break;
    }
    default:
        m_page.Show(IDC_MULTI_BTN_START_ALL, true);
        m_page.Show(IDC_MULTI_BTN_STOP_ALL, false);
        m_page.Show(IDC_MULTI_LABEL_MODULE_TYPE, false);
        m_page.Show(IDC_MULTI_COMBO_MODULE_TYPE, false);
        break;
    }
    ResultColorAll(0);
    return true;
}

// Channel 1's engine does the file work, and the others receive its module name, its flash value
// and the settings from the ini file. The data fixes the order: the mode from JUDGE_SCAT_FILE
// decides how the ROM files are loaded, and the module name, settled by Get_Module_Flash_Name,
// picks the ini section.
bool MultiFirmware::LoadFirmwareMtk()
{
    IMtkEngine& first = *m_channels.m_mtk[0];
    auto fail = [&] {
        SendStatusAll(first.statusText);
        return false;
    };
    for (auto& mtk : m_channels.m_mtk)
        mtk->toolDir = m_page.m_strToolDir;
    m_strDaFile = m_page.m_strToolDir + "/MTK_AllInOne_DA.bin";
    if (!first.Load_DA_File(m_strDaFile))
        return fail();
    int mode = 0;
    if (!first.JUDGE_SCAT_FILE(m_settings.m_strFirmwarePath, &mode))
        return fail();
    if (mode == 1) {
        m_page.Show(IDC_MULTI_LABEL_MODULE_TYPE, true);
        m_page.Show(IDC_MULTI_COMBO_MODULE_TYPE, true);
        const int count = static_cast<int>(m_settings.m_moduleTypes.size());
        // An index outside the list gives an empty module name instead of a read past the end:
        // with three types, 0 to 2 pick one, while -1 and 3 give the empty text.
        const std::string module = m_settings.m_nModuleTypeIdx >= 0 && m_settings.m_nModuleTypeIdx < count
                                       ? m_settings.m_moduleTypes[static_cast<std::size_t>(m_settings.m_nModuleTypeIdx)]
                                       : std::string();
        std::string source;
        // In mode 1 the ROM files come from the source that Prepare_Download_Source returns, not
        // straight from the chosen file. If that call fails, the || keeps Load_ROM_Files from
        // running on a source that was not prepared.
        if (!first.Prepare_Download_Source(m_settings.m_strFirmwarePath, module, &source) || !first.Load_ROM_Files(source))
            return fail();
    } else {
        m_page.Show(IDC_MULTI_LABEL_MODULE_TYPE, false);
        m_page.Show(IDC_MULTI_COMBO_MODULE_TYPE, false);
        if (!first.Load_ROM_Files(m_settings.m_strFirmwarePath))
            return fail();
    }
    if (!first.Get_Module_Flash_Name())
        return fail();
    for (std::size_t k = 1; k < kChannels; ++k) {
        m_channels.m_mtk[k]->moduleName = first.moduleName;
        m_channels.m_mtk[k]->flashValue = first.flashValue;
    }
    // ReadMtkFirmwareParams: the module's section of Params_Main.ini.
    const std::string& section = first.moduleName;
    m_nNvType = ReadProfileInt(m_page.m_strParamsIni, section, "NV_TYPE", 1);
    m_bInsideFlash = ReadProfileInt(m_page.m_strParamsIni, section, "INSIDE_FLASH", 0) > 0;
    m_nOpType = ReadProfileInt(m_page.m_strParamsIni, section, "OP_TYPE", 0);
    // Index 0 is included here, unlike in the copy above, so all engines hold the same values. The
    // same OP_TYPE also steers the progress range and the NV steps below.
    for (auto& mtk : m_channels.m_mtk) {
        mtk->COMM_METHOD = ReadProfileInt(m_page.m_strParamsIni, section, "COMM_METHOD", 0);
        mtk->BB_CHIP = ReadProfileInt(m_page.m_strParamsIni, section, "BB_CHIP", 254);
        mtk->EXT_CLOCK = ReadProfileInt(m_page.m_strParamsIni, section, "EXT_CLOCK", 254);
        mtk->operation = m_nOpType;
    }
    if (!first.LOAD_BIN_FILE())
        return fail();
    ShowMtkImageList(mode);
    m_channels.SetProgressRange(m_nOpType != 0 ? 300 : 400);
    // All channels load their NV file before the first Init_META runs; one failing channel ends
    // the load for all.
    if (m_nOpType == 2) {
        for (auto& mtk : m_channels.m_mtk)
            if (!mtk->Load_Nv_Type_File(m_nNvType, m_page.m_strToolDir))
                return false;
        for (auto& mtk : m_channels.m_mtk)
            if (!mtk->Init_META())
                return false;
    }
    return true;
}

// Mode 1 lists only the enabled entries and builds their paths from the folder of the chosen file:
// with folder /fw/a, an entry boot.bin shows as /fw/a/boot.bin. In other modes each entry is
// listed with its own path, and enabled only decides the tick.
void MultiFirmware::ShowMtkImageList(int mode)
{
    m_bFillingList = true;
    AddImageRow("SCAT", m_settings.m_strFirmwarePath, true);
    AddImageRow("DA", m_strDaFile, true);
    std::string folder;
    Get_File_Directory(m_settings.m_strFirmwarePath, &folder);
    for (const MTK_ROM_ENTRY& rom : m_channels.m_mtk[0]->romTable) {
        if (mode == 1) {
            if (rom.enabled)
                AddImageRow(rom.name, folder + "/" + rom.name, true);
        } else {
            AddImageRow(rom.name, rom.path, rom.enabled);
        }
    }
    m_bFillingList = false;
}

// Channel 1 detects the chip and the others copy it, but each engine scans the package and loads
// the files itself. The flags have to be set before ShowQualcommImageList, which reads them to
// choose rows and ticks.
bool MultiFirmware::LoadFirmwareQualcomm()
{
    IQualcommEngine& first = *m_channels.m_qualcomm[0];
    if (!first.Detect_BB_Chip(m_settings.m_strFirmwarePath)) {
        SendStatusAll(first.statusText);
        return false;
    }
    for (std::size_t k = 1; k < kChannels; ++k)
        m_channels.m_qualcomm[k]->QC_BB_CHIP = first.QC_BB_CHIP;
    for (auto& qc : m_channels.m_qualcomm)
        if (!qc->Scan_FW_Package_By_Chip(m_settings.m_strFirmwarePath)) {
            SendStatusAll(qc->statusText);
            return false;
        }
    for (auto& qc : m_channels.m_qualcomm) {
        qc->nvDefinitionPath = m_page.m_strToolDir + "/NvDefinition.xml";
        qc->Set_Work_Dir(m_page.m_strToolDir);
        qc->commType = 0;
    }
    // SetQualcommOptions: the options of every channel follow channel 1's package.
    const bool anyExtra =
        std::any_of(first.extras.begin(), first.extras.end(), [](const QC_ITEM& item) { return item.present; });
    // Up to chip 1 the format flag depends on the EFS image being in the package; from chip 2 on
    // it is set regardless. Without the image, chip 1 gives false and chip 2 gives true.
    const bool firstImage = first.QC_BB_CHIP <= 1 ? first.efsImagePresent : true;
    for (auto& qc : m_channels.m_qualcomm) {
        qc->downloadFlag = true;
        qc->formatFlag = firstImage;
        qc->qcnAFlag = false;
        qc->backupFlag = false;
        qc->restoreFlag = false;
        qc->optionFlag = anyExtra;
    }
    ShowQualcommImageList();
    // Every channel is checked before the first one loads, so a failed check ends the method with
    // no files loaded by it.
    for (auto& qc : m_channels.m_qualcomm)
        if (!qc->Check_FW_Files())
            return false;
    for (auto& qc : m_channels.m_qualcomm)
        if (!qc->Load_FW_Files()) {
            SendStatusAll(qc->statusText);
            return false;
        }
    m_channels.SetProgressRange(1000);
    return true;
}

// Reads channel 1's engine only; the flags are the same in each. The order of the chip branches
// matters: chips 3 and 7 enter the second one only with a firehose package and otherwise reach the
// third, where the ticks follow each item. A chip other than 0 to 3, 7 and 8 gets just the folder
// row.
void MultiFirmware::ShowQualcommImageList()
{
    const IQualcommEngine& qc = *m_channels.m_qualcomm[0];
    m_bFillingList = true;
    if (qc.downloadFlag) {
        const int chip = qc.QC_BB_CHIP;
        if (chip >= 0 && chip <= 2) {
            for (const QC_ITEM& item : qc.programmers)
                AddImageRow(item.name, item.path, true);
        } else if ((chip == 3 || chip == 7) && qc.firehosePackage) {
            // The package's folder is the one that holds its "firehose" folder; its images lie there.
            std::string folder;
            Get_File_Directory(m_settings.m_strFirmwarePath, &folder);
            // The search runs on a copy in capitals so that the case of the folder name does not
            // matter. Each character keeps its position, so the index also fits the original text:
            // for /fw/pkg/firehose the match is at 7 and the package is /fw/pkg.
            std::string upper = folder;
            // toupper is undefined for negative values other than EOF, which a plain char can
            // hold, hence the cast to unsigned char.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::size_t at = upper.find("/FIREHOSE");
            // Without that folder only this branch's rows are left out; the partition, image and
            // later rows are still added.
            if (at == std::string::npos) {
                m_page.Box("Fireware File is ERROR");
            } else {
                const std::string package = folder.substr(0, at);
                AddImageRow("File_Path", package, true);
                AddImageRow(qc.firehoseProgrammer.name, qc.firehoseProgrammer.path, true);
                for (const QC_ITEM& item : qc.firehoseList)
                    if (item.present)
                        AddImageRow(item.name, package + "/" + item.name, true);
            }
        } else if (chip == 3 || chip == 7 || chip == 8) {
            for (const QC_ITEM& item : qc.programmers)
                AddImageRow(item.name, item.path, item.ticked);
        } else {
            std::string folder;
            Get_File_Directory(m_settings.m_strFirmwarePath, &folder);
            AddImageRow("File_Path", folder, true);
        }
        for (const QC_ITEM* item : {&qc.partition, &qc.nextFixed})
            if (item->present)
                AddImageRow(item->name, item->path, true);
        for (const QC_ITEM& item : qc.images)
            if (item.present)
                AddImageRow(item.name, item.path, true);
        // The tick follows formatFlag, so the row can be listed unticked. The qcnA row below
        // follows qcnAFlag in the same way, which LoadFirmwareQualcomm clears.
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

// Channel 1 loads both the firmware and the RamRun file, and the others copy the finished
// structures. The RamRun file is looked up under flashMode, which is read only after
// Load_Lod_File_Params has succeeded.
bool MultiFirmware::LoadFirmwareRda()
{
    CDownload_RDA& first = m_channels.m_rda[0];
    auto fail = [&] {
        SendStatusAll(first.statusText);
        return false;
    };
    // A fresh structure drops whatever an earlier load left in it; ramrunLod is treated the same
    // way below.
    first.fwLod = RDA_LOD_PARAMS{};
    first.fwLod.cs_Name = "FW";
    first.fwLod.cs_Path = m_settings.m_strFirmwarePath;
    if (!first.Load_Lod_File_Params(m_settings.m_strFirmwarePath))
        return fail();
    const std::string stem = Read_Ini_String(m_page.m_strParamsIni, first.flashMode, "ramrun", "");
    first.ramrunLod = RDA_LOD_PARAMS{};
    first.ramrunLod.cs_Name = "RamRun";
    // A stem of x1 in the ini file gives /ramrun/x1.lod under the tool folder.
    first.ramrunLod.cs_Path = m_page.m_strToolDir + "/ramrun/" + stem + ".lod";
    m_bFillingList = true;
    AddImageRow("RamRun", first.ramrunLod.cs_Path, true);
    AddImageRow("FW", first.fwLod.cs_Path, true);
    m_bFillingList = false;
    if (!first.Load_Lod_File(&first.fwLod) || !first.Load_Lod_File(&first.ramrunLod))
        return fail();
    // Copied only after both loads, so the other channels also get what the loads stored in the
    // structures.
    for (std::size_t k = 1; k < kChannels; ++k) {
        m_channels.m_rda[k].fwLod = first.fwLod;
        m_channels.m_rda[k].ramrunLod = first.ramrunLod;
    }
    // The total covers both files: 3000000 bytes of firmware and 40000 of RamRun give 3040000 on
    // each channel.
    for (CDownload_RDA& rda : m_channels.m_rda)
        rda.bytesTotal = first.fwLod.dw_File_Size + first.ramrunLod.dw_File_Size;
    m_channels.SetProgressRange(1000);
    return true;
}

// Only channel 1 reads the file; the others take over its items and settings. The USB device names
// and their count are set on channel 1 alone.
bool MultiFirmware::LoadFirmwareIntel()
{
    CDownload_Intel& first = m_channels.m_intel[0];
    if (!first.LOAD_FW_FILE(m_settings.m_strFirmwarePath)) {
        SendStatusAll(first.statusText);
        return false;
    }
    m_bFillingList = true;
    for (const FLS_ITEM& item : first.flsItems)
        AddImageRow(item.name, item.path, item.present);
    m_bFillingList = false;
    m_channels.SetProgressRange(1000);
    first.usbNumberMode = ReadProfileInt(m_page.m_strParamsIni, "INTEL", "DL_TYPE", 0);
    first.toolDir = m_page.m_strToolDir;
    first.eraseMode = 1;
    first.logFlag = false;
    for (std::size_t k = 1; k < kChannels; ++k) {
        m_channels.m_intel[k].usbNumberMode = first.usbNumberMode;
        m_channels.m_intel[k].toolDir = first.toolDir;
        m_channels.m_intel[k].eraseMode = first.eraseMode;
        m_channels.m_intel[k].logFlag = first.logFlag;
        m_channels.m_intel[k].flsItems = first.flsItems;
    }
    // Cleared first so that names from an earlier load do not enter the count. A failed scan does
    // not fail the load: it only leaves its text in statusText, and the method still returns true.
    first.usbDevNames.clear();
    if (!Get_Reg_Usb_Dev_List(first.usbDevId, &first.usbDevNames))
        first.statusText = "FAIL, Scan_Usb_Dev, Get usb(" + first.usbDevId + ") dev fail!";
    first.usbDevCount = static_cast<int>(first.usbDevNames.size());
    if (m_page.killProcess)
        m_page.killProcess(kIntelToolName);
    return true;
}

// The package is read once, by channel 1, and copied to the rest. The loop covers index 0 too,
// because its folder and reset flag also have to be set; its package fields are just assigned to
// themselves.
bool MultiFirmware::LoadFirmwareNbIot()
{
    CDownload_NBIoT& first = m_channels.m_nbiot[0];
    if (!first.LOAD_FW_FILE(m_settings.m_strFirmwarePath)) {
        SendStatusAll(first.statusText);
        return false;
    }
    m_bFillingList = true;
    AddImageRow(first.packageItem.name, first.packageItem.path, first.packagePresent);
    m_bFillingList = false;
    m_channels.SetProgressRange(1000);
    for (CDownload_NBIoT& nbiot : m_channels.m_nbiot) {
        nbiot.toolDir = m_page.m_strToolDir;
        nbiot.autoResetFlag = 0;
        nbiot.packageItem = first.packageItem;
        nbiot.packagePresent = first.packagePresent;
    }
    return true;
}

// Channel number 0 addresses all channels; single ones are counted from 1.
void MultiFirmware::SendStatusAll(const std::string& text)
{
    m_channels.OnStatusText(0, text);
}

void MultiFirmware::ResultColorAll(int color)
{
    m_channels.OnResultColor(0, color);
}

// Only appends, so the list has to be emptied before a load, as LoadFirmware does.
void MultiFirmware::AddImageRow(const std::string& name, const std::string& path, bool checked)
{
    m_page.display.rows.push_back({name, path, checked});
}

}  // namespace corv::kestrow
