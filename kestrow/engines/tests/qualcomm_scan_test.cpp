// The package scanners of every Qualcomm chip kind and the partition XML, over fixture folders. Each layout
// is also scanned with its files created in reversed order, so that nothing depends on the order in which the
// file system lists them.
#pragma GCC diagnostic ignored "-Wrestrict"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/tests/file_stands.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"

namespace corv::kestrow::qualcomm_scan_test {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

// A partition XML in the layout of the packages: one element a line.
std::string PartitionXml(const std::vector<std::pair<std::string, std::string>>& partitions)
{
    // The declaration and the tags are joined with CRLF, and each name or image stands on one line
    // with its opening and closing tag, as a reader that works line by line needs.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<nandboot>\r\n<partitions>\r\n";
    for (const auto& [name, image] : partitions) {
        xml += "<partition>\r\n<name length=\"16\" type=\"string\">" + name + "</name>\r\n";
        xml += "<size_kb length=\"4\" type=\"integer\">1024</size_kb>\r\n";
        // A partition with an empty image still gets its element, only without `img_name`;
        // `0:CACHE` in `kMdmXml` is such a one.
        if (!image.empty())
            xml += "<img_name type=\"string\">" + image + "</img_name>\r\n";
        xml += "</partition>\r\n";
    }
    return xml + "</partitions>\r\n</nandboot>\r\n";
}

// Builds a fixture package under `root`. `files` is taken by value, so reversing it leaves the
// case's own list as it was and the next pass starts from the same order. Entries must not be
// empty, since `back()` is called on each.
void Make(const fs::path& root, std::vector<std::string> files, bool reversed)
{
    if (reversed)
        std::reverse(files.begin(), files.end());
    for (const std::string& file : files) {
        const fs::path path = root / file;
        if (file.back() == '/') {
            fs::create_directories(path);
            continue;
        }
        // An output stream does not create folders, so the parents come first; folders that exist
        // already are no error.
        fs::create_directories(path.parent_path());
        // The content of each file is its own relative path, so its size is known from the name.
        // The stream is a temporary and closes at the end of the statement, so the bytes are
        // written before a scan looks.
        std::ofstream(path) << file;
    }
}

// One package layout and what its scan must give. A row with an empty `text` needs a `check`,
// because calling an empty `std::function` throws; refusal rows can leave it as `{}`.
struct ScanCase {
    const char* name;
    // Assigned to `bbChip` as it stands, so these numbers must keep matching the engine's chip
    // constants.
    int chip;
    std::vector<std::string> files;  // relative to the root; a name ending in '/' is a folder
    std::string xml;                 // written as pkg/partition_nand.xml when not empty
    std::string loaded;              // the file the operator loads, relative to the root
    std::string text;                // refusal text; empty: the scan passes and `check` runs
    std::function<void(const CDownload_Qualcomm&, const fs::path&)> check;
};

// Seven partitions that each take a different way through the loader: SBL stands first but ends
// last, `0:MIBIB` and `0:EFS2` go to items of their own, `0:CACHE` has no image, and TZ, RPM and
// ABOOT keep their order.
const std::string kMdmXml = PartitionXml({{"0:SBL", "sbl1.mbn"},
                                          {"0:MIBIB", "partition.mbn"},
                                          {"0:TZ", "tz.mbn"},
                                          {"0:EFS2", "cefs.mbn"},
                                          {"0:RPM", "rpm.mbn"},
                                          {"0:CACHE", ""},
                                          {"0:ABOOT", "appsboot.mbn"}});

// The rows of the scan test. A row's name becomes part of the test's name, so it must be unique
// and made of characters GoogleTest accepts there: letters, digits and underscores.
std::vector<ScanCase> Cases()
{
    return {
        {"Streaming9x07", 3, {"pkg/ENPRG9x07.mbn", "pkg/NPRG9x07.mbn", "pkg/cefs.mbn", "pkg/a.xqcn"}, kMdmXml,
         "pkg/NPRG9x07.mbn", "",
         [](const CDownload_Qualcomm& e, const fs::path& root) {
             // The item carries a fixed label with a capital X and no extension, not the name of
             // the file on disk, `ENPRG9x07.mbn`.
             EXPECT_EQ(e.enprgItem.name, "ENPRG9X07");
             EXPECT_EQ(e.firehosePkgFlag, 0);
             EXPECT_EQ(e.partitionItem.name, "0:MIBIB");
             // `partition.mbn` is not among this row's files: the path is put together from the
             // package folder and the image name in the XML, and an image that is absent does not
             // fail the scan.
             EXPECT_EQ(e.partitionItem.path, (root / "pkg" / "partition.mbn").string());
             EXPECT_EQ(e.efsItem.name, "0:EFS2");
             EXPECT_TRUE(e.efsItem.present);
             // `Make` wrote the relative path as the content, so the expected size is the length
             // of `pkg/cefs.mbn`, 12 bytes.
             EXPECT_EQ(e.efsItem.size, std::string("pkg/cefs.mbn").size());
             EXPECT_TRUE(e.qcnAItem.present);
             // File order, SBL last; a partition without image takes no slot.
             const char* order[] = {"0:TZ", "0:RPM", "0:ABOOT", "0:SBL"};
             // Seven partitions less MIBIB, EFS2 and CACHE leave four, in slots 0 to 3; slot 4
             // must then be empty.
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(e.imageTable[i].name, order[i]);
             EXPECT_FALSE(e.imageTable[4].present);
         }},
        {"Streaming9x06ByIndex", 8, {"pkg/ENPRG9x06.mbn", "pkg/NPRG9x06.mbn"}, kMdmXml, "pkg/NPRG9x06.mbn", "",
         [](const CDownload_Qualcomm& e, const fs::path&) {
             // For this chip the slot comes from the partition's name and not from its position in
             // the file: the same XML puts TZ in 0, ABOOT in 2 and SBL in 9. A name without an
             // index refuses the package, as the next row shows with `0:FOTA`.
             EXPECT_EQ(e.imageTable[9].name, "0:SBL");
             EXPECT_EQ(e.imageTable[0].name, "0:TZ");
             EXPECT_EQ(e.imageTable[2].name, "0:ABOOT");
             EXPECT_FALSE(e.efsItem.present) << "cefs.mbn is not in the folder";
         }},
        {"Streaming9x06UnknownPartition", 8, {"pkg/ENPRG9x06.mbn", "pkg/NPRG9x06.mbn"},
         PartitionXml({{"0:FOTA", "fota.mbn"}}), "pkg/NPRG9x06.mbn", "FAIL, Get image 0:FOTA index error!", {}},
        {"FirehoseFolderOf9x07", 3,
         {"pkg/FireHose/prog_nand_firehose_9x07.mbn", "pkg/FireHose/rawprogram_nand_p2K_b128K.xml",
          "pkg/FireHose/patch_p2K_b128K.xml", "pkg/sbl1.mbn", "pkg/ENPRG9x07.mbn", "pkg/NPRG9x07.mbn"},
         "", "pkg/NPRG9x07.mbn", "",
         [](const CDownload_Qualcomm& e, const fs::path& root) {
             // No partition XML is written for this row, yet the scan passes: the firehose
             // subfolder decides the kind of package.
             EXPECT_EQ(e.firehosePkgFlag, 1);
             EXPECT_EQ(e.firehoseDir, (root / "pkg" / "FireHose").string()) << "the subfolder's own name";
             EXPECT_EQ(e.imageTable[0].name, "prog_nand_firehose_9x07.mbn");
             EXPECT_TRUE(e.fastbootImages[0].found) << "sbl1.mbn of the parent folder";
             // A fastboot image that is missing, here the `tz.mbn` of slot 1, is only marked as
             // not found and does not refuse the package.
             EXPECT_FALSE(e.fastbootImages[1].found);
             // The streaming programmers are still taken from the package folder, not from the
             // firehose subfolder.
             EXPECT_EQ(e.enprgItem.path, (root / "pkg" / "ENPRG9x07.mbn").string());
         }},
        {"FirehoseOnlyInTheWholePath9x45", 7, {"firehose_builds/pkg/ENPRG9x45.mbn", "firehose_builds/pkg/NPRG9x45.mbn"},
         "", "firehose_builds/pkg/NPRG9x45.mbn", "FAIL, No partition_nand.xml file!", {}},
        {"Streaming9x45WithoutProgrammer", 7, {"pkg/NPRG9x45.mbn"}, kMdmXml, "pkg/NPRG9x45.mbn",
         "FAIL, No ENPRG9x45.mbn file!", {}},
        {"TwoQcn", 3, {"pkg/ENPRG9x07.mbn", "pkg/a.xqcn", "pkg/b.XQCN"}, kMdmXml, "pkg/ENPRG9x07.mbn",
         "ERROR, There are more than 1 qcn file!", {}},
        {"Firehose8909", 4,
         {"pkg/prog_nand_firehose_8909.mbn", "pkg/rawprogram_unsparse.xml", "pkg/patch0.xml", "pkg/fs_image.img",
          "pkg/zero.bin"},
         "", "pkg/patch0.xml", "",
         [](const CDownload_Qualcomm& e, const fs::path& root) {
             // The row's five files fill slots 0 to 4. Only their presence is checked, not which
             // file sits in which slot.
             for (int slot = 0; slot < 5; ++slot)
                 EXPECT_TRUE(e.imageTable[slot].present) << slot;
             // Without a firehose subfolder the package folder itself is the firehose folder.
             EXPECT_EQ(e.firehoseDir, (root / "pkg").string());
         }},
        {"FirehoseWithoutProgrammer", 6, {"pkg/rawprogram_unsparse.xml", "pkg/patch0.xml"}, "", "pkg/patch0.xml",
         "FAIL, No firehose file!", {}},
        {"FirehoseWithoutPatch", 5, {"pkg/prog_emmc_firehose_8937.mbn", "pkg/rawprogram_unsparse.xml"}, "",
         "pkg/rawprogram_unsparse.xml", "FAIL, No patch0 file!", {}},
        {"Firehose8917WrongProgrammer", 9,
         {"pkg/prog_emmc_firehose_8917.mbn", "pkg/rawprogram_unsparse.xml", "pkg/patch0.xml"}, "", "pkg/patch0.xml",
         "FAIL, No firehose file!", {}},
        // The package folder is the firehose folder itself: the programmers and the fastboot images are
        // looked for in its parent, the fastboot images by their exact names.
        {"PackageFolderIsTheFirehoseFolder9x07", 3,
         {"pkg/firehose/prog_nand_firehose_9x07.mbn", "pkg/firehose/rawprogram_nand_p2K_b128K.xml",
          "pkg/firehose/patch_p2K_b128K.xml", "pkg/SBL1.MBN", "pkg/tz.mbn", "pkg/ENPRG9x07.mbn", "pkg/NPRG9x07.mbn"},
         "", "pkg/firehose/prog_nand_firehose_9x07.mbn", "",
         [](const CDownload_Qualcomm& e, const fs::path& root) {
             EXPECT_EQ(e.firehosePkgFlag, 1);
             // The folder of the loaded file is kept as the firehose folder, while the programmers
             // checked below come from one level up.
             EXPECT_EQ(e.firehoseDir, (root / "pkg" / "firehose").string());
             EXPECT_FALSE(e.fastbootImages[0].found) << "SBL1.MBN is not sbl1.mbn";
             EXPECT_TRUE(e.fastbootImages[1].found);
             EXPECT_EQ(e.enprgItem.path, (root / "pkg" / "ENPRG9x07.mbn").string());
             EXPECT_EQ(e.nprgItem.path, (root / "pkg" / "NPRG9x07.mbn").string());
         }},
        // A 9X45 package's firehose subfolder is not looked into: the package is a streaming one.
        {"FirehoseSubfolderOf9x45IsNotSearched", 7,
         {"pkg/FireHose/prog_nand_firehose_9x45.mbn", "pkg/FireHose/rawprogram_nand.xml", "pkg/FireHose/patch0.xml",
          "pkg/ENPRG9x45.mbn", "pkg/NPRG9x45.mbn"},
         kMdmXml, "pkg/NPRG9x45.mbn", "",
         [](const CDownload_Qualcomm& e, const fs::path& root) {
             // The same kind of subfolder sets the flag to 1 for chip 3 in `FirehoseFolderOf9x07`;
             // for chip 7 it must stay 0.
             EXPECT_EQ(e.firehosePkgFlag, 0);
             EXPECT_EQ(e.enprgItem.path, (root / "pkg" / "ENPRG9x45.mbn").string());
             // This name stands only in the XML, so it shows that the streaming way was followed
             // as far as reading the partition file.
             EXPECT_EQ(e.partitionItem.name, "0:MIBIB");
         }},
        {"FirehoseFolderWithoutRawprogram9x07", 3,
         {"pkg/FireHose/prog_nand_firehose_9x07.mbn", "pkg/FireHose/patch_p2K_b128K.xml", "pkg/ENPRG9x07.mbn",
          "pkg/NPRG9x07.mbn"},
         "", "pkg/NPRG9x07.mbn", "FAIL, No rawprogram file!", {}},
        {"FirehoseWithoutRawprogram", 4, {"pkg/prog_nand_firehose_8909.mbn", "pkg/patch0.xml"}, "", "pkg/patch0.xml",
         "FAIL, No rawprogram file!", {}},
        {"Streaming9x07WithoutEmergencyProgrammer", 3, {"pkg/NPRG9x07.mbn"}, kMdmXml, "pkg/NPRG9x07.mbn",
         "FAIL, No ENPRG9x07.mbn file!", {}},
        {"Streaming9x07WithoutProgrammer", 3, {"pkg/ENPRG9x07.mbn"}, kMdmXml, "pkg/ENPRG9x07.mbn",
         "FAIL, No NPRG9x07.mbn file!", {}},
        {"Streaming9x45WithoutProgrammer2", 7, {"pkg/ENPRG9x45.mbn"}, kMdmXml, "pkg/ENPRG9x45.mbn",
         "FAIL, No NPRG9x45.mbn file!", {}},
        {"Streaming9x06WithoutEmergencyProgrammer", 8, {"pkg/NPRG9x06.mbn"}, kMdmXml, "pkg/NPRG9x06.mbn",
         "FAIL, No ENPRG9x06.mbn file!", {}},
        // Two partition tables whose names differ only in case.
        {"TwoPartitionTables", 0,
         {"pkg/ENPRG6695.hex", "pkg/NPRG6695.hex", "pkg/partition.mbn", "pkg/PARTITION.MBN", "pkg/dbl.mbn"}, "",
         "pkg/NPRG6695.hex", "ERROR, There are more than 1 partition file!", {}},
        {"TwoSecondPartitionTables", 0,
         {"pkg/ENPRG6695.hex", "pkg/NPRG6695.hex", "pkg/partition2.mbn", "pkg/Partition2.mbn", "pkg/dbl.mbn"}, "",
         "pkg/NPRG6695.hex", "ERROR, There are more than 1 partition-2 file!", {}},
        {"XmlImageOutsideThePackageFolder", 3, {"pkg/ENPRG9x07.mbn", "pkg/NPRG9x07.mbn"},
         PartitionXml({{"0:TZ", "tz.mbn"}, {"0:MODEM", "../../home/user/.ssh/id_rsa"}}), "pkg/NPRG9x07.mbn",
         "ERROR, Load_Partition_Xml_Data, Image ../../home/user/.ssh/id_rsa of 0:MODEM is not a file of the package "
         "folder!",
         {}},
        {"XmlLineWithoutKey", 3, {"pkg/ENPRG9x07.mbn", "pkg/NPRG9x07.mbn"},
         "<label type=\"string\">x</label>\n", "pkg/NPRG9x07.mbn", "ERROR, Load_Partition_Xml_Data, Decode data fail!",
         {}},
        {"XmlLineTooManyFields", 3, {"pkg/ENPRG9x07.mbn", "pkg/NPRG9x07.mbn"},
         "<a><b><c><name length=\"3\" type=\"string\">0:TZ</name></c></b></a>\n", "pkg/NPRG9x07.mbn",
         "ERROR, Load_Partition_Xml_Data, Buff overload fail!", {}},
    };
}

// Silences the notice boxes during each test; the empty handler set in `TearDown` keeps the silent
// one from reaching later tests.
class QualcommScan : public ::testing::TestWithParam<ScanCase> {
protected:
    void SetUp() override { SetNoticeHandler([](const std::string&) {}); }
    void TearDown() override { SetNoticeHandler({}); }
};

TEST_P(QualcommScan, ItemsOrRefusal)
{
    const ScanCase& c = GetParam();
    // Both passes build their own folder, sink and engine, so nothing found in the first pass can
    // make the second one succeed.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        TempFolder root("scan");
        Make(root.path, c.files, reversed);
        // Written after `Make`, which has created `pkg` by then; a stream opened in a missing
        // folder would fail without a word. The XML is therefore the last file created in both
        // passes.
        if (!c.xml.empty())
            std::ofstream(root.path / "pkg" / "partition_nand.xml") << c.xml;
        RecordingEngineSink sink;
        CDownload_Qualcomm engine;
        // The sink has to be attached before the scan, because the refusal text is looked for
        // there as well as in `statusText`.
        engine.ownerWnd = &sink;
        const std::string loaded = (root.path / c.loaded).string();
        engine.bbChip = c.chip;
        const bool ok = engine.Scan_FW_Package_By_Chip(loaded);
        // An expectation and not an assertion, so a wrong outcome still goes on to the text
        // comparison below and shows what the engine said.
        EXPECT_EQ(ok, c.text.empty()) << engine.statusText;
        if (!c.text.empty()) {
            EXPECT_EQ(engine.statusText, c.text);
            // `back()` on an empty list is undefined, so the test stops here when no text was
            // sent.
            ASSERT_FALSE(sink.Texts().empty());
            EXPECT_EQ(sink.Texts().back(), c.text);
        } else if (ok) {
            // Runs only after a scan that passed; an unexpected refusal is already recorded above,
            // and its items would only add noise.
            c.check(engine, root.path);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, QualcommScan, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A member of a package that stands there as something other than a regular file: a FIFO that nothing writes, a
// link to /dev/zero. Whether the scan finds it by its name or the partition XML names it, the load refuses the
// package with the member's path and what stands there, instead of passing it over as absent or reading it.
struct MemberCase {
    const char* name;
    int chip;
    // At least two entries: the test loads the second one, `files[1]`.
    std::vector<std::string> files;
    std::string xml;     // written as pkg/partition_nand.xml when not empty
    // Either one of `files` or the partition XML itself.
    std::string member;  // relative to the root, replaced by what stands there
    // The rest of the refusal is the same for every row: the member's path, what stands there and
    // a fixed ending.
    std::string prefix;  // of the refusal, before the reason
};

// The order matters: the second entry, `NPRG6695.hex`, is the file that gets loaded.
const std::string kStreamingFiles[] = {"pkg/ENPRG6695.hex", "pkg/NPRG6695.hex", "pkg/partition.mbn", "pkg/dbl.mbn",
                                       "pkg/amss.mbn",      "pkg/boot.img"};
// Every image named here is also in `kMdmFiles`, so the replaced member is the only thing in the
// package that can cause a refusal.
const std::string kMdmSystemXml = PartitionXml({{"0:MIBIB", "partition.mbn"}, {"0:TZ", "tz.mbn"},
                                                {"0:EFS2", "cefs.mbn"},       {"0:SYSTEM", "system.img"}});
const std::vector<std::string> kMdmFiles = {"pkg/ENPRG9x07.mbn", "pkg/NPRG9x07.mbn", "pkg/partition.mbn",
                                            "pkg/tz.mbn",        "pkg/cefs.mbn",     "pkg/system.img"};
// The second entry is the rawprogram file, so in the `Rawprogram` row the loaded file is itself
// the FIFO or the link. Opening a FIFO that has no writer for reading blocks, so a chip detection
// that opened it would hang the test.
const std::vector<std::string> kFirehoseFiles = {"pkg/prog_nand_firehose_8909.mbn", "pkg/rawprogram_unsparse.xml",
                                                 "pkg/patch0.xml"};

// Ten rows, each run with both stands, give twenty tests. Only `PartitionXml` has a longer prefix,
// because there the loader of the XML refuses and not the search for a member.
const MemberCase kMemberCases[] = {
    {"DblImage", 0, {std::begin(kStreamingFiles), std::end(kStreamingFiles)}, "", "pkg/dbl.mbn", "ERROR, "},
    {"EmergencyProgrammer", 0, {std::begin(kStreamingFiles), std::end(kStreamingFiles)}, "", "pkg/ENPRG6695.hex",
     "ERROR, "},
    {"PartitionTable", 0, {std::begin(kStreamingFiles), std::end(kStreamingFiles)}, "", "pkg/partition.mbn",
     "ERROR, "},
    {"BootImg", 0, {std::begin(kStreamingFiles), std::end(kStreamingFiles)}, "", "pkg/boot.img", "ERROR, "},
    {"SaharaProgrammer", 3, kMdmFiles, kMdmSystemXml, "pkg/ENPRG9x07.mbn", "ERROR, "},
    {"ImageTheXmlNames", 3, kMdmFiles, kMdmSystemXml, "pkg/system.img", "ERROR, "},
    {"EfsTheXmlNames", 3, kMdmFiles, kMdmSystemXml, "pkg/cefs.mbn", "ERROR, "},
    {"PartitionXml", 3, kMdmFiles, kMdmSystemXml, "pkg/partition_nand.xml",
     "ERROR, Load_Partition_Xml_Data, Open xml file fail! "},
    {"FirehoseProgrammer", 4, kFirehoseFiles, "", "pkg/prog_nand_firehose_8909.mbn", "ERROR, "},
    {"Rawprogram", 4, kFirehoseFiles, "", "pkg/rawprogram_unsparse.xml", "ERROR, "},
};

using Stand = testing::FileStand;
const Stand kStands[] = {testing::kFifoStand, testing::kDevZeroStand};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `MemberCase`; without it a failing parameter is printed as raw bytes.
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

class QualcommMember : public ::testing::TestWithParam<std::tuple<MemberCase, Stand>> {
protected:
    void SetUp() override { SetNoticeHandler([](const std::string&) {}); }
    void TearDown() override { SetNoticeHandler({}); }
};

TEST_P(QualcommMember, IsRefusedWithItsPathAndKind)
{
    const auto& [c, stand] = GetParam();
    TempFolder root("member");
    Make(root.path, c.files, false);
    if (!c.xml.empty())
        std::ofstream(root.path / "pkg" / "partition_nand.xml") << c.xml;
    const fs::path member = root.path / c.member;
    // A FIFO or a link cannot be created over an existing name, so the regular file goes first.
    // This has to follow the writing of the XML, which is the member in one row.
    fs::remove(member);
    stand.make(member);
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    // Loaded as the page loads it: the chip from the package's names, then the scan.
    const std::string loaded = (root.path / c.files[1]).string();
    // The scan runs only when the detection succeeded. The result alone does not tell which of the
    // two refused; the chip and the exact text checked below do.
    const bool ok = engine.Detect_BB_Chip(loaded) && engine.Scan_FW_Package_By_Chip(loaded);
    EXPECT_FALSE(ok);
    EXPECT_EQ(engine.bbChip, c.chip);
    EXPECT_EQ(engine.statusText,
              c.prefix + member.string() + " is " + stand.kind + ", not a regular file; it was not read");
}

INSTANTIATE_TEST_SUITE_P(Members, QualcommMember,
                         ::testing::Combine(::testing::ValuesIn(kMemberCases), ::testing::ValuesIn(kStands)),
                         [](const auto& info) {
                             // Row name and stand name together keep the twenty test names unique.
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// More than 39 images with an SBL held back for the end: the package is refused instead of SBL landing in the
// first yaffs2 slot.
TEST(PartitionXml, SblAfterThirtyNineImagesIsRefused)
{
    SetNoticeHandler([](const std::string&) {});
    TempFolder root("xml39");
    // SBL stands first in the file, so it is already held back when the 39 others arrive.
    std::vector<std::pair<std::string, std::string>> partitions{{"0:SBL", "sbl1.mbn"}};
    // `0:P0` to `0:P38` take slots 0 to 38, which leaves slot 39 as the next one for SBL.
    for (int i = 0; i < 39; ++i)
        partitions.push_back({"0:P" + std::to_string(i), "p" + std::to_string(i) + ".mbn"});
    std::ofstream(root.path / "partition_nand.xml") << PartitionXml(partitions);
    CDownload_Qualcomm engine;
    engine.bbChip = QC_BB_9X07;
    // The loader is called directly, without a scan. None of the images exist in the folder, but
    // the refusal expected is the one for their number.
    EXPECT_FALSE(engine.Load_Partition_Xml_Data((root.path / "partition_nand.xml").string(), root.path.string()));
    EXPECT_EQ(engine.statusText, "ERROR, Load_Partition_Xml_Data, More than 39 images!");
    EXPECT_FALSE(engine.imageTable[39].present);
    // Reached even when a check above fails, since those are expectations; an assertion there
    // would leave the silent handler in place.
    SetNoticeHandler({});
}

// The line reader agrees with an XML parser on the pairs of a package's partition file, SBL moved last.
TEST(PartitionXml, OrderAgreesWithXmllint)
{
    TempFolder root("xmllint");
    const fs::path xml = root.path / "partition_nand.xml";
    std::ofstream(xml) << kMdmXml;
    // The texts of the elements an XPath query selects, as xmllint prints them.
    auto select = [&](const std::string& query) {
        const fs::path out = root.path / "out.txt";
        // Query and paths are put in single quotes for the shell, so neither may contain one.
        const std::string command =
            "xmllint --xpath '" + query + "' '" + xml.string() + "' > '" + out.string() + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << query;
        std::ifstream in(out);
        const std::string all((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> texts;
        std::size_t at = 0;
        // Takes the text between the first `>` and the next `</`: `<name
        // type="string">0:TZ</name>` gives `0:TZ`. Each search hands a `npos` on to the next, so
        // one check ends the loop, also for empty output. It relies on elements that hold only
        // text; line breaks between them do not matter.
        for (;;) {
            const std::size_t open = all.find('<', at);
            const std::size_t text = open == std::string::npos ? open : all.find('>', open);
            const std::size_t close = text == std::string::npos ? text : all.find("</", text);
            if (close == std::string::npos)
                break;
            texts.push_back(all.substr(text + 1, close - text - 1));
            // Going on from the end of the closing tag keeps that tag from being taken for the
            // next element.
            at = all.find('>', close);
        }
        return texts;
    };
    // The predicate leaves out `0:CACHE`, which has no image. Both queries then give six texts in
    // document order, so equal indexes belong to the same partition.
    const auto names = select("//partition[img_name]/name");
    const auto images = select("//partition/img_name");
    // The loop below indexes `images` by the length of `names`, so unequal lengths must stop the
    // test.
    ASSERT_EQ(names.size(), images.size());
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < names.size(); ++i)
        pairs.push_back({names[i], images[i]});
    CDownload_Qualcomm engine;
    engine.bbChip = QC_BB_9X07;
    ASSERT_TRUE(engine.Load_Partition_Xml_Data(xml.string(), root.path.string())) << engine.statusText;
    std::vector<std::pair<std::string, std::string>> expected;
    std::pair<std::string, std::string> sbl;
    for (const auto& pair : pairs) {
        // These two go to `partitionItem` and `efsItem` and take no slot in `imageTable`.
        if (pair.second == "partition.mbn" || pair.second == "cefs.mbn")
            continue;
        if (pair.first == "0:SBL")
            sbl = pair;
        else
            expected.push_back(pair);
    }
    expected.push_back(sbl);
    // Six pairs less those two: TZ, RPM, ABOOT and, at the end, SBL. The count also guards against
    // an expected list cut short by a failed query.
    ASSERT_EQ(expected.size(), 4u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(engine.imageTable[i].name, expected[i].first);
        EXPECT_EQ(engine.imageTable[i].path, (root.path / expected[i].second).string());
    }
}

}  // namespace
}  // namespace corv::kestrow::qualcomm_scan_test
