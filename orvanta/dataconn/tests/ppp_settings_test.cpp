// "param_ppp.ini" with the password in the private secrets file, and the main command made from the APN.
#include "orvanta/dataconn/ppp/ppp_settings.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace corv {
namespace {

namespace fs = std::filesystem;

// A scratch folder that lives as long as one test. The process id in its name keeps test programs
// running side by side apart, and clearing it first removes what an aborted run with the same id
// may have left, so a test can rely on finding no files.
struct Folder {
    Folder() : dir(fs::temp_directory_path() / ("corv-ppp-settings-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    fs::path dir;
};

TEST(PppSettings, RoundTripKeepsThePasswordOutOfTheSettingsFile)
{
    Folder f;
    const fs::path ini = f.dir / "param_ppp.ini";
    SecretStore secrets(f.dir / "secrets.ini");

    // First start: the defaults.
    PppSettings first = LoadPppSettings(ini, secrets);
    EXPECT_EQ(first.apn, "CMNET");
    EXPECT_EQ(first.user, "");
    EXPECT_EQ(first.password, "");
    EXPECT_EQ(first.dnsNumber, 0);

    // The password holds '=' and ';', which have a meaning of their own in ini files, and must
    // still come back whole. Only one half of the MCC and MNC pair is filled.
    PppSettings s{"internet", "me", "p=ss;word", 1, "", "460"};
    ASSERT_TRUE(SavePppSettings(ini, secrets, s));
    auto saved = ProfileFile::Load(ini);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Get("PPP", "DNSnumber", "?"), "1");
    EXPECT_EQ(saved->Get("PPP", "password", "?"), "") << "no password in the settings file";
    EXPECT_FALSE(saved->Get("PPP", "MCC")) << "MCC and MNC only as a pair";
    EXPECT_EQ((fs::status(secrets.Path()).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);

    PppSettings back = LoadPppSettings(ini, secrets);
    EXPECT_EQ(back.apn, "internet");
    EXPECT_EQ(back.user, "me");
    EXPECT_EQ(back.password, "p=ss;word");
    EXPECT_EQ(back.dnsNumber, 1);

    // With both halves present the pair is written, and "00" must return as text with its leading
    // zero.
    s.mcc = "460";
    s.mnc = "00";
    ASSERT_TRUE(SavePppSettings(ini, secrets, s));
    back = LoadPppSettings(ini, secrets);
    EXPECT_EQ(back.mcc, "460");
    EXPECT_EQ(back.mnc, "00");
}

TEST(PppSettings, PlainPasswordOfAnOlderFileIsReadAsItStands)
{
    Folder f;
    const fs::path ini = f.dir / "param_ppp.ini";
    std::ofstream(ini) << "[PPP]\r\nAPN=cmnet\r\npassword=plain\r\nDNSnumber=7\r\n";
    SecretStore secrets(f.dir / "secrets.ini");
    // The folder is new and nothing was saved to the secrets file, so the password can only come
    // from the ini file.
    PppSettings s = LoadPppSettings(ini, secrets);
    EXPECT_EQ(s.password, "plain");
    EXPECT_EQ(s.dnsNumber, 7) << "out of range: the list shows no selection";
}

TEST(PppSettings, MainCommandFromTheApn)
{
    // Blanks and tabs around the APN are trimmed. Quotes, CR and LF are taken out: left in, the
    // quote would close the string early and the CR would end the command, making ATH a command of
    // its own. So a"b, CR, LF, ATH becomes abATH.
    const std::pair<const char*, const char*> rows[] = {
        {"cmnet", "AT+CGDCONT=1,\"IP\",\"cmnet\""},
        {"  my.apn \t", "AT+CGDCONT=1,\"IP\",\"my.apn\""},
        {"", "AT+CGDCONT=1,\"IP\",\"\""},
        {"a\"b\r\nATH", "AT+CGDCONT=1,\"IP\",\"abATH\""},
    };
    for (const auto& [apn, command] : rows)
        EXPECT_EQ(PppMainCommand(apn), command) << apn;
}

}  // namespace
}  // namespace corv
