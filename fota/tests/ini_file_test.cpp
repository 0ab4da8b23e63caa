#include "common/ini_file.h"
#include "fota/pellam_config.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace corv::fota {
namespace {

using testing::TempDir;

TEST(IniFile, NumbersAndFlagsAsStored)
{
    TempDir dir;
    CIniFile ini(dir.Write("Config.ini", "[SET]\nTwo=2\nMinus=-1\nText=abc\nLeading=12x\nEmpty=\n"));
    struct Case {
        const char* key;
        int asInt;  // with default 7
        bool asBool;  // with default true
    };
    const Case cases[] = {
        {"Two", 2, true},
        {"Minus", -1, false},
        {"Text", 0, false},
        {"Leading", 12, true},
        {"Missing", 7, true},
        {"Empty", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.GetInt("SET", c.key, 7), c.asInt);
        EXPECT_EQ(ini.GetBool("SET", c.key, true), c.asBool);
    }
    EXPECT_FALSE(ini.GetBool("SET", "Missing", false));
}

TEST(IniFile, WritesReadBack)
{
    TempDir dir;
    CIniFile ini(dir.File("Config.ini"));  // created by the first write
    for (bool flag : {true, false}) {
        ASSERT_TRUE(ini.WriteBool("SET", "Flag", flag));
        EXPECT_EQ(ini.GetBool("SET", "Flag", !flag), flag);
        EXPECT_EQ(ini.GetString("SET", "Flag", ""), flag ? "1" : "0");
    }
    ASSERT_TRUE(ini.WriteInt("SET", "Port", -5012));
    EXPECT_EQ(ini.GetString("SET", "Port", ""), "-5012");
    ASSERT_TRUE(ini.WriteString("SET", "Path", "/home/me/fw app.bin"));
    EXPECT_EQ(ini.GetString("SET", "Path", ""), "/home/me/fw app.bin");
}

TEST(IniFile, LongStringsAreCutAt1023)
{
    TempDir dir;
    CIniFile ini(dir.File("Config.ini"));
    for (std::size_t length : {1022u, 1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(ini.WriteString("Main", "BinFilePath", std::string(length, 'p')));
        EXPECT_EQ(ini.GetString("Main", "BinFilePath", "").size(), std::min<std::size_t>(length, 1023));
    }
}

TEST(IniFile, WriteThatTheFileDoesNotTakeIsReported)
{
    TempDir dir;
    CIniFile ini(dir.Write("plain", "a file, not a folder") + "/Config.ini");
    EXPECT_FALSE(ini.WriteInt("Main", "Baudrate", 3));
    EXPECT_EQ(ini.GetInt("Main", "Baudrate", 5), 5);
}

TEST(PellamConfig, DefaultsWithoutAFile)
{
    TempDir dir;
    PellamSettings s = LoadSettings(CIniFile(dir.File("Config.ini")));
    EXPECT_EQ(s.BaudRate(), 115200);
    EXPECT_EQ(s.BlockSize(), 4096);
    EXPECT_FALSE(s.showDebug);
    EXPECT_FALSE(s.runNewSw);
    EXPECT_EQ(s.binFilePath, "");
}

// Indexes outside the tables (a damaged or hand-edited file) read as the defaults.
TEST(PellamConfig, IndexesOutsideTheTablesReadAsDefaults)
{
    struct Case {
        const char* baudrate;
        const char* blockSize;
        int baud;
        int block;
    };
    const Case cases[] = {
        {"0", "0", 4800, 1024},     {"8", "3", 921600, 8192}, {"9", "4", 115200, 4096},
        {"-1", "-1", 115200, 4096}, {"99999", "x", 115200, 1024},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.baudrate) + "/" + c.blockSize);
        CIniFile ini(dir.Write("Config.ini", std::string("[Main]\nBaudrate=") + c.baudrate + "\nBlock_Size=" +
                                                 c.blockSize + "\n"));
        PellamSettings s = LoadSettings(ini);
        EXPECT_EQ(s.BaudRate(), c.baud);
        EXPECT_EQ(s.BlockSize(), c.block);
        EXPECT_GE(s.baudIndex, 0);
        EXPECT_LT(s.baudIndex, 9);
    }
}

TEST(PellamConfig, SaveWritesAllFiveKeys)
{
    TempDir dir;
    CIniFile ini(PellamConfigPath(dir.Path().string()));
    PellamSettings s;
    s.baudIndex = 8;
    s.blockSizeIndex = 0;
    s.showDebug = true;
    s.runNewSw = true;
    s.binFilePath = "/srv/fw/app.bin";
    ASSERT_TRUE(SaveSettings(ini, s));
    EXPECT_EQ(testing::ReadAll(ini.Path()),
              "[Main]\nBaudrate=8\nBlock_Size=0\nShow_Debug=1\nRun_New_SW=1\nBinFilePath=/srv/fw/app.bin\n");
    PellamSettings back = LoadSettings(ini);
    EXPECT_EQ(back.BaudRate(), 921600);
    EXPECT_EQ(back.BlockSize(), 1024);
    EXPECT_TRUE(back.showDebug);
    EXPECT_EQ(back.binFilePath, s.binFilePath);
}

}  // namespace
}  // namespace corv::fota
