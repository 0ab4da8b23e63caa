/*
 * Checks how settings are stored in an INI file, first through CIniFile alone and then through
 * LoadSettings and SaveSettings, which map the [Main] section to a PellamSettings and back. Each
 * test makes its own temporary folder, so no file is carried from one test to another. The last
 * test forks a child that saves without pause and is killed, then loads the file to see that one
 * complete set of values survived.
 */
#include "common/ini_file.h"
#include "fota/pellam_config.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace corv::fota {
namespace {

using testing::TempDir;

// A missing key and an empty value give the default, whereas text without a leading number reads
// as 0. A flag is true for a number above 0: "Two" is true, "Minus" is false, and "Text" is false
// although the default is true.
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
    // With the default turned round the answer turns too, so it really comes from the default.
    EXPECT_FALSE(ini.GetBool("SET", "Missing", false));
}

TEST(IniFile, WritesReadBack)
{
    TempDir dir;
    CIniFile ini(dir.File("Config.ini"));  // created by the first write
    for (bool flag : {true, false}) {
        ASSERT_TRUE(ini.WriteBool("SET", "Flag", flag));
        // The default is the opposite of what was written, so a read that fell back to it would
        // fail here.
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
    // The lengths lie on both sides of the limit: 1022 and 1023 come back whole, 1024 and 5000
    // come back as 1023. Only the length read back is checked, not whether the cut happens on
    // writing or on reading.
    for (std::size_t length : {1022u, 1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(ini.WriteString("Main", "BinFilePath", std::string(length, 'p')));
        EXPECT_EQ(ini.GetString("Main", "BinFilePath", "").size(), std::min<std::size_t>(length, 1023));
    }
}

TEST(IniFile, WriteThatTheFileDoesNotTakeIsReported)
{
    TempDir dir;
    // A path that runs through a regular file can be neither opened nor created, whatever rights
    // the test runs with. The write must return false and the read must fall back to its default.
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
    // Valid indexes are 0 to 8 for the baud rate and 0 to 3 for the block size, and 9 and 4 are
    // the first ones beyond. In the last row 99999 is out of range and gives 115200, but "x" reads
    // as 0, a valid index, and so gives 1024 instead of the default 4096.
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
        // The stored index itself must be back in range, not just the rate looked up from it,
        // because it can be used and saved as an index.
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
    // Comparing the whole text fixes the key names, their order and the form of flags as 0 or 1,
    // which reading back alone would not show.
    EXPECT_EQ(testing::ReadAll(ini.Path()),
              "[Main]\nBaudrate=8\nBlock_Size=0\nShow_Debug=1\nRun_New_SW=1\nBinFilePath=/srv/fw/app.bin\n");
    PellamSettings back = LoadSettings(ini);
    EXPECT_EQ(back.BaudRate(), 921600);
    EXPECT_EQ(back.BlockSize(), 1024);
    EXPECT_TRUE(back.showDebug);
    EXPECT_EQ(back.binFilePath, s.binFilePath);
}

// A save killed at any moment leaves the file with all the old values or all the new ones: a child saves two
// sets in turn and tells the test after each; the test kills it a few saves in, mid-way through the next.
TEST(PellamConfig, KilledSaveLeavesAllOldOrAllNew)
{
    TempDir dir;
    // A section that SaveSettings does not own; it has to survive each save and each kill.
    CIniFile ini(dir.Write("Config.ini", "[Other]\nKeep=me\n"));
    // The two sets differ in both indexes and in the path, so a file with some of these values
    // from each would equal neither.
    PellamSettings a;
    a.baudIndex = 1;
    a.blockSizeIndex = 0;
    a.showDebug = true;
    a.binFilePath = "/srv/a.bin";
    PellamSettings b;
    b.baudIndex = 8;
    b.blockSizeIndex = 3;
    b.runNewSw = true;
    b.binFilePath = "/srv/b.bin";
    ASSERT_TRUE(SaveSettings(ini, a));
    const auto same = [](const PellamSettings& x, const PellamSettings& y) {
        return x.baudIndex == y.baudIndex && x.blockSizeIndex == y.blockSizeIndex && x.showDebug == y.showDebug &&
               x.runNewSw == y.runNewSw && x.binFilePath == y.binFilePath;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(saved[0]);
            // The first save of a round writes b, the next one a, and so on until the kill.
            for (int i = 0;; ++i) {
                if (!SaveSettings(ini, i % 2 ? a : b))
                    ::_exit(3);
                const char done = 1;
                // The pipe buffers the byte, so the child goes straight on to its next save
                // without waiting for the test.
                if (::write(saved[1], &done, 1) != 1)
                    ::_exit(4);
            }
        }
        ::close(saved[1]);
        char done = 0;
        // Waits for one to four saves depending on the round: round 0 for one, round 3 for four,
        // round 4 for one again. Should the child exit early, read returns 0 and the assertion
        // fails instead of blocking, since the parent has closed its own write end.
        for (int i = 0; i < 1 + round % 4; ++i)
            ASSERT_EQ(::read(saved[0], &done, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the file is loaded, or it could still be changing it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(saved[0]);
        const PellamSettings now = LoadSettings(ini);
        EXPECT_TRUE(same(now, a) || same(now, b)) << "a mix: " << testing::ReadAll(ini.Path());
        EXPECT_EQ(ini.GetString("Other", "Keep", ""), "me");
    }
}

}  // namespace
}  // namespace corv::fota
