// The family a firmware file's extension selects, and the files the main view hands the pages.
#include <gtest/gtest.h>

#include "kestrow/frontend/fw_platform.h"
#include "kestrow/frontend/kestrow_paths.h"

namespace corv::kestrow {
namespace {

// Each row calls GetPlatformFromFileExt once and checks both the return value and the
// out-parameter. A miss must leave the out-parameter as it was. The .lod row expects the start
// value itself, so only its `found` check tells a hit from a miss.
TEST(GetPlatformFromFileExt, FollowsTheExtensionTableOfEachPage)
{
    struct Row {
        const char* file;
        // In this table the flag decides only .ubi: the same /fw/x.UBI is a hit with it and a miss
        // without it.
        bool withUbi;
        bool found;
        FW_PLATFORM expected;  // the out-parameter afterwards (it starts as FW_PLATFORM_RDA)
    };
    // Only the text after the last dot counts, in either case: a.b.cfg matches as cfg, while
    // x.mbn.bak does not match as mbn.
    const Row rows[] = {
        {"/fw/FW.MBN", true, true, FW_PLATFORM_QUALCOMM},
        {"/fw/a.b.cfg", true, true, FW_PLATFORM_MTK},
        {"/fw/x.UBI", true, true, FW_PLATFORM_QUALCOMM},
        {"/fw/x.UBI", false, false, FW_PLATFORM_RDA},
        {"/fw/MT6261_Android_scatter.txt", true, true, FW_PLATFORM_MTK},
        {"/fw/boot.img", true, true, FW_PLATFORM_QUALCOMM},
        {"/fw/sys.yaffs2", true, true, FW_PLATFORM_QUALCOMM},
        {"/fw/fw.hex", true, true, FW_PLATFORM_QUALCOMM},
        {"/fw/8955.lod", true, true, FW_PLATFORM_RDA},
        {"/fw/X.FLS", true, true, FW_PLATFORM_INTEL},
        {"/fw/app.fwpkg", false, true, FW_PLATFORM_NBIOT},
        {"readme", true, false, FW_PLATFORM_RDA},
        {"/fw/x.bin", true, false, FW_PLATFORM_RDA},
        {"/fw/x.", true, false, FW_PLATFORM_RDA},
        {"/fw/x.mbn.bak", true, false, FW_PLATFORM_RDA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + (row.withUbi ? " single" : " ten-channel"));
        // Set again for each row, so a hit in one row cannot pass for an untouched value in the
        // next.
        FW_PLATFORM platform = FW_PLATFORM_RDA;
        EXPECT_EQ(GetPlatformFromFileExt(row.file, &platform, row.withUbi), row.found);
        EXPECT_EQ(platform, row.expected);
    }
}

TEST(MakeKestrowPaths, BuildsEveryFileBelowTheFolderWithOneSeparator)
{
    const KestrowPaths p = MakeKestrowPaths("/opt/kestrow/");
    EXPECT_EQ(p.curDir, "/opt/kestrow");
    EXPECT_EQ(p.singleMainIni, "/opt/kestrow/MainConfig.ini");
    EXPECT_EQ(p.singleParamsIni, "/opt/kestrow/Params_Main.ini");
    EXPECT_EQ(p.singleLogFile, "/opt/kestrow/Debug_Log_File.log");
    EXPECT_EQ(p.multiConfigIni, "/opt/kestrow/Multi_Config.ini");
    // The array counts from 0 but the file names from 1, so index 9 is Debug_Log_File_10.log.
    EXPECT_EQ(p.channelLogs[0], "/opt/kestrow/log/Debug_Log_File_1.log");
    EXPECT_EQ(p.channelLogs[9], "/opt/kestrow/log/Debug_Log_File_10.log");

    // The root folder is itself a separator; joining must not give //MainConfig.ini.
    const KestrowPaths root = MakeKestrowPaths("/");
    EXPECT_EQ(root.singleMainIni, "/MainConfig.ini");
}

}  // namespace
}  // namespace corv::kestrow
