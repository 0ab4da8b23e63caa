#include "dravon/server_settings.h"

#include "platform/tests/refused_paths.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corv::dravon {
namespace {

TEST(ServerSettings, MissingFileGivesTheDefaults)
{
    test::TempDir dir;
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
        ASSERT_TRUE(test::MakeRefusedPath(dir / "Config.ini", c.kind));
        const std::string before = test::DescribePath(dir / "Config.ini");

        auto usable = file.Check();
        ASSERT_FALSE(usable);
        EXPECT_NE(usable.error().text.find(file.Path()), std::string::npos) << usable.error().text;
        EXPECT_EQ(LoadSettings(file).udpTimeOut, 60);
        EXPECT_EQ(LoadViewSettings(file).showFormat, 0);
        // Option > OK and the view's own settings save what the program holds: the file stays.
        OptionSettings s;
        s.ip = {127, 0, 0, 1};
        EXPECT_FALSE(SaveSettings(file, s));
        SaveViewSettings(file, ViewSettings{1, true});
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
    SaveViewSettings(file, ViewSettings{1, true});

    std::string text = test::ReadFile(dir / "Config.ini");
    EXPECT_NE(text.find("[SET]"), std::string::npos);
    EXPECT_NE(text.find("TCP_Enable=1"), std::string::npos);
    EXPECT_NE(text.find("TCP_Port=5000"), std::string::npos);
    EXPECT_NE(text.find("UDP_Enable=0"), std::string::npos);
    EXPECT_NE(text.find("Save_All_Log=1"), std::string::npos);

    OptionSettings back = LoadSettings(file);
    EXPECT_EQ(back.ip, s.ip);
    EXPECT_TRUE(back.tcpEnable);
    EXPECT_EQ(back.tcpPort, 5000);
    EXPECT_EQ(back.udpTimeOut, 30);
    EXPECT_EQ(LoadViewSettings(file).showFormat, 1);
}

TEST(ServerSettings, FlagsReadAsOnOnlyAboveZero)
{
    test::TempDir dir;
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
