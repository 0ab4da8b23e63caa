// Status names, time texts, connection strings and the record that crosses the library boundary.
#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/secrets.h"
#include "vantry/dialect.h"
#include "vantry/odbc.h"
#include "vantry/record_set.h"
#include "vantry/settings.h"
#include "vantry/sql_ado_db.h"
#include "vantry/text.h"
#include "vantry/vantry.h"

namespace vantry {
namespace {

// Collects what the library reports through the notice handler, so that a test can check both a
// result and the notices that came with it.
class StatusNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetNoticeHandler([this](const std::string& text) { notices.push_back(text); });
    }
    // The handler holds a pointer to this fixture, so it has to be taken off before the fixture is
    // destroyed.
    void TearDown() override { SetNoticeHandler(nullptr); }

    // Asks for the name twice with the same pointer, so a status without a name leaves two
    // notices, not one. The text is copied before the second call, which may invalidate the first
    // pointer.
    std::string NameOf(int status)
    {
        wchar_t* name = nullptr;
        VANTRY_GET_STATUS_NAME(status, &name);
        std::string text = WideToUtf8(name);
        VANTRY_GET_STATUS_NAME(status, &name);  // a second call replaces the caller's text
        VantryFreeText(name);
        return text;
    }

    std::vector<std::string> notices;
};

// An exception inside an export (here from the notice sink) does not cross the C boundary: the export returns
// its failure value.
TEST_F(StatusNamesTest, NoExceptionLeavesAnExport)
{
    SetNoticeHandler([](const std::string& text) { throw std::runtime_error(text); });
    // Starts at a value other than 0, so that the 0 below can only come from the export itself.
    int index = 7;
    EXPECT_NO_THROW(index = VANTRY_GET_STATUS_IDX(L"no such status"));
    EXPECT_EQ(index, 0);
    wchar_t* name = nullptr;
    EXPECT_NO_THROW(VANTRY_GET_STATUS_NAME(999, &name));
    VantryFreeText(name);
}

TEST_F(StatusNamesTest, EveryNamedNumberGoesBothWays)
{
    int named = 0;
    // The range runs past 111, the highest named number among the examples below, so that a name
    // added by mistake just above it would change the count at the end.
    for (int status = 0; status <= 120; ++status) {
        SCOPED_TRACE(status);
        notices.clear();
        std::string name = NameOf(status);
        if (name == "NDF") {
            EXPECT_EQ(notices, std::vector<std::string>(2, "ERROR, Get_Status_Name, It is NDF!"));
            continue;
        }
        ++named;
        EXPECT_TRUE(notices.empty());
        std::wstring wide = Utf8ToWide(name);
        // 0 has a name but no way back, because 0 is also what the index lookup returns for an
        // unknown name. It is still among the 49 counted, which leaves 48 numbers that go both
        // ways.
        if (status == 0) {
            EXPECT_EQ(name, "ERROR");
            continue;
        }
        EXPECT_EQ(VANTRY_GET_STATUS_IDX(wide.c_str()), status);
    }
    EXPECT_EQ(named, 49);
}

TEST_F(StatusNamesTest, Examples)
{
    struct Case {
        int number;
        const char* name;
    } cases[] = {{5, "Run"}, {2, "Generate"}, {33, "CARTON_CANCEL"}, {66, "MINI_SHIP"}, {109, "PCBA_PT"},
                 {111, "PCBA_SHIP"}, {9, "NDF"}, {26, "NDF"}, {59, "NDF"}, {112, "NDF"}, {-1, "NDF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(NameOf(c.number), c.name);
    }
}

TEST_F(StatusNamesTest, UnknownNamesAndErrorGiveZeroWithANotice)
{
    // The match is exact: another case or a trailing space is enough to miss. "ERROR" gives 0 with
    // a notice too, although it is the name of 0.
    for (const wchar_t* name : {L"run", L"ERROR", L"", L"Run ", L"generate"}) {
        SCOPED_TRACE(WideToUtf8(name));
        notices.clear();
        EXPECT_EQ(VANTRY_GET_STATUS_IDX(name), 0);
        EXPECT_EQ(notices, std::vector<std::string>{"ERROR, Get_Status_Index, It is error!"});
    }
    notices.clear();
    EXPECT_EQ(VANTRY_GET_STATUS_IDX(L"Run"), 5);
    EXPECT_EQ(VANTRY_GET_STATUS_IDX(L"Generate"), 2);
    EXPECT_TRUE(notices.empty());
}

TEST(SplitTimeNumbers, ServerTimeTexts)
{
    // parts counts every token, also those beyond the six numbers stored: " PM" makes a seventh. A
    // dot does not separate, so "15.123" is one token read as 15, and an empty token counts as 0,
    // as in "2017--09".
    struct Case {
        const char* text;
        int parts;
        int numbers[6];
    } cases[] = {
        {"2017/3/9 9:29:15", 6, {2017, 3, 9, 9, 29, 15}},
        {"2017-03-09 09:29:15.123", 6, {2017, 3, 9, 9, 29, 15}},
        {"2017-03-09 09:29:15 PM", 7, {2017, 3, 9, 9, 29, 15}},
        {"2017--09", 3, {2017, 0, 9}},
        {"", 1, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int numbers[6] = {};
        EXPECT_EQ(SplitTimeNumbers(c.text, numbers), c.parts);
        // A seventh part has no place in the array, so the comparison stops at six.
        for (int i = 0; i < std::min(c.parts, 6); ++i) {
            EXPECT_EQ(numbers[i], c.numbers[i]) << i;
        }
    }
    // A token is cut at 63 characters.
    int numbers[6] = {};
    // The rest of the overlong token has to be skipped, not read as the next number: after 70
    // digits the second number is still 2.
    SplitTimeNumbers(std::string(70, '1') + ":2", numbers);
    EXPECT_EQ(numbers[1], 2);
}

TEST(ConnectionString, ValuesCannotAddKeywords)
{
    Dialect server = DialectForDriver("FreeTDS");
    // The port moves from behind the comma into its own keyword. The password is put in braces
    // because of its semicolon, and its closing brace is doubled so that it does not end the
    // quoted value early.
    EXPECT_EQ(server.ConnectionString("10.0.0.5,1433", "IMEI", "sa", "pa;ss}word"),
              "Driver=FreeTDS;Server=10.0.0.5;Port=1433;Database=IMEI;UID=sa;PWD={pa;ss}}word};ClientCharset=UTF-8;");
    // Without a comma there is no Port keyword, and the instance name stays in Server as given.
    // The braces keep "Trusted=yes" part of the database name.
    EXPECT_EQ(server.ConnectionString("db.factory\\SQLEXPRESS", "x;Trusted=yes", "", "=a"),
              "Driver=FreeTDS;Server=db.factory\\SQLEXPRESS;Database={x;Trusted=yes};UID=;PWD={=a};"
              "ClientCharset=UTF-8;");
    Dialect sqlite = DialectForDriver("SQLite3");
    EXPECT_EQ(sqlite.kind, DialectKind::Sqlite);
    // The SQLite string takes only the driver and the file; server, login and password are left
    // out.
    EXPECT_EQ(sqlite.ConnectionString("localhost", "/tmp/f.db", "u", "p"), "Driver=SQLite3;Database=/tmp/f.db;");
    // Only the closing quote of the dialect is doubled: "]" for SQL Server, the double quote for
    // SQLite, where "]" stays single.
    EXPECT_EQ(server.Quote("IMEI_STD_a]b"), "[IMEI_STD_a]]b]");
    EXPECT_EQ(sqlite.Quote("IMEI_STD_a\"]b"), "\"IMEI_STD_a\"\"]b\"");
}

TEST(RecordSet, FillColumnsPreparesEachTable)
{
    struct Case {
        void (*fill)(SqlRecordSet&);
        int count;
        const char* key;
        int kind;
        std::vector<std::pair<int, const char*>> names;
    } cases[] = {
        {CSqlAdoDb::FillColumns_MO_STD, 35, "MO", 0, {{2, "Model_Product"}, {19, "Factory"}, {34, "Reserved_10"}}},
        {CSqlAdoDb::FillColumns_IMEI_STD, 18, "IMEI", 0, {{7, "Update_Date"}, {15, "Reserved_8"}}},
        {CSqlAdoDb::FillColumns_Sentry, 7, "OP_Enable", 1, {{1, "OP_User"}, {6, "Reserved_5"}}},
        {CSqlAdoDb::FillColumns_HISTORY_STD, 25, "IMEI", 0, {{2, "FAIL_REC"}, {4, "TH_2"}, {24, "Reserved_20"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SqlRecordSet rec;
        // The old values show which items the fill resets: the Reserved_ columns become empty, the
        // others keep what they held. Code that reuses a record has to set those itself.
        for (auto& item : rec.Item) {
            item.strValue = "old";
        }
        c.fill(rec);
        EXPECT_EQ(rec.nCount, c.count);
        EXPECT_EQ(rec.strKey, c.key);
        EXPECT_EQ(rec.nKind, c.kind);
        for (const auto& [index, name] : c.names) {
            EXPECT_EQ(rec.Item[index].strName, name);
        }
        for (int i = 0; i < c.count; ++i) {
            bool reserved = rec.Item[i].strName.starts_with("Reserved_");
            EXPECT_EQ(rec.Item[i].strValue, reserved ? "" : "old") << rec.Item[i].strName;
        }
    }
}

TEST(RecordSet, AllFortyFivePairsCrossTheBoundary)
{
    SqlRecordSet rec;
    rec.nKind = 1;
    rec.nCount = 45;
    for (int i = 0; i < 45; ++i) {
        // Every third value is empty, so empty texts have to cross as well as filled ones; the
        // names and values are not ASCII, to test the conversion both ways.
        rec.Item[i] = {"列" + std::to_string(i), i % 3 ? "值" + std::to_string(i) : ""};
    }
    rec.strKey = "列0";
    tagSQL_RECORD_SET_S out{};
    ASSERT_TRUE(RecordToCaller(rec, out));
    EXPECT_EQ(out.nCount, 45);
    EXPECT_STREQ(out.Item[44].strName, L"列44");
    EXPECT_STREQ(out.Item[44].strValue, L"值44");
    EXPECT_STREQ(out.Item[0].strValue, L"");
    SqlRecordSet back;
    ASSERT_TRUE(RecordFromCaller(out, back));
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(back.Item[i].strName, rec.Item[i].strName);
        EXPECT_EQ(back.Item[i].strValue, rec.Item[i].strValue);
    }
    EXPECT_EQ(back.strKey, "列0");
    EXPECT_EQ(back.nKind, 1);

    // 45 is the size of the item array, so a count of 46 or -1 has to be refused before any item
    // is read by it.
    out.nCount = 46;
    EXPECT_FALSE(RecordFromCaller(out, back));
    out.nCount = -1;
    EXPECT_FALSE(RecordFromCaller(out, back));
    // The count is still -1 here, yet the first name is freed and set to null: the release does
    // not rely on nCount for it.
    VantryRecordFree(&out);
    EXPECT_EQ(out.Item[0].strName, nullptr);
}

// A text the library handed out and the caller freed is forgotten: a caller's own text that malloc then puts at the
// same address is overwritten by the next call, never freed by it. (Where malloc hands out another address, as under
// a sanitizer's quarantine, there is nothing to mix up.)
TEST(CallerTexts, AFreedLibraryTextIsNotMistakenForTheCallersNextText)
{
    wchar_t* name = nullptr;
    VANTRY_GET_STATUS_NAME(2, &name);
    ASSERT_NE(name, nullptr);
    const std::wstring libraryText = name;
    // Kept only to compare addresses; the memory behind it is not read after the free.
    const void* freedAt = name;
    VantryFreeText(name);
    wchar_t* mine = nullptr;
    ASSERT_TRUE(VantrySetText(&mine, libraryText.c_str()));  // same size: malloc's free list gives it back first
    // The call gets a copy of the pointer, because it replaces the one it is given. mine has to
    // stay known for the checks and for its own release.
    wchar_t* slot = mine;
    VANTRY_GET_STATUS_NAME(3, &slot);
    EXPECT_NE(slot, mine);
    if (static_cast<const void*>(mine) == freedAt) {
        EXPECT_EQ(std::wstring(mine), libraryText) << "the caller's text was freed by the library";
    }
    VantryFreeText(slot);
    VantryFreeText(mine);
}

TEST(InstallationSettings, DefaultsAndTheConfiguredValues)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    // The process id keeps test programs running at the same time out of each other's folder. What
    // an earlier run with the same id left is removed first, so the defaults are read without a
    // configuration.
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("vantry-settings-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    VantrySettings defaults = LoadInstallationSettings();
    EXPECT_EQ(defaults.odbcDriver, "FreeTDS");
    EXPECT_EQ(defaults.pinTestLogin, "sa");
    EXPECT_EQ(defaults.pinTestDatabase, "IMEI");
    EXPECT_EQ(defaults.pinTestPort, 1433);
    EXPECT_EQ(defaults.pinTestPassword, "");
    EXPECT_EQ(defaults.pinTestServers[0], "");

    std::filesystem::create_directories(home / "vantry");
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the settings are loaded again.
    std::ofstream(home / "vantry" / "vantry.ini") << "[ODBC]\nDriver=SQLite3\nLoginTimeout=4\n"
                                                  << "[PinTest]\nServer1=10.2.0.1\nServer4=pt4.factory\n"
                                                  << "Login=pin_writer\nDatabase=IMEI_PT\nPort=14330\n";
    // The password is not in the ini text above: it comes from the secret store, under the same
    // section name.
    ASSERT_TRUE(corv::SecretStore::ForProgram("vantry").Set("PinTest", "Password", "s3cret;x").ok());
    VantrySettings configured = LoadInstallationSettings();
    EXPECT_EQ(configured.odbcDriver, "SQLite3");
    EXPECT_EQ(configured.loginTimeoutSeconds, 4);
    // The servers are numbered from 1 in the ini file and from 0 in the array, so Server4 is index
    // 3.
    EXPECT_EQ(configured.pinTestServers[0], "10.2.0.1");
    EXPECT_EQ(configured.pinTestServers[3], "pt4.factory");
    EXPECT_EQ(configured.pinTestLogin, "pin_writer");
    EXPECT_EQ(configured.pinTestDatabase, "IMEI_PT");
    EXPECT_EQ(configured.pinTestPort, 14330);
    EXPECT_EQ(configured.pinTestPassword, "s3cret;x");

    std::filesystem::remove_all(home);
    // A variable that was not set before is removed again, not left behind as an empty text.
    if (old) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(Text, Utf8AndWideRoundTrip)
{
    for (const char* text : {"", "ASCII", "访问MO_STD找", "\xF0\x9F\x98\x80"}) {
        EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text);
    }
    // One invalid byte becomes one replacement character. The literal is split because "b" is a
    // hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), std::wstring(L"a\uFFFDb"));
    // A three-byte character cut off after two bytes gives one replacement for each byte left.
    EXPECT_EQ(Utf8ToWide("\xE4\xB8"), std::wstring(L"\uFFFD\uFFFD"));
    // Four characters in eight bytes; the limit of TH_1 depends on counting this way.
    EXPECT_EQ(CharCount("中文ab"), 4u);
}

}  // namespace
}  // namespace vantry
