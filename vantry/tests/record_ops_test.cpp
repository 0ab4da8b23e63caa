// Work-order and IMEI lookups and updates and the PIN-test mark, through the exports, on a SQLite data source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vantry/record_ops.h"
#include "vantry/settings.h"
#include "vantry/tests/slot_fixture.h"
#include "vantry/text.h"
#include "vantry/vantry.h"

namespace vantry {
namespace {

using Texts = std::vector<std::string>;

class RecordOpsTest : public testing::SlotTest {
protected:
    void TearDown() override
    {
        VantryRecordFree(&rec);
        testing::SlotTest::TearDown();
    }

    // Replaces the text the library handed out in an item by one of the caller's own.
    static void PutOwnText(wchar_t** item, wchar_t* own)
    {
        std::free(*item);
        *item = own;
    }

    std::string Item(int index) const { return WideToUtf8(rec.Item[index].strValue ? rec.Item[index].strValue : L""); }

    tagSQL_RECORD_SET_S rec{};
};

TEST_F(RecordOpsTest, FindsAWorkOrder)
{
    db.Exec("insert into MO_STD (MO, Status, Model_Product, OC, SW, Factory) values (?, ?, ?, ?, ?, ?)",
            {"MO0001", "4", "4G", "OC-7", "FW_1.2", "F1"});
    ASSERT_TRUE(VANTRY_FIND_MO_STD_CONN(1, 2, L"MO0001", &rec));
    EXPECT_EQ(rec.nCount, 35);
    EXPECT_STREQ(rec.strKey, L"MO");
    EXPECT_STREQ(rec.Item[2].strName, L"Model_Product");
    EXPECT_EQ(Item(0), "MO0001");
    EXPECT_EQ(Item(1), "4");
    EXPECT_EQ(Item(2), "4G");
    EXPECT_EQ(Item(5), "OC-7");
    EXPECT_EQ(Item(10), "FW_1.2");
    EXPECT_EQ(Item(19), "F1");
    EXPECT_TRUE(Reported().empty());
    EXPECT_FALSE(slot->db.HasConnection());
}

TEST_F(RecordOpsTest, WorkOrderFailures)
{
    EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(1, 2, L"MO404", &rec));
    EXPECT_EQ(Reported(), Texts{"ERROR, FIND_READ_SQL_MO_STD, 访问MO_STD找MO404, 无MO数据!"});

    // An empty work order is refused before any connection: the database named here does not exist.
    Reported().clear();
    slot->strDatabase = db.Folder() + "/missing/none.db";
    EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(1, 2, L"", &rec));
    EXPECT_EQ(Reported(), Texts{"ERROR, 无工单名数据!"});

    // The refusal still disconnects by its mode: a slot its caller connected is closed and, in the locked mode,
    // the lock is given back for the other PCs.
    slot->strDatabase = db.Path();
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(VANTRY_CONN_SERVER(1, mode));
        Reported().clear();
        EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(1, mode, L"", &rec));
        EXPECT_EQ(Reported(), Texts{"ERROR, 无工单名数据!"});
        EXPECT_FALSE(slot->db.HasConnection());
        EXPECT_FALSE(slot->db.m_bConnected);
        EXPECT_EQ(db.Value("select OP_Enable || '/' || OP_User from Sentry"), "YES/");
    }
}

TEST_F(RecordOpsTest, FindsAnImeiOrSaysItIsMissingWithoutAMessage)
{
    db.Exec("insert into IMEI_STD_4G (IMEI, SN, MO) values ('860000000000011', 'SN11', 'MO0001')");
    EXPECT_EQ(VANTRY_FIND_IMEI_STD_CONN(1, 2, L"4G", L"860000000000011", &rec), 8);
    EXPECT_EQ(rec.nCount, 18);
    EXPECT_EQ(Item(1), "SN11");
    EXPECT_EQ(Item(2), "MO0001");
    EXPECT_EQ(VANTRY_FIND_IMEI_STD_CONN(1, 2, L"4G", L"860000000000099", &rec), 9);
    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(slot->db.m_strLastError, "ERROR, FIND_READ_SQL_IMEI_STD, 访问IMEI_STD_4G表找860000000000099, 无IMEI数据!");
    EXPECT_EQ(VANTRY_FIND_IMEI_STD_CONN(1, 2, L"NoSuchProduct", L"860000000000011", &rec), -1);
    ASSERT_FALSE(Reported().empty());
    EXPECT_EQ(Reported()[0], "ERROR, FIND_READ_SQL_IMEI_STD, 访问IMEI_STD_NoSuchProduct表失败!");
}

TEST_F(RecordOpsTest, UpdateAddsAMissingImeiRowWithAFreshUpdateDate)
{
    // The values are texts of the test's own: the library overwrites them with texts of its own and never frees
    // them, so they must not be heap texts that only the record points to.
    wchar_t imei[] = L"860000000000012";
    wchar_t sn[] = L"SN12";
    wchar_t snAgain[] = L"SN12-B";
    ASSERT_EQ(VANTRY_FIND_IMEI_STD_CONN(1, 2, L"4G", L"860000000000012", &rec), 9);
    PutOwnText(&rec.Item[0].strValue, imei);
    PutOwnText(&rec.Item[1].strValue, sn);
    ASSERT_TRUE(VANTRY_UPDATE_IMEI_STD_CONN(1, 2, L"4G", L"860000000000012", &rec));
    EXPECT_EQ(db.Value("select SN from IMEI_STD_4G where IMEI = '860000000000012'"), "SN12");
    std::string date = db.Value("select Update_Date from IMEI_STD_4G").value_or("");
    ASSERT_EQ(date.size(), 20u) << date;
    EXPECT_EQ(date.substr(10, 2), "  ");
    EXPECT_EQ(Item(7), date);

    PutOwnText(&rec.Item[1].strValue, snAgain);
    ASSERT_TRUE(VANTRY_CONN_SERVER(1, 2));
    EXPECT_TRUE(VANTRY_UPDATE_IMEI_STD_V1(1, L"4G", L"860000000000012", &rec));
    VANTRY_DISCON_SERVER(1, 2);
    EXPECT_EQ(db.Value("select SN || '/' || count(*) from IMEI_STD_4G"), "SN12-B/1");
}

// The record a find of a missing IMEI leaves (column names, empty values) adds the row under the IMEI the caller
// names: item 0 takes that IMEI, whatever it held. Only a call without an IMEI is refused, and adds nothing.
TEST_F(RecordOpsTest, AnUpdateWritesTheImeiItWasGivenIntoTheKeyColumn)
{
    ASSERT_EQ(VANTRY_FIND_IMEI_STD_CONN(1, 2, L"4G", L"860000000000013", &rec), 9);
    ASSERT_TRUE(VANTRY_UPDATE_IMEI_STD_CONN(1, 2, L"4G", L"860000000000013", &rec))
        << (Reported().empty() ? "" : Reported()[0]);
    EXPECT_EQ(db.Value("select IMEI || '/' || count(*) from IMEI_STD_4G"), "860000000000013/1");
    EXPECT_EQ(Item(0), "860000000000013");

    // A record still holding the IMEI of an earlier row writes the row asked for and leaves the other alone.
    ASSERT_TRUE(VANTRY_UPDATE_IMEI_STD_CONN(1, 2, L"4G", L"860000000000014", &rec));
    EXPECT_EQ(db.Value("select group_concat(IMEI, ',') from (select IMEI from IMEI_STD_4G order by IMEI)"),
              "860000000000013,860000000000014");

    Reported().clear();
    EXPECT_FALSE(VANTRY_UPDATE_IMEI_STD_CONN(1, 2, L"4G", L"", &rec));
    EXPECT_EQ(Reported(), Texts{"ERROR, UPDATE_SQL_IMEI_STD, 访问IMEI_STD_4G表刷新数据失败! The IMEI is empty."});
    EXPECT_EQ(db.Value("select count(*) from IMEI_STD_4G"), "2");
}

// The tables as the README defines them are the tables the library works on: its script runs as it stands, and a
// work order read in the locked mode, an added IMEI row and a history entry work on them.
TEST_F(RecordOpsTest, TheReadmesTablesServeTheCalls)
{
    std::ifstream in(VANTRY_README, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const std::size_t begin = readme.find("```sql\n");
    ASSERT_NE(begin, std::string::npos) << "no SQL in the README";
    const std::size_t end = readme.find("```", begin + 7);
    ASSERT_NE(end, std::string::npos);
    const std::string script = readme.substr(begin + 7, end - begin - 7);
    for (const char* table : {"MO_STD", "IMEI_STD_4G", "Sentry", "HISTORY_STD"})
        db.Exec(std::string("drop table ") + table);
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t stop = script.find(";\n", at);
        if (stop == std::string::npos)
            stop = script.size();
        if (script.find_first_not_of(" \n", at) < stop)
            db.Exec(script.substr(at, stop - at));
        at = stop + 2;
    }

    db.Exec("insert into MO_STD (MO, Model_Product) values ('MO0001', '4G')");
    tagSQL_RECORD_SET_S mo{};
    ASSERT_TRUE(VANTRY_FIND_MO_STD_CONN(1, 1, L"MO0001", &mo)) << (Reported().empty() ? "" : Reported()[0]);
    EXPECT_STREQ(mo.Item[2].strValue, L"4G");
    EXPECT_STREQ(mo.Item[3].strValue, L"");  // a column never given a value reads as an empty text
    VantryRecordFree(&mo);

    ASSERT_EQ(VANTRY_FIND_IMEI_STD_CONN(1, 2, L"4G", L"860000000000041", &rec), 9);
    wchar_t imei[] = L"860000000000041";
    PutOwnText(&rec.Item[0].strValue, imei);
    ASSERT_TRUE(VANTRY_UPDATE_IMEI_STD_CONN(1, 2, L"4G", L"860000000000041", &rec));
    EXPECT_EQ(db.Value("select count(*) from IMEI_STD_4G where IMEI = '860000000000041'"), "1");
    EXPECT_TRUE(VANTRY_UPDATE_HISTORY_STD_CONN(1, 1, L"860000000000041", L"SN41", true, L"Kestrow_V3.70",
                                               L"Download FW Success", L"PC01", L"MO0001"));
    EXPECT_EQ(db.Value("select SN from HISTORY_STD where IMEI = '860000000000041'"), "SN41");
    EXPECT_EQ(db.Value("select OP_Enable from Sentry"), "YES") << "the lock was not given back";
    EXPECT_TRUE(Reported().empty()) << Reported()[0];
}

// A write that fails with an IMEI given tells the caller the table and the IMEI, on both ways in.
TEST_F(RecordOpsTest, FailedImeiUpdateNamesTableAndImei)
{
    const struct Case {
        const char* name;
        const wchar_t* suffix;
        const char* trigger;  // made on the test's database for the case
        bool v1;
        const char* text;
    } cases[] = {
        {"missing table", L"NoSuchProduct", nullptr, false,
         "ERROR, UPDATE_SQL_IMEI_STD, 访问IMEI_STD_NoSuchProduct表刷新860000000000031数据失败!"},
        {"row write refused, open connection", L"4G",
         "create trigger refuse before update on IMEI_STD_4G begin select raise(abort, 'read only'); end", true,
         "ERROR, UPDATE_SQL_IMEI_STD, 访问IMEI_STD_4G表刷新860000000000031数据失败!"},
    };
    db.Exec("insert into IMEI_STD_4G (IMEI, SN) values ('860000000000031', 'SN31')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VANTRY_FIND_IMEI_STD_CONN(1, 2, L"4G", L"860000000000031", &rec), 8);
        if (c.trigger)
            db.Exec(c.trigger);
        Reported().clear();
        if (c.v1) {
            ASSERT_TRUE(VANTRY_CONN_SERVER(1, 2));
            EXPECT_FALSE(VANTRY_UPDATE_IMEI_STD_V1(1, c.suffix, L"860000000000031", &rec));
            VANTRY_DISCON_SERVER(1, 2);
        } else {
            EXPECT_FALSE(VANTRY_UPDATE_IMEI_STD_CONN(1, 2, c.suffix, L"860000000000031", &rec));
        }
        EXPECT_EQ(Reported(), Texts{c.text});
        EXPECT_FALSE(slot->db.HasConnection());
        if (c.trigger)
            db.Exec("drop trigger refuse");
    }
    EXPECT_EQ(db.Value("select SN || '/' || Update_Date from IMEI_STD_4G"), "SN31/");
}

TEST_F(RecordOpsTest, RecordWithAnImpossibleItemCountIsRefused)
{
    rec.nCount = 46;
    EXPECT_FALSE(VANTRY_UPDATE_IMEI_STD_CONN(1, 2, L"4G", L"1", &rec));
    EXPECT_EQ(Reported(), Texts{"ERROR, record item count 46 is outside 0-45!"});
    EXPECT_EQ(db.Value("select count(*) from IMEI_STD_4G"), "0");

    // The refusal (a null record too) still disconnects by its mode: a slot its caller connected is closed and,
    // in the locked mode, the lock is given back for the other PCs.
    const struct {
        const char* name;
        int count;
        bool null;
        const char* text;
    } refusals[] = {
        {"too many items", 46, false, "ERROR, record item count 46 is outside 0-45!"},
        {"negative count", -1, false, "ERROR, record item count -1 is outside 0-45!"},
        {"no record", 0, true, "ERROR, no record given!"},
    };
    for (const auto& r : refusals) {
        for (int mode : {1, 2}) {
            SCOPED_TRACE(std::string(r.name) + ", mode " + std::to_string(mode));
            ASSERT_TRUE(VANTRY_CONN_SERVER(1, mode));
            Reported().clear();
            rec.nCount = r.count;
            EXPECT_FALSE(VANTRY_UPDATE_IMEI_STD_CONN(1, mode, L"4G", L"1", r.null ? nullptr : &rec));
            EXPECT_EQ(Reported(), Texts{r.text});
            EXPECT_FALSE(slot->db.HasConnection());
            EXPECT_FALSE(slot->db.m_bConnected);
            EXPECT_EQ(db.Value("select OP_Enable || '/' || OP_User from Sentry"), "YES/");
        }
    }
    EXPECT_EQ(db.Value("select count(*) from IMEI_STD_4G"), "0");
}

TEST_F(RecordOpsTest, LocalTimeStandsInWhenTheServerTimeCannotBeRead)
{
    Dialect broken = DialectForDriver(testing::kSqliteDriver);
    broken.serverTimeSql = "select no_such_function()";
    slot->db.SetDialect(broken);
    clock.SetWall(std::chrono::sys_days{std::chrono::year{2017} / 3 / 9} + std::chrono::hours(9) +
                  std::chrono::minutes(29) + std::chrono::seconds(15));
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(VantryServerTimeOrLocal(*slot), "2017-03-09_09:29:15");
}

class PinTestTest : public RecordOpsTest {
protected:
    void SetUp() override
    {
        RecordOpsTest::SetUp();
        VantrySettings settings = testing::SqliteSettings();
        settings.pinTestServers = {"10.1.1.1", "10.1.1.2", "10.1.1.3", "10.1.1.4"};
        settings.pinTestDatabase = db.Path();
        settings.pinTestPassword = "pin-secret";
        SetSettings(settings);
        db.Exec("insert into IMEI_STD_4G (IMEI, Reserved_8) values ('860000000000013', '')");
    }
};

TEST_F(PinTestTest, MarksAndClearsThePinTestResult)
{
    char imei[] = "860000000000013";
    EXPECT_EQ(VANTRY_UPDATE_PIN_TEST(2, imei, 1), 1);
    EXPECT_EQ(db.Value("select Reserved_8 from IMEI_STD_4G"), "[PCBA_PT]");
    EXPECT_EQ(slot->strServer, "10.1.1.2,1433");
    EXPECT_EQ(slot->strUser, "sa");
    EXPECT_EQ(slot->strPcName, "pin_test_pc");
    EXPECT_FALSE(slot->bReport);
    EXPECT_EQ(VANTRY_UPDATE_PIN_TEST(4, imei, 0), 1);
    EXPECT_EQ(db.Value("select Reserved_8 from IMEI_STD_4G"), "");
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(slot->db.HasConnection());
}

TEST_F(PinTestTest, Failures)
{
    struct Case {
        int selector;
        const char* imei;
        const char* notice;
        std::string database;  // the PIN-test database, when not the test's own
        const char* trigger;   // made on the test's database for the case
    } cases[] = {
        {0, "860000000000013", "FAIL, IP类型错误!", "", nullptr},
        {5, "860000000000013", "FAIL, IP类型错误!", "", nullptr},
        {1, "860000000000099", "FAIL, 数据库中没有此IMEI记录!", "", nullptr},
        // The server cannot be reached for the ten seconds of the retries.
        {2, "860000000000013", "FAIL, 连接数据库服务器失败!", db.Folder() + "/no-such-folder/IMEI.db", nullptr},
        // The row is found but its write is refused.
        {3, "860000000000013", "FAIL, 上传数据库记录失败!", "",
         "create trigger refuse before update on IMEI_STD_4G begin select raise(abort, 'read only'); end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        VantrySettings settings = Settings();
        const std::string kept = settings.pinTestDatabase;
        if (!c.database.empty()) {
            settings.pinTestDatabase = c.database;
            SetSettings(settings);
        }
        if (c.trigger) {
            db.Exec(c.trigger);
        }
        notices.clear();
        std::string imei = c.imei;
        EXPECT_EQ(VANTRY_UPDATE_PIN_TEST(c.selector, imei.data(), 1), 0);
        EXPECT_EQ(notices, std::vector<std::string>{c.notice});
        EXPECT_FALSE(slot->db.HasConnection());
        if (c.trigger) {
            db.Exec("drop trigger refuse");
        }
        settings.pinTestDatabase = kept;
        SetSettings(settings);
    }
    EXPECT_EQ(db.Value("select Reserved_8 from IMEI_STD_4G"), "");
    EXPECT_TRUE(Reported().empty());
}

// A selector whose server is not configured is refused before any connection is tried.
TEST_F(PinTestTest, ServerThatIsNotConfiguredIsRefused)
{
    VantrySettings settings = Settings();
    settings.pinTestServers[2].clear();
    SetSettings(settings);
    const std::string serverBefore = slot->strServer;
    char imei[] = "860000000000013";
    EXPECT_EQ(VANTRY_UPDATE_PIN_TEST(3, imei, 1), 0);
    EXPECT_EQ(notices,
              std::vector<std::string>{"FAIL, No PIN-test server is configured: [PinTest] Server3 of vantry.ini is empty!"});
    EXPECT_EQ(slot->strServer, serverBefore);
    EXPECT_FALSE(slot->db.HasConnection());
    EXPECT_EQ(db.Value("select Reserved_8 from IMEI_STD_4G"), "");
}

}  // namespace
}  // namespace vantry
