// Package scanners of the MDM streaming chips (9X07, 9X45, 9X06) and of the firehose chips (8909, 8937,
// 8953, 8917), and the partition XML of the streaming packages.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/qc_package_files.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {

namespace fs = std::filesystem;
using namespace qc_package;

namespace {
// 4 MiB, or 4194304 bytes: the bound handed to ReadBoundedFile for the partition XML.
constexpr std::size_t kMaxPartitionXmlBytes = 4 * 1024 * 1024;
}  // namespace

// Clears what an earlier scan left, so that a `present` flag or a path always comes from the
// package being scanned now. With `withFastboot` false, partitionCompleteItem and the `found`
// marks of the fastboot images keep their values. The fixed names given here stay until SetItem
// replaces them, and Take_Xqcn never does, so the QCN item keeps "XQCN-A".
void CDownload_Qualcomm::Reset_Mdm_Items(bool withFastboot)
{
    ResetItem(&enprgItem, "");
    ResetItem(&nprgItem, "");
    ResetItem(&partitionItem, "partition_nand");
    ResetItem(&partition2Item, "partition-2");
    ResetItem(&efsItem, "0:EFS2");
    ResetItem(&qcnAItem, "XQCN-A");
    for (QC_FILE_ITEM& slot : imageTable)
        slot = QC_FILE_ITEM{};
    ResetItem(&yaffsHeadAaItem, "yaffs_head.aa");
    ResetItem(&yaffsHeadAbItem, "yaffs_head.ab");
    partitionXmlPath.clear();
    if (withFastboot) {
        ResetItem(&partitionCompleteItem, "");
        for (FASTBOOT_IMAGE& image : fastbootImages)
            image.found = false;
    }
}

// Returns false in every case, so that a scanner can report and leave in one statement.
bool CDownload_Qualcomm::Scan_Fail(const std::string& text)
{
    statusText = text;
    Send_Status();
    return false;
}

// `key` must already be in upper case. True means the scan may go on, whether the file was taken
// or is no XQCN file; false means a second one was met, since the code has no way to choose
// between two.
bool CDownload_Qualcomm::Take_Xqcn(const std::string& key, const std::string& path)
{
    if (!Has(key, ".XQCN"))
        return true;
    if (qcnAItem.present)
        return Scan_Fail("ERROR, There are more than 1 qcn file!");
    qcnAItem.path = path;
    qcnAItem.present = true;
    return true;
}

// Runs after the items are final, because it measures whatever path efsItem holds by then. The
// size is kept in 32 bits, so 4294967295 bytes is the largest image that gets one.
void CDownload_Qualcomm::Size_Efs_Item()
{
    if (!efsItem.present)
        return;
    std::uint64_t size = 0;
    std::string refusal;
    if (!Open_Regular_File(efsItem.path, &refusal) || !Get_File_Size(efsItem.path, &size) || size > 0xFFFFFFFFull) {
        // An EFS image that is not there is no EFS image; one that is no regular file stays, to be refused.
        auto regular = CheckRegularFile(efsItem.path);
        efsItem.present = !regular && regular.error().kind != ErrorKind::NotFound;
        return;
    }
    efsItem.size = static_cast<std::uint32_t>(size);
}

// Goes through the single items and the whole image table and stops at the first path where
// something other than a regular file stands. Items not present or without a path are passed over,
// and a missing file does not fail here.
bool CDownload_Qualcomm::Judge_Package_Members()
{
    std::vector<const QC_FILE_ITEM*> members = {&hexEItem,  &hexNItem, &partitionItem, &partition2Item,
                                                &efsItem,   &qcnAItem, &partitionCompleteItem,
                                                &enprgItem, &nprgItem, &yaffsHeadAaItem, &yaffsHeadAbItem};
    for (const QC_FILE_ITEM& slot : imageTable)
        members.push_back(&slot);
    // The vector holds pointers to members of this object, so nothing is copied and the pointers
    // stay valid for the loop.
    for (const QC_FILE_ITEM* item : members) {
        if (!item->present || item->path.empty())
            continue;
        // A missing file is told where the item is needed; what stands there in a file's place is told here.
        if (auto regular = CheckRegularFile(item->path); !regular && regular.error().kind != ErrorKind::NotFound)
            return Scan_Fail("ERROR, " + regular.error().text);
    }
    return true;
}

// Scans in up to two passes: first the firehose folder, or the package folder when there is none,
// then the parent of the firehose folder. What was found decides the kind of package: with
// firehosePkgFlag at 1 it needs a rawprogram and a patch file, otherwise the partition XML and
// both programmers. Only the directory of `firmwarePath` matters, not the file it names.
bool CDownload_Qualcomm::Scan_FW_Package_Mdm(const std::string& firmwarePath, bool searchSubfolder)
{
    const bool x45 = bbChip == QC_BB_9X45;
    const std::string tag = x45 ? "9X45" : "9X07";
    const std::string shown = x45 ? "9x45" : "9x07";
    Reset_Mdm_Items(true);
    std::string folder;
    if (!Get_File_Directory(firmwarePath, &folder))
        return Scan_Fail("Error, Get mbn file directory fail!");
    // The firehose folder is known by its own name: the package folder's last component, or a subfolder.
    std::string firehose;
    std::string parent;
    const fs::path packageFolder(folder);
    // For the folder "/fw/firehose" the first pass reads "/fw/firehose" and the second "/fw". For
    // "/fw" with a subfolder "firehose" the result is the same, but only when searchSubfolder
    // allows the look below. Of several matching subfolders the first by name is taken, as List
    // sorts them.
    if (Has(Upper(packageFolder.filename().string()), "FIREHOSE")) {
        firehose = folder;
        parent = packageFolder.parent_path().string();
    } else if (searchSubfolder) {
        for (const fs::path& sub : List(folder, true))
            if (Has(Upper(sub.filename().string()), "FIREHOSE")) {
                firehose = sub.string();
                parent = folder;
                break;
            }
    }
    const std::string scanned = firehose.empty() ? folder : firehose;
    // Compares the whole name once ".MBN" is gone: "enprg9x07.mbn" becomes "ENPRG9X07" and
    // matches, while "ENPRG9X07_OLD" does not. The shortened key is returned because the caller
    // goes on testing it; the item is named after the key, in upper case.
    auto programmers = [&](std::string key, const std::string& path) {
        Remove(&key, ".MBN");
        if (key == "ENPRG" + tag)
            SetItem(&enprgItem, key, path);
        else if (key == "NPRG" + tag)
            SetItem(&nprgItem, key, path);
        return key;
    };
    // The tests below are independent, so one file can fill several items. When several files
    // match the same test the last by name stays, because SetItem overwrites.
    for (const fs::path& file : List(scanned, false)) {
        const std::string name = file.filename().string();
        const std::string path = file.string();
        std::string key = Upper(name);
        // Has to come before the Remove below, which takes away the ".XML" this test looks for.
        if (Has(key, ".XML") && Has(key, "PARTITION"))
            partitionXmlPath = path;
        Remove(&key, ".XML");
        // The underscore is part of the test: "rawprogram_nand.xml" is taken and "rawprogram0.xml"
        // is not. Slot 1 is the rawprogram file, slot 2 the patch file and slot 0 the firehose
        // programmer, and the checks at the end rely on these places.
        if (Has(key, "RAWPROGRAM_"))
            SetItem(&imageTable[1], name, path);
        if (Has(key, "PATCH"))
            SetItem(&imageTable[2], name, path);
        if (Has(key, "PARTITION_COMPLETE"))
            SetItem(&partitionCompleteItem, name, path);
        if (Has(key, "CEFS"))
            SetItem(&efsItem, name, path);
        if (Has(key, ".MBN")) {
            key = programmers(key, path);
            if (Has(key, "FIREHOSE_")) {
                SetItem(&imageTable[0], name, path);
                // One file with "FIREHOSE_" in its name is enough to turn the whole package into a
                // firehose package in the checks below.
                firehosePkgFlag = 1;
            }
        }
        if (!Take_Xqcn(key, path))
            return false;
    }
    if (!firehose.empty()) {
        // This pass comes second, so a partition XML, an EFS image or a programmer in the parent
        // folder replaces one found in the firehose folder. XQCN files, rawprogram files and patch
        // files are not looked for here.
        for (const fs::path& file : List(parent, false)) {
            const std::string name = file.filename().string();
            const std::string path = file.string();
            for (FASTBOOT_IMAGE& image : fastbootImages)
                if (name == image.name)
                    image.found = true;
            std::string key = Upper(name);
            if (Has(key, ".XML") && Has(key, "PARTITION"))
                partitionXmlPath = path;
            if (Has(key, "CEFS"))
                SetItem(&efsItem, name, path);
            if (Has(key, ".MBN"))
                programmers(key, path);
        }
    }
    if (firehosePkgFlag == 1) {
        if (!imageTable[1].present)
            return Scan_Fail("FAIL, No rawprogram file!");
        if (!imageTable[2].present)
            return Scan_Fail("FAIL, No patch0 file!");
        // Set only once both XML files are known to be there, and it names the folder they were
        // found in.
        firehoseDir = scanned;
    } else {
        if (partitionXmlPath.empty())
            return Scan_Fail("FAIL, No partition_nand.xml file!");
        if (enprgItem.path.empty())
            return Scan_Fail("FAIL, No ENPRG" + shown + ".mbn file!");
        if (nprgItem.path.empty())
            return Scan_Fail("FAIL, No NPRG" + shown + ".mbn file!");
        // The loader puts its own text in statusText, so this branch only sends it; going through
        // Scan_Fail would need a second text. Image names from the XML are resolved against the
        // folder of the first pass, even when the XML itself came from the parent.
        if (!Load_Partition_Xml_Data(partitionXmlPath, scanned)) {
            Send_Status();
            return false;
        }
    }
    // Must follow the XML load, which can point efsItem at another file than the one found by
    // name.
    Size_Efs_Item();
    return true;
}

bool CDownload_Qualcomm::Scan_FW_Package_MDM9x07(const std::string& firmwarePath)
{
    // The 9X07 scan also looks for a firehose folder below the package folder.
    return Scan_FW_Package_Mdm(firmwarePath, true);
}

bool CDownload_Qualcomm::Scan_FW_Package_MDM9x45(const std::string& firmwarePath)
{
    // No subfolder is searched for the 9X45; a package folder that itself has FIREHOSE in its name
    // is still recognised.
    return Scan_FW_Package_Mdm(firmwarePath, false);
}

// The streaming scan without the firehose and fastboot parts: one folder, one pass. EFS images are
// not looked for by file name, so efsItem is filled only if the partition XML lists one.
bool CDownload_Qualcomm::Scan_FW_Package_MDM9x06(const std::string& firmwarePath)
{
    Reset_Mdm_Items(false);
    std::string folder;
    if (!Get_File_Directory(firmwarePath, &folder))
        return Scan_Fail("Error, Get mbn file directory fail!");
    for (const fs::path& file : List(folder, false)) {
        const std::string path = file.string();
        std::string key = Upper(file.filename().string());
        if (Has(key, ".XML") && Has(key, "PARTITION"))
            partitionXmlPath = path;
        if (Has(key, ".MBN")) {
            Remove(&key, ".MBN");
            // The whole name must match, so "ENPRG9X06.MBN" is taken and a name with anything more
            // around it is not.
            if (key == "ENPRG9X06")
                SetItem(&enprgItem, key, path);
            else if (key == "NPRG9X06")
                SetItem(&nprgItem, key, path);
        }
        if (!Take_Xqcn(key, path))
            return false;
    }
    if (partitionXmlPath.empty())
        return Scan_Fail("FAIL, No partition_nand.xml file!");
    if (enprgItem.path.empty())
        return Scan_Fail("FAIL, No ENPRG9x06.mbn file!");
    if (nprgItem.path.empty())
        return Scan_Fail("FAIL, No NPRG9x06.mbn file!");
    if (!Load_Partition_Xml_Data(partitionXmlPath, folder)) {
        Send_Status();
        return false;
    }
    // The EFS item comes from the XML just loaded, so its size cannot be taken earlier.
    Size_Efs_Item();
    return true;
}

// Fills fixed slots of imageTable: 0 the programmer, 1 rawprogram, 2 patch0, 3 the FS_IMAGE file,
// 4 the ZERO file. The first three are required; a package without the last two passes and their
// slots stay not present. No EFS item is set here, so none is measured.
bool CDownload_Qualcomm::Scan_FW_Package_Firehose(const std::string& firmwarePath)
{
    Reset_Mdm_Items(false);
    std::string folder;
    if (!Get_File_Directory(firmwarePath, &folder))
        return Scan_Fail("Error, Get mbn file directory fail!");
    // The 8917 takes only a programmer with this longer name; for the other chips "FIREHOSE_"
    // anywhere in the name is enough.
    const char* programmer = bbChip == QC_BB_8917 ? "PROG_EMMC_FIREHOSE_8917_DDR" : "FIREHOSE_";
    for (const fs::path& file : List(folder, false)) {
        const std::string name = file.filename().string();
        const std::string path = file.string();
        std::string key = Upper(name);
        if (Has(key, ".MBN")) {
            Remove(&key, ".MBN");
            if (Has(key, programmer))
                SetItem(&imageTable[0], name, path);
        }
        if (Has(key, ".XML")) {
            Remove(&key, ".XML");
            // Here the file must also have ".XML" in its name. As elsewhere, the last match by
            // name wins, so of "rawprogram_a.xml" and "rawprogram_b.xml" the second stays.
            if (Has(key, "RAWPROGRAM_"))
                SetItem(&imageTable[1], name, path);
            if (Has(key, "PATCH0"))
                SetItem(&imageTable[2], name, path);
        }
        if (Has(key, ".IMG")) {
            Remove(&key, ".IMG");
            if (Has(key, "FS_IMAGE"))
                SetItem(&imageTable[3], name, path);
        }
        if (Has(key, ".BIN")) {
            Remove(&key, ".BIN");
            if (Has(key, "ZERO"))
                SetItem(&imageTable[4], name, path);
        }
        if (!Take_Xqcn(key, path))
            return false;
    }
    if (!imageTable[0].present)
        return Scan_Fail("FAIL, No firehose file!");
    if (!imageTable[1].present)
        return Scan_Fail("FAIL, No rawprogram file!");
    if (!imageTable[2].present)
        return Scan_Fail("FAIL, No patch0 file!");
    firehoseDir = folder;
    return true;
}

bool CDownload_Qualcomm::Scan_FW_Package_8917(const std::string& firmwarePath)
{
    // What differs for this chip is chosen from bbChip inside the shared scanner.
    return Scan_FW_Package_Firehose(firmwarePath);
}

// Reads the description line by line rather than as a tree, so a tag and its value must stand on
// the same line. A partition name and an image name are gathered from separate lines, and an item
// is set once both are known. Items set before a failure stay set, so the result is usable only
// when true is returned.
bool CDownload_Qualcomm::Load_Partition_Xml_Data(const std::string& xmlPath, const std::string& imageFolder)
{
    auto fail = [this](const std::string& text) {
        statusText = text;
        RaiseNotice(text);
        return false;
    };
    // A partition description lists a few dozen partitions; opened without waiting and read up to a bound.
    auto text = ReadBoundedFile(xmlPath, kMaxPartitionXmlBytes);
    if (!text)
        return fail(std::string("ERROR, Load_Partition_Xml_Data, Open xml file fail! ") +
                    text.error().text);
    std::istringstream file(*text);
    const bool inFileOrder = bbChip == QC_BB_9X07 || bbChip == QC_BB_9X45;
    std::string partition;
    std::string image;
    int stored = 0;
    QC_FILE_ITEM heldSbl;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!Has(line, "type=\"string\">"))
            continue;
        std::string fields[8];
        const int count = Split_String(line, "<>", fields, 8);
        // The array has eight places. A count of 8 means it is full and the line may have had more
        // pieces, so seven is the most that is accepted.
        if (count > 7)
            return fail("ERROR, Load_Partition_Xml_Data, Buff overload fail!");
        bool decoded = false;
        // The value is the piece right after its tag: in a name line holding 0:SBL, the piece with
        // "name length=" is followed by "0:SBL". The first known tag ends the search, so a line
        // gives one value. A tag in the last piece gives an empty value, which leaves the pair
        // incomplete.
        for (int i = 0; i < count && !decoded; ++i) {
            const bool isName = Has(fields[i], "name length=");
            const bool isImage = Has(fields[i], "img_name type=");
            if (!isName && !isImage)
                continue;
            const std::string value = i + 1 < count ? fields[i + 1] : std::string();
            (isName ? partition : image) = value;
            decoded = true;
        }
        if (!decoded)
            return fail("ERROR, Load_Partition_Xml_Data, Decode data fail!");
        // Waits for the other half of the pair. A second name before any image replaces the first.
        if (partition.empty() || image.empty())
            continue;
        // An image is a file of the package folder: a name that leads elsewhere would send any file of this
        // computer to the module.
        if (image.find_first_of("/\\") != std::string::npos || image == "." || image == "..")
            return fail("ERROR, Load_Partition_Xml_Data, Image " + image + " of " + partition +
                        " is not a file of the package folder!");
        const std::string path = imageFolder + "/" + image;
        const std::string upperImage = Upper(image);
        // The image's file name is judged here, not the partition name. These two kinds go to
        // items of their own and take no slot in imageTable.
        if (Has(upperImage, "PARTITION")) {
            SetItem(&partitionItem, partition, path);
        } else if (Has(upperImage, "CEFS")) {
            SetItem(&efsItem, partition, path);
        } else if (inFileOrder && stored < kIndexedSlots) {
            // Held back so that it lands behind the others: the order 0:SBL, A, B fills slot 0
            // with A, slot 1 with B and slot 2 with 0:SBL.
            if (partition == "0:SBL")
                SetItem(&heldSbl, partition, path);
            else
                SetItem(&imageTable[stored++], partition, path);
        } else {
            int slot = 0;
            if (!Get_Image_Index(partition, &slot))
                return fail(statusText);
            SetItem(&imageTable[slot], partition, path);
        }
        // Both halves must be emptied, or the next name would pair at once with the image of this
        // partition.
        partition.clear();
        image.clear();
    }
    if (inFileOrder && heldSbl.present) {
        // The image slots end at 38; the SBL image has no place after 39 others.
        if (stored >= kIndexedSlots)
            return fail("ERROR, Load_Partition_Xml_Data, More than 39 images!");
        imageTable[stored] = heldSbl;
    }
    return true;
}

}  // namespace corv::kestrow
