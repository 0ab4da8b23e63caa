// A Qualcomm firmware package: its chip type, its files sorted into the engine's items, and the checks
// of what the chosen operation needs.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/qc_package_files.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {

namespace fs = std::filesystem;
using namespace qc_package;

// Tells the chip from file names alone, looking at the files beside the given firmware file. The
// first file with a known marker decides, in the order List returns them. Names are upper-cased
// first, so the markers must be upper case.
bool CDownload_Qualcomm::Detect_BB_Chip(const std::string& firmwarePath)
{
    std::string folder;
    if (!Get_File_Directory(firmwarePath, &folder))
        return Fail("Error, Get mbn file directory fail!");
    const std::vector<fs::path> files = List(folder, false);
    struct Marker {
        const char* text;
        QC_BB_CHIP chip;
    };
    static constexpr Marker kHex[] = {{"PRG6695", QC_BB_6695}, {"PRG6270", QC_BB_6270}, {"PRG9X15", QC_BB_9X15}};
    static constexpr Marker kMbn[] = {{"PRG9X07", QC_BB_9X07}, {"PRG9X06", QC_BB_9X06}, {"PRG9X45", QC_BB_9X45},
                                      {"_9X07", QC_BB_9X07},   {"_9X45", QC_BB_9X45},   {"_8909", QC_BB_8909},
                                      {"_8917", QC_BB_8917},   {"_8937", QC_BB_8937},   {"_8953", QC_BB_8953}};
    for (const fs::path& file : files) {
        std::string key = Upper(file.filename().string());
        if (Has(key, ".HEX"))
            for (const Marker& m : kHex)
                if (Has(key, m.text)) {
                    bbChip = m.chip;
                    return true;
                }
        if (Has(key, ".MBN"))
            for (const Marker& m : kMbn)
                if (Has(key, m.text)) {
                    bbChip = m.chip;
                    return true;
                }
    }
    // A firmware path that names no file says which file and why, behind the usual text.
    if (auto file = CheckRegularFile(firmwarePath); !file)
        return Fail("Error, Detect BB chip info fail! " + file.error().text);
    return Fail("Error, Detect BB chip info fail!");
}

// Relies on bbChip, which Detect_BB_Chip sets. An unlisted chip returns false without setting a
// text, and Judge_Package_Members runs only after a successful scan.
bool CDownload_Qualcomm::Scan_FW_Package_By_Chip(const std::string& firmwarePath)
{
    bool scanned = false;
    switch (bbChip) {
    case QC_BB_6695:
    case QC_BB_6270:
    case QC_BB_9X15: scanned = Scan_FW_Package(firmwarePath); break;
    case QC_BB_9X07:
        // Cleared before the scan, because Check_FW_Files and Load_FW_Files read this flag later
        // and a 1 from an earlier package would change what they demand.
        firehosePkgFlag = 0;
        scanned = Scan_FW_Package_MDM9x07(firmwarePath);
        break;
    case QC_BB_9X45:
        firehosePkgFlag = 0;
        scanned = Scan_FW_Package_MDM9x45(firmwarePath);
        break;
    case QC_BB_9X06: scanned = Scan_FW_Package_MDM9x06(firmwarePath); break;
    case QC_BB_8909:
    case QC_BB_8937:
    case QC_BB_8953: scanned = Scan_FW_Package_Firehose(firmwarePath); break;
    case QC_BB_8917: scanned = Scan_FW_Package_8917(firmwarePath); break;
    default: return false;
    }
    return scanned && Judge_Package_Members();
}

// Sorts the folder's files by name into the engine's items for the chips that use hex programmers.
// The first file that breaks a rule ends the scan, which leaves the items filled so far.
bool CDownload_Qualcomm::Scan_FW_Package(const std::string& firmwarePath)
{
    // The items belong to the engine and outlive a scan. The duplicate checks below test
    // `present`, so a leftover from an earlier package would look like a second file.
    ResetItem(&hexEItem, "hex_e");
    ResetItem(&hexNItem, "hex_n");
    ResetItem(&partitionItem, "partition");
    ResetItem(&partition2Item, "partition-2");
    ResetItem(&efsItem, "cefs");
    ResetItem(&qcnAItem, "QCN-A");
    ResetItem(&yaffsHeadAaItem, "yaffs_head.aa");
    ResetItem(&yaffsHeadAbItem, "yaffs_head.ab");
    for (QC_FILE_ITEM& slot : imageTable)
        slot = QC_FILE_ITEM{};
    std::string folder;
    if (!Get_File_Directory(firmwarePath, &folder))
        return Scan_Fail("Error, Get mbn file directory fail!");
    const std::vector<fs::path> files = List(folder, false);
    struct Candidate {
        std::string key;
        std::string path;
    };
    std::vector<Candidate> hexFiles;
    for (const fs::path& file : files) {
        const std::string path = file.string();
        std::string key = Upper(file.filename().string());
        if (Has(key, ".HEX")) {
            if (hexFiles.size() == 2)
                return Scan_Fail("Error, There are more than 2 hex file!");
            Remove(&key, ".HEX");
            hexFiles.push_back({key, path});
        }
        if (Has(key, ".MBN")) {
            Remove(&key, ".MBN");
            // Fills an item that may occur once; a second file for it fails the scan with the
            // given text.
            auto single = [&](QC_FILE_ITEM* item, const char* text) {
                if (item->present)
                    return Scan_Fail(text);
                SetItem(item, key, path);
                return true;
            };
            if (key == "PARTITION") {
                if (!single(&partitionItem, "ERROR, There are more than 1 partition file!"))
                    return false;
            } else if (key == "PARTITION2") {
                if (!single(&partition2Item, "ERROR, There are more than 1 partition-2 file!"))
                    return false;
            } else if (Has(key, "EFS")) {
                if (!single(&efsItem, "ERROR, There are more than 1 efs file!"))
                    return false;
            } else if (!Has(key, "BODYTRACE")) {
                int slot = 0;
                // Any other .mbn name has to be in the chip's table, otherwise the whole package
                // is refused with the text Get_Image_Index left in statusText. Names containing
                // BODYTRACE do not get this far and are ignored.
                if (!Get_Image_Index(key, &slot))
                    return Scan_Fail(statusText);
                // APPSBOOT and APPSBL lead to the same slot, and the item carries the name APPSBL
                // in both cases.
                SetItem(&imageTable[slot], key == "APPSBOOT" ? "APPSBL" : key, path);
            }
        }
        if (Has(key, ".QCN")) {
            if (qcnAItem.present)
                return Scan_Fail("ERROR, There are more than 1 qcn file!");
            Remove(&key, ".QCN");
            SetItem(&qcnAItem, "QCN-A", path);
        }
        if (Has(key, ".YAFFS2")) {
            Remove(&key, ".YAFFS2");
            static const char* const kNames[] = {"system", "userdata", "recoveryfs"};
            int index = 0;
            // An unknown .yaffs2 name is ignored rather than refused, so the failure text from
            // Get_Yaffs2_Index is wiped afterwards. Indexes 0 to 2 fill slots 39 to 41, and the
            // .img files follow at 42 and 43.
            if (Get_Yaffs2_Index(key, &index))
                SetItem(&imageTable[39 + index], kNames[index], path);
            statusText.clear();
        }
        if (Has(key, ".IMG")) {
            Remove(&key, ".IMG");
            int index = 0;
            // Unlike an unknown .yaffs2 name, an unknown .img name fails the scan.
            if (!Get_Img_Index(key, &index))
                return Scan_Fail(statusText);
            SetItem(&imageTable[42 + index], index == 0 ? "boot" : "recovery", path);
        }
        if (Has(key, ".AA")) {
            Remove(&key, ".AA");
            SetItem(&yaffsHeadAaItem, "cache", path);
        }
        if (Has(key, ".AB")) {
            Remove(&key, ".AB");
            SetItem(&yaffsHeadAbItem, "cache", path);
        }
    }
    // A third hex file was already refused in the loop, so this catches none or one.
    if (hexFiles.size() != 2)
        return Scan_Fail("Error, There should be two hex files!");
    // The two programmers are told apart by name length alone: with ENPRG9X15 and NPRG9X15 the
    // longer name goes to hexEItem and the shorter to hexNItem. Equal lengths leave nothing to
    // decide by.
    if (hexFiles[0].key.size() == hexFiles[1].key.size())
        return Scan_Fail("Error, The name of hex file is wrong!");
    const bool firstLonger = hexFiles[0].key.size() > hexFiles[1].key.size();
    const Candidate& emergency = firstLonger ? hexFiles[0] : hexFiles[1];
    const Candidate& normal = firstLonger ? hexFiles[1] : hexFiles[0];
    SetItem(&hexEItem, emergency.key, emergency.path);
    SetItem(&hexNItem, normal.key, normal.path);
    return true;
}

// Call it after the chip is known: the two temporary items are set for QC_BB_9X15 and left blank
// for any other chip. Only their paths are recorded here; whether the files exist shows in
// Load_FW_Files.
void CDownload_Qualcomm::Set_Work_Dir(const std::string& folder)
{
    toolDir = folder;
    sbl2TmpItem = QC_FILE_ITEM{};
    appsblTmpItem = QC_FILE_ITEM{};
    if (bbChip == QC_BB_9X15) {
        SetItem(&sbl2TmpItem, "SBL2", folder + "/QCMM/sbl2_tmp.mbn");
        SetItem(&appsblTmpItem, "APPSBL", folder + "/QCMM/appsboot_tmp.mbn");
    }
}

// Looks up the exact name in the table of the current chip; neither case nor a missing "0:" prefix
// is forgiven. *slot is written only when a row matches, so the caller must not use it after
// false.
bool CDownload_Qualcomm::Get_Image_Index(const std::string& name, int* slot)
{
    struct Row {
        const char* name;
        int slot;
    };
    // Several names share a slot here, such as DBL and SBL1 in slot 0. The names are those of .mbn
    // files without the extension.
    static constexpr Row kStreaming[] = {{"DBL", 0},    {"SBL1", 0},   {"FSBL", 1},     {"SBL2", 1},
                                         {"OSBL", 2},   {"RPM", 2},    {"AMSS", 3},     {"APPSBL", 3},
                                         {"APPSBOOT", 3}, {"DSP1", 4}, {"DSP2", 5},     {"DSP3", 6}};
    // Each name has its own slot, 0 to 38, which ends just below the slots Scan_FW_Package uses
    // for .yaffs2 files. Numbers do not carry over between the tables: RPM is slot 2 above, 0:RPM
    // is slot 1 here.
    static constexpr Row kMdm[] = {
        {"0:TZ", 0},           {"0:RPM", 1},           {"0:ABOOT", 2},         {"0:BOOT", 3},
        {"0:MODEM", 4},        {"0:RECOVERY", 5},      {"0:RECOVERYFS", 6},    {"0:SYS_BACK", 7},
        {"0:SYSTEM", 8},       {"0:SBL", 9},           {"0:TZ_B", 10},         {"0:RPM_B", 11},
        {"0:ABOOT_B", 12},     {"0:BOOT_B", 13},       {"0:MODEM_B", 14},      {"0:MBA", 15},
        {"0:QDSP", 16},        {"0:APPS", 17},         {"0:ACDB", 18},         {"0:SCRUB", 19},
        {"0:CACHE_MBA", 20},   {"0:CACHE_TZ", 21},     {"0:CACHE_RPM", 22},    {"0:CACHE_APPS", 23},
        {"0:CACHE_ACDB", 24},  {"0:QDSP_RECOVERY", 25}, {"0:APPS_RECOVERY", 26}, {"0:TZ_BAK", 27},
        {"0:RPM_BAK", 28},     {"0:ABOOT_BAK", 29},    {"0:BOOT_BAK", 30},     {"0:SYS_BAK", 31},
        {"0:SEC", 32},         {"0:EFS2APPS", 33},     {"0:RECOVERYFS_B", 34}, {"0:QDSP6SW_B", 35},
        {"0:USR_DATA", 36},    {"0:MOD_BAK", 37},      {"0:MIBIB", 38}};
    // Takes the table as `auto` because the two arrays differ in length. The callers below chain
    // it with ||, so the failure text is set only when no row matched.
    auto find = [&](const auto& table) {
        for (const Row& row : table)
            if (name == row.name) {
                *slot = row.slot;
                return true;
            }
        return false;
    };
    switch (bbChip) {
    case QC_BB_6695:
    case QC_BB_6270:
    case QC_BB_9X15:
        return find(kStreaming) || Fail(Format_Text("FAIL, Get %s.mbn file index error!", name.c_str()));
    case QC_BB_9X07:
    case QC_BB_9X45:
    case QC_BB_9X06: return find(kMdm) || Fail(Format_Text("FAIL, Get image %s index error!", name.c_str()));
    default: return Fail(Format_Text("FAIL, Get image index bb(%d) error!", static_cast<int>(bbChip)));
    }
}

// Expects an upper-case title. The exclusions keep the cases apart: a ROOTFS name that also has
// RECOVERY is not taken for index 0, and one with both RECOVERY-IMAGE and ROOTFS fits no case and
// fails. The index order must match kNames in Scan_FW_Package.
bool CDownload_Qualcomm::Get_Yaffs2_Index(const std::string& title, int* index)
{
    if (Has(title, "ROOTFS") && !Has(title, "RECOVERY"))
        *index = 0;
    else if (Has(title, "USR-IMAGE") && !Has(title, "RECOVERY"))
        *index = 1;
    else if (Has(title, "RECOVERY-IMAGE") && !Has(title, "ROOTFS"))
        *index = 2;
    else
        return Fail(Format_Text("FAIL, Get %s.yaffs2 file index error!", title.c_str()));
    return true;
}

bool CDownload_Qualcomm::Get_Img_Index(const std::string& title, int* index)
{
    // Tested first, because a name with RECOVERY-BOOT also contains BOOT and would otherwise get
    // index 0.
    if (Has(title, "RECOVERY-BOOT"))
        *index = 1;
    else if (Has(title, "BOOT"))
        *index = 0;
    else
        return Fail(Format_Text("FAIL, Get %s.yaffs2 file index error!", title.c_str()));
    return true;
}

// Compares the chosen operation's flags with the items a scan has filled. It looks at `present`
// only and opens no file, so it has to run after the scan; sizes and readability are left to
// Load_FW_Files.
bool CDownload_Qualcomm::Check_FW_Files()
{
    const int chip = bbChip;
    auto oneOf = [chip](std::initializer_list<int> chips) {
        return std::find(chips.begin(), chips.end(), chip) != chips.end();
    };
    // A package of these two chips with firehosePkgFlag set to 1 needs no partition file;
    // Load_FW_Files makes the same exception.
    const bool mdmFirehose = (chip == QC_BB_9X07 || chip == QC_BB_9X45) && firehosePkgFlag == 1;
    if (downloadFlag && oneOf({0, 1, 2, 3, 7, 8}) && !mdmFirehose && !partitionItem.present)
        return Scan_Fail("ERROR, FW does not contain partition file!");
    // Formatting demands the format files, while for chips 4, 5, 6 and 9 a run without formatting
    // refuses them. Chip 6, for example, needs slot 4 but not slot 3 when formatting, and may have
    // neither slot filled otherwise.
    if (formatFlag) {
        if (oneOf({0, 1, 2, 3, 7, 8}) && !efsItem.present)
            return Scan_Fail("ERROR, FW does not contain efs file!");
        if (oneOf({4, 5, 9}) && !imageTable[3].present)
            return Scan_Fail("ERROR, FW does not contain fs_image file!");
        if (oneOf({4, 5, 6, 9}) && !imageTable[4].present)
            return Scan_Fail("ERROR, FW does not contain zero file!");
    } else if (oneOf({4, 5, 6, 9})) {
        if (imageTable[3].present)
            return Scan_Fail("ERROR, FW contain fs_image format file!");
        if (imageTable[4].present)
            return Scan_Fail("ERROR, FW contain zero format file!");
    }
    if (qcnAFlag && !qcnAItem.present)
        return Scan_Fail("ERROR, FW does not contain qcn-a file!");
    // Backup and restore share the qcn-b item; the qcn-a check above depends on its own flag.
    if ((backupFlag || restoreFlag) && !qcnBItem.present)
        return Scan_Fail("ERROR, FW does not contain qcn-b file!");
    return true;
}

// Records the size of the files the run will use and stops at the first one it cannot measure. The
// contents are not kept in memory; the hex programmers are the one case where they are checked as
// well.
bool CDownload_Qualcomm::Load_FW_Files()
{
    // Why a file's size could not be had (it is missing, or a FIFO, a device or a folder stands in its place),
    // told after the failure text.
    std::string refusal;
    // The largest size accepted is 4294967295 bytes. An oversized file fails without a reason from
    // the size call, so `refusal` can be empty even on failure.
    auto size = [&refusal](QC_FILE_ITEM* item) {
        std::uint64_t bytes = 0;
        // Sizes add up in 32 bits for the progress; a file beyond that is no file of a module's flash.
        if (!Get_File_Size(item->path, &bytes, &refusal) || bytes > 0xFFFFFFFFull)
            return false;
        item->size = static_cast<std::uint32_t>(bytes);
        return true;
    };
    // Hides the member of the same name on purpose of the calls below, which thereby get the
    // refusal appended; `this->` reaches the member itself.
    auto Scan_Fail = [this, &refusal](const std::string& text) {
        return this->Scan_Fail(refusal.empty() ? text : text + " " + refusal);
    };
    // Empty slots are skipped, since Check_FW_Files decides which ones must be filled. The slots
    // from kIndexedSlots on follow further down with a different failure text.
    for (int slot = 0; slot < kIndexedSlots; ++slot)
        if (imageTable[slot].present && !size(&imageTable[slot]))
            return Scan_Fail(Format_Text("FAIL, Load mbn file %s failed!", imageTable[slot].name.c_str()));
    const int chip = bbChip;
    const bool mdm = chip == QC_BB_9X07 || chip == QC_BB_9X45;
    if (chip == 0 || chip == 1 || chip == 2 || chip == 8 || (mdm && firehosePkgFlag != 1)) {
        // Measured without asking for `present`, so a missing partition file fails here even for a
        // run that is no download. The second partition file is optional.
        if (!size(&partitionItem))
            return Scan_Fail(Format_Text("FAIL, Load partition file %s failed!", partitionItem.name.c_str()));
        if (partition2Item.present && !size(&partition2Item))
            return Scan_Fail(Format_Text("FAIL, Load partition-2 file %s failed!", partition2Item.name.c_str()));
    }
    if (chip >= 0 && chip <= 2) {
        for (QC_FILE_ITEM* item : {&hexEItem, &hexNItem}) {
            if (!size(item))
                return Scan_Fail(Format_Text("FAIL, Load %s file failed!", item->name.c_str()));
            // A damaged programmer is refused here, before the module is switched into its download mode.
            std::string why;
            if (downloadFlag && !Check_Hex_File(item->path, &why))
                return Scan_Fail(Format_Text("ERROR, %s.hex file %s, %s!", item->name.c_str(), item->path.c_str(),
                                        why.c_str()));
        }
    } else if (mdm || chip == QC_BB_9X06) {
        // Both programmers are required for these chips, so `present` is not asked here either.
        for (QC_FILE_ITEM* item : {&enprgItem, &nprgItem})
            if (!size(item))
                return Scan_Fail(Format_Text("FAIL, Load %s file failed!", item->name.c_str()));
    }
    // The efs image matters only to a formatting run; otherwise its size stays unread.
    if (formatFlag && efsItem.present && !size(&efsItem))
        return Scan_Fail(Format_Text("FAIL, Load cefs file %s failed!", efsItem.name.c_str()));
    // Set_Work_Dir fills these two for QC_BB_9X15 only, so other chips pass through here without a
    // check.
    for (QC_FILE_ITEM* item : {&sbl2TmpItem, &appsblTmpItem})
        if (item->present && !size(item))
            return Scan_Fail(Format_Text("FAIL, Load %s_V2 file failed!", item->name.c_str()));
    for (int slot = kIndexedSlots; slot < kImageSlots; ++slot)
        if (imageTable[slot].present && !size(&imageTable[slot]))
            return Scan_Fail(Format_Text("FAIL, Load %s file failed!", imageTable[slot].name.c_str()));
    for (QC_FILE_ITEM* item : {&yaffsHeadAaItem, &yaffsHeadAbItem})
        if (item->present && !size(item))
            return Scan_Fail(Format_Text("FAIL, Load %s file failed!", item->name.c_str()));
    return true;
}

// The first three chips have fixed ids, the next three share the configurable ownDiagDeviceId. Any
// other chip gets an empty string, which the caller has to expect.
std::string CDownload_Qualcomm::Diag_Device_Id() const
{
    switch (bbChip) {
    case QC_BB_6695: return "VID_05C6&PID_9003&MI_00";
    case QC_BB_6270: return "VID_05C6&PID_9090&MI_00";
    case QC_BB_9X15: return "VID_05C6&PID_9215&MI_00";
    case QC_BB_9X07:
    case QC_BB_9X45:
    case QC_BB_9X06: return ownDiagDeviceId;
    default: return {};
    }
}

}  // namespace corv::kestrow
