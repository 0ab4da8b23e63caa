/*
 * Checks that option and view settings survive the trip through one Config.ini, and that local
 * IPv4 addresses come in a usable order. Each settings test makes its own temporary directory and
 * reaches the file through a CIniFile, which both pairs of load and save functions share. The
 * cases go from no file, through a path that is refused, to a normal round trip, saves cut off by
 * a kill, and odd flag values. Loads give plain values even when the file is unusable, while saves
 * report failure through their result.
 */
#include "dravon/server_settings.h"

#include "platform/tests/refused_paths.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace corv::dravon {
namespace {

TEST(ServerSettings, MissingFileGivesTheDefaults)
{
    test::TempDir dir;
    // Only the path is given here and nothing creates the file, so the loads below have no keys to
    // find.
    CIniFile file((dir / "Config.ini").string());
    OptionSettings s = LoadSettings(file);
    EXPECT_EQ(s.ip, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(s.tcpEnable);
    EXPECT_FALSE(s.udpEnable);
    EXPECT_EQ(s.tcpPort, 0);
    EXPECT_EQ(s.udpPort, 0);
    EXPECT_EQ(s.udpTimeOut, 60);
    ViewSettings v = LoadViewSettings(file);
    EXPECT_EQ(v.showFormat, 0);
    EXPECT_FALSE(v.saveAllLog);
}

TEST(ServerSettings, RefusedFileGivesTheDefaultsAndIsNeverRewritten)
{
    for (const test::RefusedPathCase& c : test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        CIniFile file((dir / "Config.ini").string());
        // The path turns bad only after the CIniFile exists, so the refusal has to show up when
        // the file is used, not when the object is built.
        ASSERT_TRUE(test::MakeRefusedPath(dir / "Config.ini", c.kind));
        const std::string before = test::DescribePath(dir / "Config.ini");

        auto usable = file.Check();
        ASSERT_FALSE(usable);
        // The error text must contain the path, so that a user can tell which file was refused.
        EXPECT_NE(usable.error().text.find(file.Path()), std::string::npos) << usable.error().text;
        EXPECT_EQ(LoadSettings(file).udpTimeOut, 60);
        EXPECT_EQ(LoadViewSettings(file).showFormat, 0);
        // Option > OK and the view's own settings save what the program holds: the file stays.
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        EXPECT_FALSE(SaveSettings(file, s));
        EXPECT_FALSE(SaveViewSettings(file, ViewSettings{1, true}));
        EXPECT_EQ(test::DescribePath(dir / "Config.ini"), before);
    }
}

TEST(ServerSettings, SavedValuesAreWhatTheFileHolds)
{
    test::TempDir dir;
    CIniFile file((dir / "Config.ini").string());
    OptionSettings s;
    s.ip = {127, 0, 0, 1};
    s.tcpEnable = true;
    s.tcpPort = 5000;
    s.udpTimeOut = 30;
    ASSERT_TRUE(SaveSettings(file, s));
    ASSERT_TRUE(SaveViewSettings(file, ViewSettings{1, true}));

    // Reading the raw text pins the section and key names; a round trip alone would still pass if
    // load and save agreed on a wrong name.
    std::string text = test::ReadFile(dir / "Config.ini");
    EXPECT_NE(text.find("[SET]"), std::string::npos);
    EXPECT_NE(text.find("TCP_Enable=1"), std::string::npos);
    EXPECT_NE(text.find("TCP_Port=5000"), std::string::npos);
    // udpEnable was never set, so this shows that a flag that is off is written out as 0 rather
    // than left out.
    EXPECT_NE(text.find("UDP_Enable=0"), std::string::npos);
    EXPECT_NE(text.find("Save_All_Log=1"), std::string::npos);

    OptionSettings back = LoadSettings(file);
    EXPECT_EQ(back.ip, s.ip);
    EXPECT_TRUE(back.tcpEnable);
    EXPECT_EQ(back.tcpPort, 5000);
    EXPECT_EQ(back.udpTimeOut, 30);
    EXPECT_EQ(LoadViewSettings(file).showFormat, 1);
}

// A save killed at any moment leaves the file with all the old values or all the new ones. A child saves two
// sets of values in turn, telling the test after each save; the test kills it a few saves in, mid-way through
// the next one, and reads what the file holds.
TEST(ServerSettings, KilledSaveLeavesAllOldOrAllNew)
{
    test::TempDir dir;
    CIniFile file((dir / "Config.ini").string());
    // The comment, the foreign section and the view's key stand in the file before any save, so
    // the rounds can check that saving options keeps what it does not own.
    test::WriteFile(dir / "Config.ini", "; kept\n[Other]\nKeep=me\n[SET]\nREdit_Format=1\n");
    OptionSettings a;
    a.ip = {10, 0, 0, 1};
    a.tcpEnable = true;
    a.tcpPort = 1111;
    a.udpPort = 2222;
    a.udpTimeOut = 30;
    OptionSettings b;
    b.ip = {192, 168, 7, 9};
    b.udpEnable = true;
    b.tcpPort = 3333;
    b.udpPort = 4444;
    b.udpTimeOut = 90;
    ASSERT_TRUE(SaveSettings(file, a));
    const auto same = [](const OptionSettings& x, const OptionSettings& y) {
        return x.ip == y.ip && x.tcpEnable == y.tcpEnable && x.udpEnable == y.udpEnable && x.tcpPort == y.tcpPort &&
               x.udpPort == y.udpPort && x.udpTimeOut == y.udpTimeOut;
    };
    // The file is not reset between rounds: each one starts from whatever the previous kill left
    // behind.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(saved[0]);
            for (int i = 0;; ++i) {
                // Even passes save b and odd ones save a, so successive saves always change the
                // values.
                if (!SaveSettings(file, i % 2 ? a : b))
                    ::_exit(3);
                const char done = 1;
                if (::write(saved[1], &done, 1) != 1)
                    ::_exit(4);
            }
        }
        ::close(saved[1]);
        // Waits for 1 to 4 finished saves. In round 0 the child has saved b and goes on to a; in
        // round 1 it has saved b and a and goes on to b.
        const int before = 1 + round % 4;
        char done = 0;
        // The parent has closed its write end, so if the child exits on a failed save, this read
        // returns 0 and the test fails instead of hanging.
        for (int i = 0; i < before; ++i)
            ASSERT_EQ(::read(saved[0], &done, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped, nothing else writes the file, so the load below sees its final
        // state.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(saved[0]);
        const OptionSettings now = LoadSettings(file);
        EXPECT_TRUE(same(now, a) || same(now, b))
            << "a mix: " << test::ReadFile(dir / "Config.ini");
        EXPECT_EQ(file.GetString("Other", "Keep", ""), "me");
        EXPECT_EQ(LoadViewSettings(file).showFormat, 1);
    }
}

TEST(ServerSettings, FlagsReadAsOnOnlyAboveZero)
{
    test::TempDir dir;
    // 2 counts as on, -1 as off, and "yes", which is no number, as off.
    test::WriteFile(dir / "Config.ini", "[SET]\nTCP_Enable=2\nUDP_Enable=-1\nSave_All_Log=yes\n");
    CIniFile file((dir / "Config.ini").string());
    OptionSettings s = LoadSettings(file);
    EXPECT_TRUE(s.tcpEnable);
    EXPECT_FALSE(s.udpEnable);
    EXPECT_FALSE(LoadViewSettings(file).saveAllLog);
}

TEST(LocalAddresses, LoopbackComesLast)
{
    std::vector<std::string> addresses = LocalIpv4Addresses();
    auto loopback = std::find(addresses.begin(), addresses.end(), "127.0.0.1");
    ASSERT_NE(loopback, addresses.end()) << "the loopback interface is always up";
    for (auto it = loopback; it != addresses.end(); ++it)
        EXPECT_EQ(it->rfind("127.", 0), 0u) << *it << " is listed after a loopback address";
}

}  // namespace
}  // namespace corv::dravon
