/*
 * Tests of the settings read from and written to ini files, the registry file and the secrets
 * file. Cases write ini text into a fresh TempDir, load it and compare the result with a
 * default-constructed struct that carries the expected changes, so no file passes from one case to
 * the next. Saving is checked by loading again and by comparing the file's text. Loaders that take
 * a notes vector append their messages to it, and the tests for unusable values and refused paths
 * check how many came and what they name.
 */
#include "orvanta/core/settings.h"
#include "orvanta/core/settings_use.h"
#include "platform/registry.h"
#include "platform/secrets.h"
#include "platform/tests/env_guard.h"
#include "platform/tests/refused_paths.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace corv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Comparing the whole struct, not just the changed fields, also shows a value that moved by
// accident while another key was read.
TEST(Settings, SysParamTable)
{
    // With its leading slash the stored path has 301 characters, so a loader that cuts text at a
    // fixed buffer of 256 or so would fail the last row.
    const std::string longPath(300, 'p');
    struct Row {
        const char* name;
        std::string ini;  // nullopt-like: empty means no file at all
        // Turns a default-constructed SysParamSettings into the expected result. An empty body
        // means that the load must give nothing but defaults, as for a portbuffer of -5, which has
        // to come out as the default.
        std::function<void(SysParamSettings&)> expect;
    } rows[] = {
        {"missing file gives every default", "", [](SysParamSettings&) {}},
        {"missing sections and keys give defaults", "[other]\nnwidth=1\n", [](SysParamSettings&) {}},
        {"values are read from their sections",
         "[sysparam]\nnwidth=1024\nnheight=768\nshowmaximized=1\nlogfilesize_limited=3000000000\n"
         "[commSRdata]\nportbuffer=4096\nshowtime=1\n[function]\nWithEnter=0\nGoogleMap=1\n",
         [](SysParamSettings& s) {
             // 3000000000 does not fit a signed 32-bit number. Loading keeps it whole; it is cut
             // down later, when DataLogSettingsFrom makes the log's settings.
             s.nwidth = 1024, s.nheight = 768, s.showmaximized = 1, s.logfilesize_limited = 3000000000L;
             s.portbuffer = 4096, s.showtime = 1, s.WithEnter = 0, s.GoogleMap = 1;
         }},
        {"section and key names ignore case", "[SYSPARAM]\nNWIDTH=1000\n[CommSrData]\nsdatacolor_G=7\n",
         [](SysParamSettings& s) { s.nwidth = 1000, s.SdataColor_g = 7; }},
        {"quotes are stripped", "[sysparam]\nlogname_prefix=\"my log\"\nnheight=\"600\"\n",
         [](SysParamSettings& s) { s.logname_prefix = "my log", s.nheight = 600; }},
        {"numbers read their leading digits, other text reads as 0",
         "[sysparam]\nnwidth=12abc\nnheight=abc\nsavelog= -3\nwidth_midview=0x20\n",
         [](SysParamSettings& s) { s.nwidth = 12, s.nheight = 0, s.savelog = -3, s.width_midview = 0; }},
        {"portbuffer of 0 or below reads as 2048", "[commSRdata]\nportbuffer=-5\n", [](SysParamSettings&) {}},
        {"empty nmea_filter reads as NMEA", "[function]\nnmea_filter=\n", [](SysParamSettings&) {}},
        {"an empty number reads as 0", "[function]\nWithEnter=\n", [](SysParamSettings& s) { s.WithEnter = 0; }},
        {"long texts are kept whole", "[sysparam]\nlogpath=/" + longPath + "\n",
         [&](SysParamSettings& s) { s.logpath = "/" + longPath; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        // An empty text creates no file, so that row tests a missing file and not an empty one.
        if (!r.ini.empty())
            WriteFile(dir / "sysparam.ini", r.ini);
        SysParamSettings expected;
        r.expect(expected);
        EXPECT_EQ(LoadSysParam(dir.Path()), expected);
    }
    // A directory that does not exist counts as a missing file: defaults, not a failure.
    EXPECT_EQ(LoadSysParam("/nonexistent/param"), SysParamSettings{});
}

// The data view and the data log take what the user stored in sysparam.ini, not their own defaults.
TEST(Settings, DataViewAndDataLogTakeTheStoredValues)
{
    // The expected structs are written out in full, so components whose key is not stored show the
    // defaults: 0 for the sent and received colours, 255 for the background. In the low-8-bits row
    // 300 is 256 + 44 and leaves 44, while -1 has all low bits set and leaves 255.
    struct Row {
        const char* name;
        std::string ini;
        DataViewSettings view;
        DataLogSettings log;
    } rows[] = {
        {"no file: the defaults of both", "", DataViewSettings{}, DataLogSettings{}},
        {"stored colours, stamps, line-end markers and log keys",
         "[commSRdata]\nSdataColor_r=1\nSdataColor_g=2\nSdataColor_b=3\nRdataColor_r=4\nRdataColor_g=5\n"
         "RdataColor_b=6\nsrbkColor_r=7\nsrbkColor_g=8\nsrbkColor_b=9\nshowtime=1\n[function]\nshowCRLF=1\n"
         "[sysparam]\nsavelog=1\nlogpath=/var/tmp/logs\nlogname_prefix=bench\nlogfilesize_limited=1234\n",
         DataViewSettings{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 1, 1}, DataLogSettings{1, "/var/tmp/logs", "bench", 1234}},
        {"colour values keep their low 8 bits", "[commSRdata]\nSdataColor_r=300\nRdataColor_b=-1\n",
         DataViewSettings{{44, 0, 0}, {0, 0, 255}, {255, 255, 255}, 0, 0}, DataLogSettings{}},
        {"a limit past 32 bits is held at the largest one, not wrapped",
         "[sysparam]\nlogfilesize_limited=3000000000\n", DataViewSettings{},
         DataLogSettings{0, "", "moduletest", 2147483647}},
        {"a negative limit past 32 bits gives the default", "[sysparam]\nlogfilesize_limited=-5000000000\n",
         DataViewSettings{}, DataLogSettings{0, "", "moduletest", 50000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        if (!r.ini.empty())
            WriteFile(dir / "sysparam.ini", r.ini);
        // One load feeds both conversions, so the rows cover the way from the file's text to the
        // values that the view and the log receive.
        const SysParamSettings stored = LoadSysParam(dir.Path());
        const DataViewSettings view = DataViewSettingsFrom(stored);
        // The fields are compared one by one, so a failure names the field that differs.
        EXPECT_EQ(view.sentColour, r.view.sentColour);
        EXPECT_EQ(view.receivedColour, r.view.receivedColour);
        EXPECT_EQ(view.backgroundColour, r.view.backgroundColour);
        EXPECT_EQ(view.showtime, r.view.showtime);
        EXPECT_EQ(view.showCRLF, r.view.showCRLF);
        const DataLogSettings log = DataLogSettingsFrom(stored);
        EXPECT_EQ(log.savelog, r.log.savelog);
        EXPECT_EQ(log.logpath, r.log.logpath);
        EXPECT_EQ(log.logname_prefix, r.log.logname_prefix);
        EXPECT_EQ(log.logfilesize_limited, r.log.logfilesize_limited);
    }
}

// A limit that is no number, 0 or negative would start a new log file for every text: the default stands
// in for it, and the start-up notes say so.
TEST(Settings, UnusableLogSizeLimitFallsBackToTheDefaultAndIsNoted)
{
    // The limit is read more strictly than the other numbers. "12abc" gives 12 for nwidth, but
    // "12k" is no number here and gives 50000 with a note. Blanks around the number are accepted,
    // and 1 is the smallest limit taken as it stands.
    struct Row {
        const char* value;
        long expected;
        bool noted;
    } rows[] = {
        {"0", 50000, true},   {"-1", 50000, true}, {"abc", 50000, true}, {"12k", 50000, true},
        {"", 50000, true},    {" 4096 ", 4096, false}, {"1", 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        TempDir dir;
        // For the empty value the key is still written with nothing after its equals sign. That
        // must be noted, unlike a key that is absent.
        WriteFile(dir / "sysparam.ini", std::string("[sysparam]\nlogfilesize_limited=") + r.value + "\n");
        std::vector<std::string> notes;
        const SysParamSettings s = LoadSysParam(dir.Path(), &notes);
        // The default is put in during the load, so the loaded settings and the log settings made
        // from them agree.
        EXPECT_EQ(s.logfilesize_limited, r.expected);
        EXPECT_EQ(DataLogSettingsFrom(s).logfilesize_limited, r.expected);
        // An ASSERT, because notes[0] is read next and an empty vector has no such element. The
        // rows with a usable limit also prove that no needless note is added.
        ASSERT_EQ(notes.size(), r.noted ? 1u : 0u);
        if (r.noted) {
            EXPECT_NE(notes[0].find("logfilesize_limited"), std::string::npos) << notes[0];
        }
    }
}

// The first row gives the defaults the others build on: port -1, 115200, 8 data bits, 1 stop bit,
// and 0 for verifymode and flowctrl. A key that is missing or spelled differently leaves its
// default, while one with unreadable text gives 0.
TEST(Settings, CommPortTable)
{
    struct Row {
        const char* ini;
        // Filled by position: port, bautrate, databits, stopbits, verifymode, flowctrl. Reordering
        // the struct's fields would shift these values without a compile error.
        CommPortSettings expected;
    } rows[] = {
        {"", {-1, 115200, 8, 1, 0, 0}},
        {"[commport]\nport=3\nbautrate=921600\ndatabits=7\nstopbits=2\nverifymode=2\nflowctrl=1\n",
         {3, 921600, 7, 2, 2, 1}},
        {"[COMMPORT]\nPort=12\nbautrate=fast\n", {12, 0, 8, 1, 0, 0}},  // not a number: 0
        {"[commport]\nbaudrate=9600\n", {-1, 115200, 8, 1, 0, 0}},       // only the stored spelling counts
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ini);
        TempDir dir;
        // An empty string starts with its terminator, so the first row writes no file.
        if (*r.ini)
            WriteFile(dir / "commport.ini", r.ini);
        EXPECT_EQ(LoadCommPortSettings(dir.Path()), r.expected);
    }
}

// A full save has to change known keys in place and leave comments and unknown keys where they
// are; a one-key save must touch just the key it is given.
TEST(Settings, SaveAndLoadRoundTripKeepingOtherLines)
{
    TempDir dir;
    // The file mixes a comment, a key that will change and a key the program does not know.
    WriteFile(dir / "sysparam.ini", "; kept\n[sysparam]\nnwidth=1\nunknown=stays\n");
    SysParamSettings s;
    s.SdataColor_r = 1, s.leftbarColor_b = 2, s.showCRLF = 1, s.nmea_filter = "GPS";
    s.logpath = "/var/log/my logs", s.logname_prefix = "run", s.logfilesize_limited = 123456789L;
    s.width_midview = 500, s.nwidth = 1280;
    ASSERT_TRUE(SaveSysParam(dir.Path(), s));
    EXPECT_EQ(LoadSysParam(dir.Path()), s);
    std::string text = ReadFile(dir / "sysparam.ini");
    // rfind with position 0 can match at the start alone, so this is a prefix test. nwidth changes
    // from 1 to 1280 on its own line, and keys the file lacked must come after these four lines.
    EXPECT_EQ(text.rfind("; kept\n[sysparam]\nnwidth=1280\nunknown=stays\n", 0), 0u) << text;
    EXPECT_NE(text.find("logfilesize_limited=123456789\n"), std::string::npos);

    // Two fields now differ from the file, but one key is named. nheight therefore loads as 800,
    // the value the full save stored, and not as 1.
    s.GoogleMap = 1;
    s.nheight = 1;  // not written by a one-key save
    ASSERT_TRUE(SaveSysParamKey(dir.Path(), s, "GoogleMap"));
    auto loaded = LoadSysParam(dir.Path());
    EXPECT_EQ(loaded.GoogleMap, 1);
    EXPECT_EQ(loaded.nheight, 800);
    // An unknown key name is reported as a failure.
    EXPECT_FALSE(SaveSysParamKey(dir.Path(), s, "nosuchkey"));

    CommPortSettings c{5, 57600, 8, 1, 1, 2};
    // The directory "new" does not exist yet, so the save has to create it.
    ASSERT_TRUE(SaveCommPortSettings(dir / "new", c));
    EXPECT_EQ(LoadCommPortSettings(dir / "new"), c);
    // The exact text fixes the order of the keys and the stored spelling "bautrate", which the
    // loader depends on.
    EXPECT_EQ(ReadFile(dir / "new" / "commport.ini"),
              "[commport]\nport=5\nbautrate=57600\ndatabits=8\nstopbits=1\nverifymode=1\nflowctrl=2\n");
}

// Runs once for each kind of path that RefusedPathCases lists, with both settings files made that
// way.
TEST(Settings, RefusedFilesGiveDefaultsANoteAndStayAsTheyAre)
{
    for (const test::RefusedPathCase& c : test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* name : {kSysParamFile, kCommPortFile})
            ASSERT_TRUE(test::MakeRefusedPath(dir / name, c.kind));
        // Taken before the first load, so the comparison at the end covers the loads as well as
        // the saves.
        const std::string sysBefore = test::DescribePath(dir / kSysParamFile);
        const std::string portBefore = test::DescribePath(dir / kCommPortFile);

        std::vector<std::string> notes;
        EXPECT_EQ(LoadSysParam(dir.Path(), &notes), SysParamSettings{});
        EXPECT_EQ(LoadCommPortSettings(dir.Path(), &notes), CommPortSettings{});
        // Both loaders append to the same vector, so one note per file is expected in call order:
        // sysparam first, commport second.
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_NE(notes[0].find((dir / kSysParamFile).string()), std::string::npos) << notes[0];
        EXPECT_NE(notes[1].find((dir / kCommPortFile).string()), std::string::npos) << notes[1];

        // The dialogs that save the settings the program now holds fail and say why.
        EXPECT_FALSE(SaveSysParam(dir.Path(), SysParamSettings{}));
        // width_midview is a key that the round-trip test saves, so this failure comes from the
        // refused file and not from an unknown name.
        EXPECT_FALSE(SaveSysParamKey(dir.Path(), SysParamSettings{}, "width_midview"));
        EXPECT_FALSE(SaveCommPortSettings(dir.Path(), CommPortSettings{}));
        EXPECT_EQ(test::DescribePath(dir / kSysParamFile), sysBefore);
        EXPECT_EQ(test::DescribePath(dir / kCommPortFile), portBefore);
    }
}

// The registry values and the secrets: the same note; the registry values read from a refused file are never
// written back (the program saves them at its end without a word), and the secrets give the built-in keys.
TEST(Settings, RefusedRegistryAndSecretsFilesAreNotedAndNeverWritten)
{
    for (const test::RefusedPathCase& c : test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* name : {"registry.ini", "secrets.ini"})
            ASSERT_TRUE(test::MakeRefusedPath(dir / name, c.kind));
        const std::string registryBefore = test::DescribePath(dir / "registry.ini");
        const std::string secretsBefore = test::DescribePath(dir / "secrets.ini");
        Registry reg = Registry::AtPath(dir / "registry.ini");
        SecretStore secrets(dir / "secrets.ini");

        std::vector<std::string> notes;
        RegistryValues values = LoadRegistryValues(reg, &notes);
        // The refusal travels with the values: SaveRegistryValues gets them back later and can
        // tell from this flag that they did not come from the file.
        EXPECT_TRUE(values.refused);
        EXPECT_EQ(values.m_nSkinIndex, 0);
        EXPECT_EQ(values.moduletype, 0);
        // The fallback is checked against a default-constructed DatabaseKeys, so this test holds
        // whatever the built-in texts are.
        const DatabaseKeys keys = LoadDatabaseKeys(secrets, &notes);
        EXPECT_EQ(keys.m_strAtcDbKey, DatabaseKeys{}.m_strAtcDbKey);
        EXPECT_EQ(keys.m_strAtcEditPassword, DatabaseKeys{}.m_strAtcEditPassword);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_NE(notes[0].find((dir / "registry.ini").string()), std::string::npos) << notes[0];
        EXPECT_NE(notes[1].find((dir / "secrets.ini").string()), std::string::npos) << notes[1];

        // A changed value gives the save something to write. It still reports success and leaves
        // the file alone, whereas SaveSysParam returns false on a refused file.
        values.m_nSkinIndex = 2;
        EXPECT_TRUE(SaveRegistryValues(reg, values));
        EXPECT_EQ(test::DescribePath(dir / "registry.ini"), registryBefore);
        EXPECT_EQ(test::DescribePath(dir / "secrets.ini"), secretsBefore);
    }
}

// A password kept in clear moves only into a secrets file that takes it: a refused one leaves the settings file
// as it was, with the reason. A file with nothing to move (no key, an empty value, no file) is not touched.
TEST(Settings, AClearPasswordMovesOnlyWhereItIsKept)
{
    // The CRLF line ends make the later comparison strict: a rewrite that turned them into LF
    // would show.
    const std::string clear = "[PPP]\r\nAPN=web\r\npassword=secret\r\n";
    for (const test::RefusedPathCase& c : test::RefusedPathCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(test::MakeRefusedPath(dir / "secrets.ini", c.kind));
        WriteFile(dir / "param_ppp.ini", clear);
        SecretStore secrets(dir / "secrets.ini");
        const Status moved = MoveClearPassword(dir / "param_ppp.ini", "PPP", secrets, "param_ppp.ini");
        ASSERT_FALSE(moved);
        EXPECT_NE(moved.error().text.find("secrets.ini"), std::string::npos) << moved.error().text;
        EXPECT_EQ(ReadFile(dir / "param_ppp.ini"), clear);
    }
    // Three ways to have nothing to move: no password key, an empty one, and one in a section
    // other than the section asked for.
    for (const char* text : {"[PPP]\nAPN=web\n", "[PPP]\npassword=\nAPN=web\n", "[Other]\npassword=x\n"}) {
        SCOPED_TRACE(text);
        TempDir dir;
        WriteFile(dir / "param_ppp.ini", text);
        SecretStore secrets(dir / "secrets.ini");
        // Nothing to move counts as success, and neither the store's constructor nor this call may
        // create the secrets file.
        EXPECT_TRUE(MoveClearPassword(dir / "param_ppp.ini", "PPP", secrets, "param_ppp.ini"));
        EXPECT_EQ(ReadFile(dir / "param_ppp.ini"), text);
        EXPECT_FALSE(std::filesystem::exists(dir / "secrets.ini"));
    }
    TempDir dir;
    SecretStore secrets(dir / "secrets.ini");
    EXPECT_TRUE(MoveClearPassword(dir / "missing.ini", "PPP", secrets, "param_ppp.ini"));
    // A missing settings file must not come into being as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

TEST(Settings, RegistryValuesDefaultAndRoundTrip)
{
    TempDir dir;
    test::EnvGuard env;
    // The send-file path defaults to the home directory, so HOME is fixed to make the expected
    // text the same on any machine.
    env.Set("HOME", "/home/user");
    Registry reg = Registry::AtPath(dir / "registry.ini");
    RegistryValues defaults = LoadRegistryValues(reg);
    EXPECT_EQ(defaults.m_nSkinIndex, 0);
    EXPECT_EQ(defaults.m_nLeftBarShow, 0);
    EXPECT_EQ(defaults.moduletype, 0);
    EXPECT_EQ(defaults.m_strSendFilePath, "/home/user");

    // Filled by position: m_nSkinIndex, m_nLeftBarShow, m_strSendFilePath, moduletype. The refused
    // flag is not given and keeps its default, with which the save does write.
    RegistryValues v{3, 1, "/data/at script.txt", 2};
    ASSERT_TRUE(SaveRegistryValues(reg, v));
    EXPECT_EQ(LoadRegistryValues(reg), v);
    // Fixes the order of sections and shows that a path with a blank is stored without quotes.
    EXPECT_EQ(ReadFile(reg.Path()), "[filepath]\nsendfilepath=/data/at script.txt\n[skinset]\nskinindex=3\n"
                                    "[leftbar]\nshowhide=1\n[sysparam]\nmoduletype=2\n");
}

TEST(Settings, DatabaseKeysComeFromThePrivateFileWithTheBuiltInDefaults)
{
    TempDir dir;
    SecretStore secrets(dir / "secrets.ini");
    DatabaseKeys keys = LoadDatabaseKeys(secrets);
    EXPECT_EQ(keys.m_strAtcDbKey, "Dunmere_RQX");
    EXPECT_EQ(keys.m_strApnDbKey, "Halbrin_VZK");
    EXPECT_EQ(keys.m_strAtcEditPassword, "Velmark");

    // Two of the three keys are stored, so the third shows that the fallback works key by key and
    // not for the file as a whole.
    ASSERT_TRUE(secrets.Set("databases", "apn_key", "changed"));
    ASSERT_TRUE(secrets.Set("databases", "atc_edit_password", "Other1"));
    // The keys are returned by value, so the stored changes are seen after a new load.
    keys = LoadDatabaseKeys(secrets);
    EXPECT_EQ(keys.m_strAtcDbKey, "Dunmere_RQX");
    EXPECT_EQ(keys.m_strApnDbKey, "changed");
    EXPECT_EQ(keys.m_strAtcEditPassword, "Other1");
}

}  // namespace
}  // namespace corv
