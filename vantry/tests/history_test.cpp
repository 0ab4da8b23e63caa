// The history entry, the TH_1/TH_2 rollover and the failure streak, then the two uploads on a SQLite data source.
#include <gtest/gtest.h>

#include "vantry/record_ops.h"
#include "vantry/tests/slot_fixture.h"
#include "vantry/tests/test_db.h"
#include "vantry/vantry.h"

namespace vantry {
namespace {

using Texts = std::vector<std::string>;

// Record() serves the tests that call Load_Sql_Str_HISTORY_STD directly on a record in memory. The
// upload tests go through the exports instead and read the table back with db.Value.
class HistoryTest : public testing::SlotTest {
protected:
    // The values sit at fixed indexes: 0 is the IMEI that the error message quotes, 2 the failure
    // streak, 3 and 4 the two entry texts. A change of the HISTORY_STD column order has to be
    // followed here.
    SqlRecordSet Record(const std::string& failRec, const std::string& th1 = "", const std::string& th2 = "")
    {
        SqlRecordSet rec;
        CSqlAdoDb::FillColumns_HISTORY_STD(rec);
        rec.Item[0].strValue = "860000000000021";
        rec.Item[2].strValue = failRec;
        rec.Item[3].strValue = th1;
        rec.Item[4].strValue = th2;
        return rec;
    }
};

TEST_F(HistoryTest, FailureStreak)
{
    // The streak text is "station,count". A fail at the same station adds one ("S,2" becomes
    // "S,3"), a fail at another station starts over ("S,3" and then T gives "T,1"), and a pass
    // empties the text.
    struct Case {
        const char* before;
        bool pass;
        const char* station;
        const char* after;
    } cases[] = {
        {"", false, "S", "S,1"},
        {"", true, "S", ""},
        {"S,2", false, "S", "S,3"},
        {"S,3", false, "T", "T,1"},
        {"T,1", true, "T", ""},
        {"S,x", false, "S", "S,1"},  // a count that is not a number counts as 0
        {",,", false, "S", "S,1"},   // only commas: no parts
        // The station is put in as the caller gives it, commas and all, or empty.
        {"", false, "Kestrow,V3", "Kestrow,V3,1"},
        {"", false, "", ",1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.pass ? " PASS " : " FAIL ") + c.station);
        SqlRecordSet rec = Record(c.before);
        EXPECT_TRUE(Load_Sql_Str_HISTORY_STD(*slot, rec, c.pass, c.station, "R", "T", "N1", "N2"));
        EXPECT_EQ(rec.Item[2].strValue, c.after);
    }
    EXPECT_TRUE(Reported().empty());
}

// A value of one part or more than two fails, a pass as well: the streaks that such station texts leave
// behind included.
TEST_F(HistoryTest, UnreadableStreakFailsWithItsMessage)
{
    // Empty parts do not count, so ",1" has one part and is refused like "S", while "Kestrow,V3,1"
    // has three. Both are results of a first fail in FailureStreak, so for such a station it is
    // the second call that fails.
    const struct {
        const char* value;
        bool pass;
        const char* station;
    } cases[] = {{"S,2,x", false, "S"},
                 {"S", false, "S"},
                 {"S,x,y", true, "S"},
                 {"Kestrow,V3,1", false, "Kestrow,V3"},
                 {"Kestrow,V3,4", true, "Kestrow,V3"},
                 {",1", false, ""},
                 {",1", false, "S"}};
    for (const auto& c : cases) {
        const char* value = c.value;
        SCOPED_TRACE(value);
        // The list is compared whole below, so the message of the case before must not still be in
        // it.
        Reported().clear();
        SqlRecordSet rec = Record(value);
        EXPECT_FALSE(Load_Sql_Str_HISTORY_STD(*slot, rec, c.pass, c.station, "R", "T", "N1", "N2"));
        EXPECT_EQ(rec.Item[2].strValue, value);
        std::string expected =
            std::string("ERROR, Load_Sql_Str_HISTORY_STD, 860000000000021的fail记录(") + value + ")异常!";
        EXPECT_EQ(slot->strMessage, expected);
        EXPECT_EQ(Reported(), Texts{expected});
    }
}

TEST_F(HistoryTest, EntriesFillTh1UpToSevenThousandCharactersThenTh2)
{
    // The entry is 73 characters long, so TH_1 grows from 6999 to 7072. The length before the
    // append decides the column, and the entry is not split between the two.
    const std::string entry = "[Kestrow_V3.70,PASS,Download FW Success,2017-03-09  09:29:15,PC01,MO0001]";
    SqlRecordSet rec = Record("", std::string(6999, 'x'));
    ASSERT_TRUE(Load_Sql_Str_HISTORY_STD(*slot, rec, true, "Kestrow_V3.70", "Download FW Success",
                                         "2017-03-09  09:29:15", "PC01", "MO0001"));
    EXPECT_EQ(rec.Item[3].strValue, std::string(6999, 'x') + entry);
    EXPECT_EQ(rec.Item[4].strValue, "");
    // TH_1 is past the limit now, so this entry goes to TH_2 alone.
    ASSERT_TRUE(Load_Sql_Str_HISTORY_STD(*slot, rec, false, "S", "Download FW Fail", "T", "PC01", "MO0001"));
    EXPECT_EQ(rec.Item[4].strValue, "[S,FAIL,Download FW Fail,T,PC01,MO0001]");

    // The limit counts characters, not bytes.
    std::string chinese;
    // Each of these characters takes three bytes in UTF-8: 6999 characters, but 20997 bytes. A
    // limit counted in bytes would send the entry to TH_2.
    for (int i = 0; i < 6999; ++i) {
        chinese += "中";
    }
    rec = Record("", chinese);
    ASSERT_TRUE(Load_Sql_Str_HISTORY_STD(*slot, rec, true, "S", "R", "T", "N1", "N2"));
    EXPECT_EQ(rec.Item[4].strValue, "");
}

TEST_F(HistoryTest, UploadNeedsAnExistingRow)
{
    EXPECT_FALSE(VANTRY_UPLOAD_HISTORY_STD_CONN(1, 2, L"860000000000021", true, L"S", L"R", L"PC01", L"MO0001"));
    EXPECT_EQ(Reported(), Texts{"ERROR, UPLOAD_SQL_HISTORY_STD, 访问HISTORY_STD找860000000000021, 无历史数据!"});
    // Unlike the update, the upload does not create the row it misses.
    EXPECT_EQ(db.Value("select count(*) from HISTORY_STD"), "0");
}

TEST_F(HistoryTest, UpdateCreatesTheRowAndUploadAppendsToIt)
{
    ASSERT_TRUE(VANTRY_UPDATE_HISTORY_STD_CONN(1, 2, L"860000000000021", L"SN21", false, L"Kestrow_V3.70",
                                               L"Download FW Fail", L"PC01", L"MO0001"));
    // In SQL a NULL operand makes the whole || result NULL, so this match also shows that TH_2 and
    // Reserved_20 hold empty texts and not NULL.
    EXPECT_EQ(db.Value("select SN || '|' || FAIL_REC || '|' || TH_2 || '|' || Reserved_20 from HISTORY_STD"),
              "SN21|Kestrow_V3.70,1||");
    std::string th1 = db.Value("select TH_1 from HISTORY_STD").value_or("");
    // The time in the middle of the entry differs from run to run, so only the text before it and
    // the 13 characters at the end are compared.
    EXPECT_EQ(th1.rfind("[Kestrow_V3.70,FAIL,Download FW Fail,", 0), 0u) << th1;
    EXPECT_EQ(th1.substr(th1.size() - 13), ",PC01,MO0001]");

    // Neither call below is given a value for this column. It must come through both writes
    // unchanged.
    db.Exec("update HISTORY_STD set Reserved_3 = 'kept'");
    ASSERT_TRUE(VANTRY_UPLOAD_HISTORY_STD_CONN(1, 2, L"860000000000021", true, L"Kestrow_V3.70",
                                               L"Download FW Success", L"PC01", L"MO0001"));
    // The pass before emptied the streak, so this fail gives "T,1". The row exists already and
    // keeps SN21; the serial number passed here is not taken over.
    ASSERT_TRUE(VANTRY_UPDATE_HISTORY_STD_CONN(1, 2, L"860000000000021", L"OTHER-SN", false, L"T", L"R", L"", L""));
    EXPECT_EQ(db.Value("select SN || '|' || FAIL_REC || '|' || Reserved_3 from HISTORY_STD"), "SN21|T,1|kept");
    th1 = db.Value("select TH_1 from HISTORY_STD").value_or("");
    // Entries follow each other without a separator, so "][" marks the point where the second was
    // appended to the first.
    EXPECT_NE(th1.find("][Kestrow_V3.70,PASS,Download FW Success,"), std::string::npos) << th1;
    EXPECT_EQ(db.Value("select count(*) from HISTORY_STD"), "1");
}

TEST_F(HistoryTest, RowWithAnUnreadableStreakIsNotWritten)
{
    db.Exec("insert into HISTORY_STD (IMEI, SN, FAIL_REC, TH_1) values ('860000000000021', 'SN', 'S,2,x', '[old]')");
    EXPECT_FALSE(VANTRY_UPLOAD_HISTORY_STD_CONN(1, 2, L"860000000000021", false, L"S", L"R", L"", L""));
    const std::string message = "ERROR, Load_Sql_Str_HISTORY_STD, 860000000000021的fail记录(S,2,x)异常!";
    // The same message is reported twice for one failed upload. The extra parentheses keep the
    // macro from taking the comma inside the braces as the end of its argument.
    EXPECT_EQ(Reported(), (Texts{message, message}));
    EXPECT_EQ(db.Value("select TH_1 || FAIL_REC from HISTORY_STD"), "[old]S,2,x");
}

// A database that cannot be searched or that refuses the write: each upload fails with its messages, whole, and
// the row stays as it was.
TEST_F(HistoryTest, FailedSearchOrWriteIsReportedWhole)
{
    const std::string imei = "860000000000021";
    const std::string missing =
        "FAIL, Find_Recordset_Unique_Item_Data, 访问表HISTORY_STD搜索数据失败, ERROR, Open_Recordset_Unique_Item_Data, "
        "select * from \"HISTORY_STD\" where \"IMEI\" = ?发生异常, 错误:SQLSTATE HY000, native 1, 信息:[SQLite]no such "
        "table: HISTORY_STD (1)!";
    // The abort makes SQLite undo the statement that fired the trigger. The search before it still
    // works, so these cases reach the write and fail only there.
    const std::string refuse = " on HISTORY_STD begin select raise(abort, 'read only'); end";
    const struct {
        const char* name;
        Texts setUp;  // statements run on the database first
        bool update;  // VANTRY_UPDATE_HISTORY_STD_CONN, else VANTRY_UPLOAD_HISTORY_STD_CONN
        Texts reported;
        // A failed search reports two texts and leaves this one empty; a refused write reports one
        // text and leaves the same text here.
        std::string message;  // the slot's message text after it
    } cases[] = {
        {"upload, table missing", {"drop table HISTORY_STD"}, false,
         {"ERROR, UPLOAD_SQL_HISTORY_STD, 访问HISTORY_STD找" + imei + ", 失败!", missing}, ""},
        {"update, table missing", {"drop table HISTORY_STD"}, true,
         {"ERROR, UPDATE_SQL_HISTORY_STD, 访问HISTORY_STD找" + imei + ", 失败!", missing}, ""},
        {"upload, write refused",
         {"insert into HISTORY_STD (IMEI, SN, FAIL_REC, TH_1) values ('860000000000021', 'SN', '', '[old]')",
          "create trigger refuse before update" + refuse},
         false, {"ERROR, UPLOAD_SQL_HISTORY_STD, 访问HISTORY_STD表编辑" + imei + "数据失败!"},
         "ERROR, UPLOAD_SQL_HISTORY_STD, 访问HISTORY_STD表编辑" + imei + "数据失败!"},
        {"update of a new row, write refused", {"create trigger refuse before insert" + refuse}, true,
         {"ERROR, UPDATE_SQL_HISTORY_STD, 访问HISTORY_STD表编辑" + imei + "数据失败!"},
         "ERROR, UPDATE_SQL_HISTORY_STD, 访问HISTORY_STD表编辑" + imei + "数据失败!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case drops a table or adds a trigger, so it gets a database of its own and the slot
        // is pointed at it.
        testing::TestDatabase fresh;
        slot->strDatabase = fresh.Path();
        for (const std::string& statement : c.setUp) {
            fresh.Exec(statement);
        }
        // Only the missing-table cases expect two texts, so one text means that HISTORY_STD exists
        // and can be queried. A new case has to keep to this or bring its own flag.
        const bool table = c.reported.size() == 1;
        // With no row max() is NULL and coalesce turns it into "", giving "0|"; the row with one
        // old entry gives "1|[old]". A row added or an entry appended changes the text.
        const std::string row = "select count(*) || '|' || coalesce(max(TH_1), '') from HISTORY_STD";
        const std::optional<std::string> before = table ? fresh.Value(row) : std::nullopt;
        Reported().clear();
        slot->strMessage.clear();
        const bool done =
            c.update ? VANTRY_UPDATE_HISTORY_STD_CONN(1, 2, L"860000000000021", L"SN", false, L"S", L"R", L"", L"")
                     : VANTRY_UPLOAD_HISTORY_STD_CONN(1, 2, L"860000000000021", false, L"S", L"R", L"", L"");
        EXPECT_FALSE(done);
        EXPECT_EQ(Reported(), c.reported);
        EXPECT_EQ(slot->strMessage, c.message);
        if (table) {
            EXPECT_EQ(fresh.Value(row), before) << "the row is as it was";
        }
    }
}

TEST_F(HistoryTest, NullColumnsOfAnotherToolsRowDoNotBlockTheUpload)
{
    // Only the IMEI is given. The unset FAIL_REC has to count as an empty streak, so the fail
    // starts it at "S,1".
    db.Exec("insert into HISTORY_STD (IMEI) values ('860000000000021')");
    EXPECT_TRUE(VANTRY_UPLOAD_HISTORY_STD_CONN(1, 2, L"860000000000021", false, L"S", L"R", L"", L""));
    EXPECT_EQ(db.Value("select FAIL_REC from HISTORY_STD"), "S,1");
}

}  // namespace
}  // namespace vantry
