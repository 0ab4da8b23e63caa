// Chip detection, package scan, image index, file checks, the programmer hex decoder and the custom open
// packet of the Qualcomm engine, over fixture folders and in-memory records.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <sys/stat.h>

#include "kestrow/engines/qualcomm/hdlc.h"
#include "kestrow/engines/qualcomm/hex_programmer.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"

namespace corv::kestrow::qualcomm_package_test {
namespace {

using testing::Bytes;
using testing::TempFolder;
namespace fs = std::filesystem;

// Creates each named file inside an existing folder and writes the file's own name into it, so the
// files are not empty and differ in content. The tests that use it depend on names and places, not
// on what the files hold.
void Touch(const fs::path& folder, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        std::ofstream(folder / name) << name;
}

// One folder to build and the chip number expected from it. The names keep the order in which they
// are created, which need not be the order in which detection looks at them.
struct ChipCase {
    std::vector<const char*> files;
    int chip;  // -1: detection fails
};

// Each case gets its own folder and its own engine, so no marker file or chip value carries over
// from the case before.
TEST(QualcommChip, DetectedFromTheProgrammerName)
{
    const ChipCase cases[] = {
        {{"amss.mbn", "ENPRG6695.hex"}, 0},
        {{"nprg6270.hex"}, 1},                        // lower case is recognised
        {{"ENPRG9X15.hex", "NPRG9X15.hex"}, 2},
        {{"ENPRG9x07.mbn", "NPRG9x07.mbn"}, 3},
        {{"prog_nand_firehose_8909.mbn"}, 4},
        {{"prog_emmc_firehose_8937.mbn"}, 5},
        {{"prog_emmc_firehose_8953.mbn"}, 6},
        {{"NPRG9X45.mbn"}, 7},
        {{"NPRG9X06.mbn"}, 8},
        {{"prog_emmc_firehose_8917.mbn"}, 9},
        {{"A_PRG6270.hex", "B_PRG6695.hex"}, 1},      // two chipsets: the first name in order wins
        {{"PRG9X07.hex"}, -1},                        // an .MBN marker on a .hex file does not count
        {{"amss.mbn", "dbl.mbn"}, -1},                // images only
    };
    for (const ChipCase& c : cases) {
        TempFolder folder("chip");
        // The names sit in a vector while Touch takes an initializer list, so they are handed over
        // one at a time.
        for (const char* name : c.files)
            Touch(folder.path, {name});
        // The directory's name carries the 6695 marker and the .hex ending. If directories
        // counted, the cases that expect -1 would find chip 0 instead of failing.
        fs::create_directories(folder.path / "PRG6695.hex");  // a folder is never a programmer
        // This name has no chip marker, so it cannot influence the result. It has to exist on
        // disk, because a path that names no file gives the different text checked further down.
        Touch(folder.path, {"x.mbn"});                         // the file the operator loaded
        CDownload_Qualcomm engine;
        // 77 lies outside the chip numbers of the table, so a detection that fails but still
        // writes the field shows up.
        engine.bbChip = 77;
        const bool found = engine.Detect_BB_Chip((folder.path / "x.mbn").string());
        EXPECT_EQ(found, c.chip >= 0) << c.files[0];
        // On success the field must hold the table's number. On failure it must still be 77, so a
        // caller may keep the chip it had before.
        EXPECT_EQ(engine.bbChip, c.chip >= 0 ? c.chip : 77) << c.files[0] << ": a failed detection keeps the value";
        if (!found) {
            EXPECT_EQ(engine.statusText, "Error, Detect BB chip info fail!");
        }
    }
    // A path that names no file (a setting left from another machine): the text says which file and why.
    {
        TempFolder folder("chip-missing");
        CDownload_Qualcomm engine;
        // Neither the directory "gone" nor the file in it exists, so looking up the path ends in
        // ENOENT.
        const std::string missing = (folder.path / "gone" / "amss.mbn").string();
        EXPECT_FALSE(engine.Detect_BB_Chip(missing));
        // The reason is built with strerror rather than written out, because its wording belongs
        // to the C library of the machine that runs the test.
        EXPECT_EQ(engine.statusText,
                  "Error, Detect BB chip info fail! stat " + missing + ": " + std::strerror(ENOENT));
    }
    CDownload_Qualcomm engine;
    // A bare file name has no directory part to search, and the engine reports that with a text of
    // its own instead of the general detection failure.
    EXPECT_FALSE(engine.Detect_BB_Chip("amss.mbn"));
    EXPECT_EQ(engine.statusText, "Error, Get mbn file directory fail!");
}

// Covers the sorting of one mixed folder: two programmers, both partition tables, the EFS image, a
// qcn file, table images and a cache head, plus bodytrace.mbn, which must neither fail the scan
// nor take a slot in the image table.
TEST(QualcommPackage, ScanSortsFilesIntoItems)
{
    TempFolder folder("scan");
    Touch(folder.path, {"ENPRG6695.hex", "NPRG6695.hex", "partition.mbn", "partition2.mbn", "DBL.mbn", "appsboot.mbn",
                        "efs.mbn", "bodytrace.mbn", "module.qcn", "rootfs.yaffs2", "boot.img", "cache.aa"});
    CDownload_Qualcomm engine;
    // The chip is set by hand, so this test does not rest on detection. The path passed to the
    // scan serves to name the folder.
    engine.bbChip = QC_BB_6695;
    ASSERT_TRUE(engine.Scan_FW_Package_By_Chip((folder.path / "DBL.mbn").string())) << engine.statusText;
    EXPECT_EQ(engine.hexEItem.path, (folder.path / "ENPRG6695.hex").string()) << "the longer name is the emergency one";
    EXPECT_EQ(engine.hexNItem.path, (folder.path / "NPRG6695.hex").string());
    // Each programmer is listed and named in the run's texts by its own name.
    EXPECT_EQ(engine.hexEItem.name, "ENPRG6695");
    EXPECT_EQ(engine.hexNItem.name, "NPRG6695");
    EXPECT_TRUE(engine.partitionItem.present);
    EXPECT_TRUE(engine.partition2Item.present);
    EXPECT_EQ(engine.efsItem.name, "EFS");
    EXPECT_TRUE(engine.qcnAItem.present);
    EXPECT_EQ(engine.imageTable[0].name, "DBL");
    // Table entries carry the engine's own names and not the file names: appsboot.mbn is listed as
    // APPSBL in slot 3, and rootfs.yaffs2 as system in slot 39.
    EXPECT_EQ(engine.imageTable[3].name, "APPSBL");
    EXPECT_EQ(engine.imageTable[39].name, "system");
    EXPECT_EQ(engine.imageTable[42].name, "boot");
    EXPECT_EQ(engine.yaffsHeadAaItem.name, "cache");
    int present = 0;
    for (const QC_FILE_ITEM& item : engine.imageTable)
        present += item.present;
    // The four are DBL in slot 0, APPSBL in 3, system in 39 and boot in 42. Partition tables, EFS,
    // qcn, cache head and programmers live in items outside the table, so a higher count means
    // that one of them, or bodytrace.mbn, was also filed as an image.
    EXPECT_EQ(present, 4);
}

// Each folder breaks one rule of the scan: the number of programmers, their names, a single qcn
// file, a single EFS file, or an image name with a known slot. The third case has two programmer
// names of equal length, so neither is the longer one that marks the emergency programmer.
TEST(QualcommPackage, ScanRefusals)
{
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"ENPRG6695.hex", "NPRG6695.hex", "XPRG6695.hex"}, "Error, There are more than 2 hex file!"},
        {{"NPRG6695.hex"}, "Error, There should be two hex files!"},
        {{"APRG6695.hex", "BPRG6695.hex"}, "Error, The name of hex file is wrong!"},
        {{"ENPRG6695.hex", "NPRG6695.hex", "a.qcn", "b.qcn"}, "ERROR, There are more than 1 qcn file!"},
        {{"ENPRG6695.hex", "NPRG6695.hex", "efs.mbn", "x_efs.mbn"}, "ERROR, There are more than 1 efs file!"},
        {{"ENPRG6695.hex", "NPRG6695.hex", "sbl1x.mbn"}, "FAIL, Get SBL1X.mbn file index error!"},
        {{"ENPRG6695.hex", "NPRG6695.hex", "kernel.img"}, "FAIL, Get KERNEL.yaffs2 file index error!"},
    };
    for (const auto& [files, text] : cases) {
        // x.mbn is not among the files made here, and the scan still gets as far as the refusal
        // each case expects. It works from the folder part of the path, unlike detection, which
        // needs the file itself.
        TempFolder folder("refuse");
        for (const char* name : files)
            Touch(folder.path, {name});
        // The sink is declared before the engine and therefore destroyed after it, so the pointer
        // stored in ownerWnd stays valid for the engine's whole life.
        RecordingEngineSink sink;
        CDownload_Qualcomm engine;
        engine.ownerWnd = &sink;
        engine.bbChip = QC_BB_6695;
        EXPECT_FALSE(engine.Scan_FW_Package_By_Chip((folder.path / "x.mbn").string())) << text;
        EXPECT_EQ(engine.statusText, text);
        // Comparing the whole list shows that the refusal reaches the owner exactly once, with the
        // same words as statusText and no other text beside it.
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{text});
    }
}

// Checks three separate lookups: image name to table slot, which depends on the chip, and yaffs2
// title and img title to an index, which work here without a chip being set.
TEST(QualcommPackage, ImageIndexTables)
{
    struct Row {
        int chip;
        const char* name;
        int slot;  // -1: refused with `text`
        const char* text;
    };
    // Two names may share a slot, as SBL1 and DBL share 0 and APPSBOOT and APPSBL share 3.
    // Matching is case-sensitive: sbl1 and 0:sbl are refused where SBL1 and 0:SBL are found. Chips
    // 3, 7 and 8 use names with the "0:" prefix, and chip 4 is refused as a chip, whatever the
    // name.
    const Row rows[] = {
        {0, "SBL1", 0, ""},    {0, "DBL", 0, ""},      {1, "APPSBOOT", 3, ""}, {1, "APPSBL", 3, ""},
        {2, "DSP3", 6, ""},    {0, "sbl1", -1, "FAIL, Get sbl1.mbn file index error!"},
        {3, "0:SBL", 9, ""},   {7, "0:TZ", 0, ""},     {8, "0:MIBIB", 38, ""},
        {3, "0:sbl", -1, "FAIL, Get image 0:sbl index error!"},
        {4, "DBL", -1, "FAIL, Get image index bb(4) error!"},
    };
    for (const Row& r : rows) {
        CDownload_Qualcomm engine;
        engine.bbChip = r.chip;
        // Starts at a value that is no slot, so a lookup that returns true without storing a
        // result fails the comparison below.
        int slot = -1;
        EXPECT_EQ(engine.Get_Image_Index(r.name, &slot), r.slot >= 0) << r.name;
        if (r.slot >= 0) {
            EXPECT_EQ(slot, r.slot) << r.name;
        } else {
            EXPECT_EQ(engine.statusText, r.text);
        }
    }
    // ROOTFS-RECOVERY is made of words that occur in accepted titles and is still refused, so
    // sharing words with a known title is not enough. An index of -1 marks a refusal.
    const std::pair<const char*, int> yaffs[] = {
        {"MDM-ROOTFS", 0}, {"USR-IMAGE", 1}, {"RECOVERY-IMAGE", 2}, {"ROOTFS-RECOVERY", -1}, {"OTHER", -1}};
    for (const auto& [title, index] : yaffs) {
        CDownload_Qualcomm engine;
        int got = -1;
        EXPECT_EQ(engine.Get_Yaffs2_Index(title, &got), index >= 0) << title;
        if (index >= 0) {
            EXPECT_EQ(got, index);
        }
    }
    CDownload_Qualcomm engine;
    int got = -1;
    EXPECT_TRUE(engine.Get_Img_Index("RECOVERY-BOOT", &got));
    EXPECT_EQ(got, 1);
    // The variable still holds 1 from the lookup before, so the 0 expected here can only come from
    // this call writing its result.
    EXPECT_TRUE(engine.Get_Img_Index("MDM-BOOT", &got));
    EXPECT_EQ(got, 0);
}

// Checks which files each operation requires or forbids. The flags and the present marks are set
// directly, so no folder or scan is involved and each row differs only in its inputs.
TEST(QualcommPackage, FileChecksByOperation)
{
    struct Row {
        int chip;
        bool download, format, qcnA, backup;
        // What the package contains. In the rows for chips 4, 5, 6 and 9, slot 3 stands for the
        // fs_image file and slot 4 for the zero file, as the expected texts show.
        bool partition, efs, slot3, slot4, qcnAFile, qcnBFile;
        int firehose;
        const char* text;  // empty: passes
    };
    // A format run needs its format file and a plain download must not carry one. Chip 4 with only
    // slot 4 lacks fs_image, chip 5 with only slot 3 lacks zero, and chip 6 passes with slot 4
    // alone. Without the format flag, slot 3 on chip 6 and slot 4 on chip 9 are refused. The
    // backup row has no download flag, so it is asked for the qcn-b file and not for a partition
    // file.
    const Row rows[] = {
        {0, true, false, false, false, false, false, false, false, false, false, 0,
         "ERROR, FW does not contain partition file!"},
        {3, true, false, false, false, false, false, false, false, false, false, 1, ""},  // 9X07 firehose package
        {1, true, true, false, false, true, false, false, false, false, false, 0, "ERROR, FW does not contain efs file!"},
        {4, true, true, false, false, false, false, false, true, false, false, 0,
         "ERROR, FW does not contain fs_image file!"},
        {5, true, true, false, false, false, false, true, false, false, false, 0, "ERROR, FW does not contain zero file!"},
        {6, true, true, false, false, false, false, false, true, false, false, 0, ""},
        {6, true, false, false, false, false, false, true, false, false, false, 0, "ERROR, FW contain fs_image format file!"},
        {9, true, false, false, false, false, false, false, true, false, false, 0, "ERROR, FW contain zero format file!"},
        {0, true, false, true, false, true, false, false, false, false, false, 0, "ERROR, FW does not contain qcn-a file!"},
        {0, false, false, false, true, false, false, false, false, false, false, 0, "ERROR, FW does not contain qcn-b file!"},
        {0, true, true, true, true, true, true, false, false, true, true, 0, ""},
    };
    for (const Row& r : rows) {
        RecordingEngineSink sink;
        CDownload_Qualcomm engine;
        engine.ownerWnd = &sink;
        engine.bbChip = r.chip;
        engine.downloadFlag = r.download;
        engine.formatFlag = r.format;
        engine.qcnAFlag = r.qcnA;
        engine.backupFlag = r.backup;
        engine.partitionItem.present = r.partition;
        engine.efsItem.present = r.efs;
        engine.imageTable[3].present = r.slot3;
        engine.imageTable[4].present = r.slot4;
        engine.qcnAItem.present = r.qcnAFile;
        engine.qcnBItem.present = r.qcnBFile;
        engine.firehosePkgFlag = r.firehose;
        const bool pass = std::string(r.text).empty();
        EXPECT_EQ(engine.Check_FW_Files(), pass) << r.chip << " " << r.text;
        if (!pass) {
            EXPECT_EQ(engine.statusText, r.text);
            // A refusal is reported to the owner once, in the words of statusText. Rows that pass
            // make no claim about either text.
            EXPECT_EQ(sink.Texts(), std::vector<std::string>{r.text});
        }
    }
}

// The four files have different lengths, so a size stored in the wrong item would not match. The
// items start at size 0 and Load_FW_Files fills them in from disk.
TEST(QualcommPackage, LoadSizesOnlyWhatTheRunSends)
{
    TempFolder folder("load");
    testing::WriteFile(folder.path / "a.mbn", Bytes(100));
    testing::WriteFile(folder.path / "p.mbn", Bytes(7));
    testing::WriteFile(folder.path / "e.hex", Bytes(11));
    testing::WriteFile(folder.path / "n.hex", Bytes(13));
    CDownload_Qualcomm engine;
    engine.bbChip = QC_BB_6695;
    engine.imageTable[3] = {"AMSS", (folder.path / "a.mbn").string(), 0, true};
    // The path leads nowhere on purpose. If the load looked at items that are not marked present,
    // it would fail here.
    engine.imageTable[5] = {"DSP2", (folder.path / "missing.mbn").string(), 0, false};  // not present: skipped
    engine.partitionItem = {"partition", (folder.path / "p.mbn").string(), 0, true};
    engine.hexEItem = {"hex_e", (folder.path / "e.hex").string(), 0, true};
    engine.hexNItem = {"hex_n", (folder.path / "n.hex").string(), 0, true};
    engine.Set_Work_Dir(folder.path.string());
    EXPECT_FALSE(engine.sbl2TmpItem.present) << "only the 9X15 has temporary images";
    ASSERT_TRUE(engine.Load_FW_Files()) << engine.statusText;
    EXPECT_EQ(engine.imageTable[3].size, 100u);
    EXPECT_EQ(engine.partitionItem.size, 7u);
    EXPECT_EQ(engine.hexNItem.size, 13u);

    engine.bbChip = QC_BB_9X15;
    // The work folder is set again because the chip has changed: the first call, made for the
    // 6695, left sbl2TmpItem absent. For the 9X15 the load then expects an image under QCMM, a
    // folder this test has not created, so it fails with ENOENT.
    engine.Set_Work_Dir(folder.path.string());
    EXPECT_FALSE(engine.Load_FW_Files());
    EXPECT_EQ(engine.statusText, "FAIL, Load SBL2_V2 file failed! stat " + (folder.path / "QCMM" / "sbl2_tmp.mbn").string() +
                                     ": " + std::strerror(ENOENT));
}

// A package file that is gone, or that a FIFO replaced, between the load and the start: the sizes taken before
// the run name the item, the file and the reason, and no FIFO holds the start.
TEST(QualcommPackage, LoadNamesTheFileThatCannotBeSized)
{
    // One item whose file is spoiled after a good load, with the chip for which that item is part
    // of the run.
    struct Row {
        const char* name;
        int chip;
        bool fifo;  // false: the file is removed
        // Picks the item out of an engine, because the table is built before any engine exists.
        // The lambdas spell out the reference return type, since a deduced one would yield a copy
        // of the item.
        std::function<QC_FILE_ITEM&(CDownload_Qualcomm&)> item;
        // Only the start of the expected text. The reason and the path follow it and are checked
        // separately.
        std::string text;
    };
    const Row rows[] = {
        {"image", QC_BB_6695, false, [](CDownload_Qualcomm& e) -> QC_FILE_ITEM& { return e.imageTable[3]; },
         "FAIL, Load mbn file AMSS failed!"},
        {"partition table", QC_BB_6695, true, [](CDownload_Qualcomm& e) -> QC_FILE_ITEM& { return e.partitionItem; },
         "FAIL, Load partition file partition failed!"},
        {"second partition table", QC_BB_9X06, false,
         [](CDownload_Qualcomm& e) -> QC_FILE_ITEM& { return e.partition2Item; },
         "FAIL, Load partition-2 file partition2 failed!"},
        {"emergency programmer", QC_BB_6270, true, [](CDownload_Qualcomm& e) -> QC_FILE_ITEM& { return e.hexEItem; },
         "FAIL, Load hex_e file failed!"},
        {"normal programmer of a 9X07", QC_BB_9X07, false,
         [](CDownload_Qualcomm& e) -> QC_FILE_ITEM& { return e.nprgItem; }, "FAIL, Load NPRG9x07 file failed!"},
        {"EFS image to format", QC_BB_6695, true, [](CDownload_Qualcomm& e) -> QC_FILE_ITEM& { return e.efsItem; },
         "FAIL, Load cefs file EFS failed!"},
        {"yaffs2 image", QC_BB_9X15, true, [](CDownload_Qualcomm& e) -> QC_FILE_ITEM& { return e.imageTable[39]; },
         "FAIL, Load system file failed!"},
        {"cache head", QC_BB_9X15, false, [](CDownload_Qualcomm& e) -> QC_FILE_ITEM& { return e.yaffsHeadAbItem; },
         "FAIL, Load cache file failed!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder("load-gone");
        RecordingEngineSink sink;
        CDownload_Qualcomm engine;
        engine.ownerWnd = &sink;
        engine.bbChip = row.chip;
        // The EFS row is about an image to be formatted, so formatting is switched on for all
        // rows.
        engine.formatFlag = true;
        // Writes a 16-byte file and returns a present item for it with size 0, as it would stand
        // before a load.
        auto file = [&](const char* name, const char* fileName) {
            testing::WriteFile(folder.path / fileName, Bytes(16));
            return QC_FILE_ITEM{name, (folder.path / fileName).string(), 0, true};
        };
        // All items are filled whatever the chip of the row, so the one difference between the
        // first and the second load is the file the row spoils.
        engine.imageTable[3] = file("AMSS", "amss.mbn");
        engine.imageTable[39] = file("system", "system.yaffs2");
        engine.partitionItem = file("partition", "partition.mbn");
        engine.partition2Item = file("partition2", "partition2.mbn");
        engine.hexEItem = file("hex_e", "e.hex");
        engine.hexNItem = file("hex_n", "n.hex");
        engine.enprgItem = file("ENPRG9x07", "ENPRG9x07.mbn");
        engine.nprgItem = file("NPRG9x07", "NPRG9x07.mbn");
        engine.efsItem = file("EFS", "efs.mbn");
        engine.yaffsHeadAaItem = file("cache", "cache.aa");
        engine.yaffsHeadAbItem = file("cache", "cache.ab");
        engine.Set_Work_Dir(folder.path.string());
        // The 9X15 rows also need the temporary images under the work folder. Without them the
        // first load would already stop at SBL2_V2, before it reached the file under test.
        fs::create_directories(folder.path / "QCMM");
        testing::WriteFile(folder.path / "QCMM" / "sbl2_tmp.mbn", Bytes(16));
        testing::WriteFile(folder.path / "QCMM" / "appsboot_tmp.mbn", Bytes(16));
        // The untouched package has to load first. This ties the later failure to the removed or
        // replaced file and not to the setup.
        ASSERT_TRUE(engine.Load_FW_Files()) << engine.statusText;

        const std::string path = row.item(engine).path;
        fs::remove(path);
        if (row.fifo) {
            // Opening a FIFO for reading blocks until a writer opens it, and nothing writes to
            // this one. A load that simply opened the path would hang the test here instead of
            // returning false.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        EXPECT_FALSE(engine.Load_FW_Files());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The added space requires something to follow the fixed words.
        EXPECT_EQ(engine.statusText.rfind(row.text + " ", 0), 0u) << engine.statusText;
        EXPECT_NE(engine.statusText.find(path), std::string::npos) << engine.statusText;
        // Only the last text is compared, because the sink was already attached during the first
        // load.
        EXPECT_EQ(sink.Texts().back(), engine.statusText);
    }
}

TEST(QualcommEngine, ChipTypeOutsideTheKnownOnesFailsTheRunWithAText)
{
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    // The number lies outside the chip numbers used in the tables above. Download_FW answers with
    // 1 and must leave busy cleared, even though the run ended before any package was loaded.
    engine.bbChip = 12;
    EXPECT_EQ(engine.Download_FW(), 1);
    EXPECT_EQ(engine.statusText, "ERROR, BB chip type 12 is not supported!");
    EXPECT_FALSE(engine.busy.load());
}

// ---- programmer hex decoder ----

HEX_STATE Decode(const std::string& text, std::size_t capacity, std::string* error, int* result)
{
    // Decodes one complete text in a single call. allRead tells the decoder that no further chunk
    // will follow, and the caller gets the state back along with the result code and the error
    // text.
    HEX_STATE state;
    Reset_Hex_State(&state, capacity);
    state.allRead = true;
    *result = Extract_Hex_Data(text, &state, error);
    return state;
}

// A chunk that decoded no bytes and no end record leaves the packet writers nothing to send.
TEST(HexProgrammer, WritersRefuseAnEmptyBuffer)
{
    const std::pair<std::function<bool(CDownload_Qualcomm&)>, const char*> rows[] = {
        {[](CDownload_Qualcomm& e) { return e.Send_Hex_Pkt_Data_V1(256); }, "FAIL, Hex buff is empty! [Send_Hex_Pkt_Data_V1]"},
        {[](CDownload_Qualcomm& e) { return e.Send_Hex_Pkt_Data_V2(256); }, "FAIL, Hex buff is empty! [Send_Hex_Pkt_Data_V2]"},
    };
    for (const auto& [write, text] : rows) {
        CDownload_Qualcomm engine;
        // The engine's own hexState is prepared, because the packet writers take their data from
        // there and not from an argument.
        Reset_Hex_State(&engine.hexState, 256 * 15 + 8);
        std::string error;
        // This is a valid extended-address record: 02 + 04 + 2A + 00 add up to 30, and the
        // checksum D0 brings the sum to 100 hex. It changes the base address but yields no data,
        // so decoding succeeds with an empty buffer.
        ASSERT_EQ(Extract_Hex_Data(":020000042A00D0\n", &engine.hexState, &error), 0) << error;
        EXPECT_FALSE(write(engine));
        EXPECT_EQ(engine.statusText, text);
    }
}

TEST(HexProgrammer, MalformedRecordsAreRefused)
{
    // The length text gives the characters up to the first non-digit, the length the count byte
    // calls for, and the line with its newline. For count 04 the second is 1 + 2 * (1 + 2 + 1 + 4
    // + 1) = 19. The line with G stops after 16 characters and is 18 long. The line ending in xx
    // has its 19 characters but is refused for the surplus, and by its length, although its
    // checksum is wrong as well. In the first case the bytes add up to 0E, so F2 would be right
    // and F3 is not.
    const std::pair<const char*, const char*> cases[] = {
        {":0400000001020304F3\n:00000001FF\n", "FAIL, The checksum of hex record is wrong! ( :0400000001020304F3 )"},
        {":040000000102030G\n", "FAIL, The length of hex record is wrong! ( 16 / 19 / 18 )"},  // a letter that is no digit
        {":04000000010203\n", "FAIL, The length of hex record is wrong! ( 15 / 19 / 16 )"},
        {":0400000001020304F5xx\n", "FAIL, The length of hex record is wrong! ( 19 / 19 / 22 )"},
        {":0100000401FA\n", "FAIL, The length of hex record type 04 is wrong! ( 1 )"},
        {":02FFFF000102FD\n", ""},  // just fits below 64 KiB
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        int result = 0;
        Decode(text, 64, &error, &result);
        EXPECT_EQ(result != 0, std::string(expected) != "") << text;
        EXPECT_EQ(error, expected) << text;
    }
    // The first record sets the base to 0xFFFF0000, and the offset FFFF puts the first data byte
    // at 0xFFFFFFFF, the last 32-bit address. The second byte no longer fits, so the record is
    // refused as a whole and the text names its start.
    std::string error;
    int result = 0;
    // An address beyond 4 GiB.
    Decode(":02000004FFFFFC\n:02FFFF000102FD\n", 64, &error, &result);
    EXPECT_NE(result, 0);
    EXPECT_EQ(error, "FAIL, The address of hex record is out of range! ( 0xFFFFFFFF )");
}

TEST(HexProgrammer, RecordSplitBetweenChunksIsDecodedOnce)
{
    const std::string text = ":0400000001020304F2\r\n:0400040005060708DE\r\n:00000001FF\r\n";
    // Tries each cut that leaves at least one character on both sides, so the break falls inside
    // records, between CR and LF, and exactly between two records.
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        HEX_STATE state;
        Reset_Hex_State(&state, 64);
        std::string error;
        ASSERT_EQ(Extract_Hex_Data(text.substr(0, cut), &state, &error), 0) << cut << error;
        // Set only before the second half. During the first call an incomplete record at the end
        // of the chunk is normal and must be kept for later, not reported as a bad length.
        state.allRead = true;
        ASSERT_EQ(Extract_Hex_Data(text.substr(cut), &state, &error), 0) << cut << error;
        // The decoded bytes are not cleared between the calls, so both halves collect in one
        // buffer. The second record starts at address 4, right after the four bytes of the first,
        // which makes them one run.
        EXPECT_EQ(state.decoded, (Bytes{1, 2, 3, 4, 5, 6, 7, 8})) << cut;
        EXPECT_TRUE(state.endSeen);
    }
}

TEST(HexProgrammer, AGapEndsTheRunAndEveryAddressRecordCounts)
{
    // Two extended-address records: the second moves the next data to 0x00020000.
    const std::string text = ":020000040001F9\n:020000001122CB\n:020000040002F8\n:02000000334487\n"
                             ":040000052A000000CD\n:00000001FF\n";
    HEX_STATE state;
    // Room for 64 bytes is far more than the two bytes of the first run, so the stop below comes
    // from the gap and not from a full buffer.
    Reset_Hex_State(&state, 64);
    state.allRead = true;
    std::string error;
    ASSERT_EQ(Extract_Hex_Data(text, &state, &error), 0) << error;
    EXPECT_EQ(state.address, 0x00010000u);
    EXPECT_EQ(state.decoded, (Bytes{0x11, 0x22}));
    // The first run covers 0x00010000 and 0x00010001, while the next data starts at 0x00020000.
    // The decoder stops before it and keeps the remaining text in its state.
    EXPECT_TRUE(state.runEnds) << "the next record does not continue the run";
    EXPECT_FALSE(state.endSeen);
    // Plays the part of the writer: once the run has been taken, the buffer and the flag have to
    // be reset before decoding goes on.
    state.decoded.clear();  // written
    state.runEnds = false;
    // No new text is passed. The second run, the start record and the end record all come from
    // what the state kept at the gap.
    ASSERT_EQ(Extract_Hex_Data("", &state, &error), 0) << error;
    EXPECT_EQ(state.address, 0x00020000u);
    EXPECT_EQ(state.decoded, (Bytes{0x33, 0x44}));
    EXPECT_TRUE(state.runSeen);
    // The start record carries 2A000000, and its upper 16 bits are the segment.
    EXPECT_EQ(state.runSegment, 0x2A00);
    EXPECT_TRUE(state.endSeen);
}

// srec_cat's own output, record sizes and all, decodes to the bytes it was made from.
TEST(HexProgrammer, SrecCatFilesDecodeByteExact)
{
    TempFolder folder("srec");
    for (const char* options : {"", "-line-length 20", "-line-length 100"}) {
        // The data begins at 0xF000 and its last byte lies at 0xF000 + 69999 = 0x2016F, so the
        // file needs extended-address records and the run must continue across them.
        const Bytes data = testing::RandomBytes(70000, 5);  // crosses a 64 KiB boundary
        testing::WriteFile(folder.path / "d.bin", data);
        const std::string command = "srec_cat '" + (folder.path / "d.bin").string() +
                                    "' -binary -offset 0x0000F000 -execution-start-address 0x0000F000 -o '" +
                                    (folder.path / "d.hex").string() + "' -intel " + options;
        // The test needs srec_cat on the search path. The file names are quoted for the shell, and
        // a status other than 0 ends the test before a missing or partial file is read.
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(folder.path / "d.hex");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        HEX_STATE state;
        Reset_Hex_State(&state, 3000);
        Bytes ram;
        std::string error;
        // Fed in chunks of 999 characters, written whenever the decoder holds a run.
        for (std::size_t at = 0; at <= text.size() && !state.endSeen; at += 999) {
            state.allRead = at + 999 >= text.size();
            std::string_view chunk = at < text.size() ? std::string_view(text).substr(at, 999) : std::string_view();
            // The first pass feeds the chunk. Later passes feed nothing and work off the leftover
            // text, but only once all text has been read; before that, the leftover is completed
            // by the next chunk.
            for (bool first = true; first || (!state.leftover.empty() && state.allRead && !state.endSeen);
                 first = false) {
                ASSERT_EQ(Extract_Hex_Data(first ? chunk : std::string_view(), &state, &error), 0) << error;
                if (!state.decoded.empty()) {
                    if (ram.empty()) {
                        EXPECT_EQ(state.address, 0x0000F000u);
                    }
                    EXPECT_EQ(state.address, 0x0000F000u + ram.size()) << "one contiguous run";
                    ram.insert(ram.end(), state.decoded.begin(), state.decoded.end());
                    // The address moves on by the bytes just taken, so the next piece is checked
                    // against its own start. If the first piece held 400 bytes, the address would
                    // go from 0xF000 to 0xF190, which equals 0xF000 + ram.size().
                    state.address += static_cast<std::uint32_t>(state.decoded.size());
                    state.decoded.clear();
                    state.runEnds = false;
                }
            }
        }
        EXPECT_TRUE(state.endSeen) << options;
        EXPECT_TRUE(ram == data) << options;
        EXPECT_EQ(state.runSegment, 0x0000);
        // The start address 0x0000F000 given to srec_cat comes back in two halves: 0000 as the
        // segment and F000 as the offset.
        EXPECT_EQ(state.runOffset, 0xF000);
    }
}

// ---- custom open ----

TEST(CustomOpen, PacketsByName)
{
    // One image name, the builder to use and the bytes expected before framing.
    struct Row {
        bool v1;
        std::string name;
        Bytes body;  // the unescaped body from the command through the terminator
    };
    // The V1 builder puts "0:" in front of the name, so SBL1 becomes 0:SBL1, while V2 takes the
    // name as given. The last two rows aim at the escaping: 7E and 7D are the HDLC flag and escape
    // bytes and may not appear bare inside a frame.
    const Row rows[] = {
        {true, "SBL1", {0x1B, 0x0E, '0', ':', 'S', 'B', 'L', '1', 0x00}},
        {false, "0:EFS2", {0x1B, 0x0E, '0', ':', 'E', 'F', 'S', '2', 0x00}},
        {false, "A\xC5\xBE", {0x1B, 0x0E, 'A', 0x7E, 0x00}},  // U+017E goes as its low byte 7E
        {false, std::string(40, '\x7D'), {}},
    };
    for (const Row& r : rows) {
        CDownload_Qualcomm engine;
        PKT_BUFF packet;
        ASSERT_TRUE(r.v1 ? engine.Build_Stream_Open_Multi_Image_Cus_V1_Pkt(&packet, r.name)
                         : engine.Build_Stream_Open_Multi_Image_Cus_V2_Pkt(&packet, r.name))
            << r.name;
        Bytes body = r.body;
        // The row with 40 bytes of 7D leaves its body empty and gets it here. Each of these bytes
        // takes two on the wire, so the name alone grows to 80 bytes and the packet buffer has to
        // hold that.
        if (body.empty()) {
            body = {0x1B, 0x0E};
            body.insert(body.end(), 40, 0x7D);
            body.push_back(0x00);
        }
        // Copies the packet out, so the comparison does not depend on the buffer that is released
        // afterwards.
        const Bytes wire(packet.ucp_Buff, packet.ucp_Buff + packet.Data_Length);
        EXPECT_EQ(wire, Hdlc_Encode(body)) << r.name;
        PKT_BUFF_FREE(&packet);
    }
    CDownload_Qualcomm engine;
    PKT_BUFF packet;
    // The rows above compare against Hdlc_Encode, so a fault shared by the builder and the encoder
    // would go unnoticed there. This packet is compared with fixed bytes: the flag 7E, nine body
    // bytes, the two check bytes E7 A4 and the closing flag, 13 in all.
    ASSERT_TRUE(engine.Build_Stream_Open_Multi_Image_Cus_V1_Pkt(&packet, "SBL1"));
    EXPECT_EQ(Bytes(packet.ucp_Buff, packet.ucp_Buff + packet.Data_Length),
              (Bytes{0x7E, 0x1B, 0x0E, 0x30, 0x3A, 0x53, 0x42, 0x4C, 0x31, 0x00, 0xE7, 0xA4, 0x7E}));
    PKT_BUFF_FREE(&packet);
}

}  // namespace
}  // namespace corv::kestrow::qualcomm_package_test
