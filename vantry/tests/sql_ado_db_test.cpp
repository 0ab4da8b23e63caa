// The database wrapper against a real ODBC data source (SQLite through its ODBC driver).
#include <gtest/gtest.h>

#include <functional>

#include "vantry/dialect.h"
#include "vantry/settings.h"
#include "vantry/sql_ado_db.h"
#include "vantry/tests/test_db.h"

namespace vantry {
namespace {

using testing::SqliteSettings;
using testing::TestDatabase;

// Drives the wrapper through real reads, writes and failures, and checks both the result code and
// the text left in m_strLastError. Each test gets its own database, and SetUp stores the settings
// before it connects because Connect takes the driver from them. The tests prepare and inspect
// rows through the database object, so a write the wrapper only claims to have made would be
// noticed. The exact texts are part of what is tested: composite calls put their own message in
// front of the one from the step that failed.
class SqlAdoDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSettings(SqliteSettings());
        ASSERT_TRUE(ado.Connect("localhost", db.Path(), "", "")) << ado.m_strLastError;
    }

    // Gives a record with the column names filled in. The tests address its items by position and
    // rely on IMEI being item 0 and SN item 1.
    SqlRecordSet ImeiRecord()
    {
        SqlRecordSet rec;
        CSqlAdoDb::FillColumns_IMEI_STD(rec);
        return rec;
    }

    // Declared before the wrapper, so it is destroyed after it and the database outlasts the
    // connection.
    TestDatabase db;
    CSqlAdoDb ado;
};

TEST_F(SqlAdoDbTest, KeyValueTravelsAsParameterAndSelectsExactlyItsRow)
{
    // Values that would change the statement if they were spliced into it.
    const std::vector<std::string> keys = {"86'0001", "x' or '1'='1", "1; drop table MO_STD; --", "中文工单"};
    for (const auto& key : keys) {
        db.Exec("insert into IMEI_STD_4G (IMEI, SN) values (?, ?)", {key, "SN-" + key});
    }
    // A row that belongs to none of the keys, as something a condition that is too wide would also
    // match.
    db.Exec("insert into IMEI_STD_4G (IMEI, SN) values ('other', 'SN-other')");
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        SqlRecordSet rec = ImeiRecord();
        EXPECT_EQ(ado.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", key, rec), CSqlAdoDb::kFound);
        // Being found is not enough: spliced into the text, x' or '1'='1 would give a condition
        // that is true for every row, and the SN shows whether the right one was read.
        EXPECT_EQ(rec.Item[1].strValue, "SN-" + key);
    }
    SqlRecordSet rec = ImeiRecord();
    // No row has this key, so anything but kNotFound would mean that its quotes had become part of
    // the condition.
    EXPECT_EQ(ado.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "x' or 'a'='a", rec), CSqlAdoDb::kNotFound);
    // The count can be read only while the table still exists, so this also shows that the "drop
    // table" key ran nothing.
    EXPECT_EQ(db.Value("select count(*) from MO_STD"), "0");
}

// A table name cannot travel as a parameter, so quoting has to hold it together. The names try
// both closing characters, the bracket and the double quote; SQLite statements here use the double
// quote.
TEST_F(SqlAdoDbTest, TableNamesFromDataStayOneIdentifier)
{
    // Product suffixes with hyphens or a closing bracket name one table and can add nothing to the statement.
    for (const std::string table :
         {"IMEI_STD_4G-LTE", "IMEI_STD_a]b", "IMEI_STD_x]; drop table Sentry; --", "IMEI_STD_y\"; drop table Sentry; --"}) {
        SCOPED_TRACE(table);
        std::vector<std::string> columns(ImeiStdColumns().begin(), ImeiStdColumns().end());
        db.CreateTable(table, columns);
        SqlRecordSet rec = ImeiRecord();
        rec.Item[0].strValue = "860000000000001";
        rec.Item[1].strValue = "SN1";
        EXPECT_TRUE(ado.Update_Recordset_Unique_Item_Data(table, "IMEI", "860000000000001", rec)) << ado.m_strLastError;
        // A second record, so that the SN compared below can only have come from the table.
        SqlRecordSet read = ImeiRecord();
        EXPECT_EQ(ado.Find_Recordset_Unique_Item_Data(table, "IMEI", "860000000000001", read), CSqlAdoDb::kFound);
        EXPECT_EQ(read.Item[1].strValue, "SN1");
    }
    EXPECT_EQ(db.Value("select count(*) from Sentry"), "1");
}

// NULL is no text: a row holding it is not read (an empty text in its place would be written back as '' by the
// next update), and the caller learns which column stopped the read.
TEST_F(SqlAdoDbTest, ANullColumnCannotBeRead)
{
    std::vector<std::string> columns;
    for (const auto& name : ImeiStdColumns())
        columns.emplace_back(name);
    db.CreateTable("IMEI_STD_OLD", columns, true);
    db.Exec("insert into IMEI_STD_OLD (IMEI, SN, MO) values ('860000000000002', NULL, 'MO1')");
    SqlRecordSet rec = ImeiRecord();
    // A marker that shows whether the failed read touched the item; it must still be there
    // afterwards.
    rec.Item[1].strValue = "stale";
    EXPECT_EQ(ado.Find_Recordset_Unique_Item_Data("IMEI_STD_OLD", "IMEI", "860000000000002", rec),
              CSqlAdoDb::kProviderError);
    EXPECT_EQ(ado.m_strLastError,
              "FAIL, Find_Recordset_Unique_Item_Data, 搜索到表IMEI_STD_OLD中目标数据860000000000002, 但读完整数据失败, "
              "ERROR, Recordset_Read_Item_Data发生异常, 错误:NULL value, 信息:column SN of table IMEI_STD_OLD holds "
              "NULL, which cannot be read as text!");
    EXPECT_EQ(rec.Item[1].strValue, "stale");
    // The row keeps its NULL, so the failed read has written nothing back.
    EXPECT_EQ(db.Value("select count(*) from IMEI_STD_OLD where SN is null"), "1");
}

TEST_F(SqlAdoDbTest, ItemWithoutNameStopsTheWriteBeforeAnythingIsCommitted)
{
    db.Exec("insert into IMEI_STD_4G (IMEI, SN, MO) values ('860000000000003', 'SN', 'MO')");
    SqlRecordSet rec;
    rec.nCount = 3;
    rec.Item[0] = {"IMEI", "860000000000003"};
    // The unnamed item stands between two good ones, so the check on MO below would show a write
    // that had been carried out in part. The "1" in the message is this item's index.
    rec.Item[1] = {"", "x"};
    rec.Item[2] = {"MO", "changed"};
    EXPECT_FALSE(ado.Edit_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000003", rec));
    EXPECT_NE(ado.m_strLastError.find("FAIL, Recordset_Write_Item_Data, SQL 1 Item does not have name!"),
              std::string::npos)
        << ado.m_strLastError;
    EXPECT_EQ(db.Value("select MO from IMEI_STD_4G"), "MO");
}

// A new record has nCount 0. The key is still looked up, so the row counts as found, and an edit
// with nothing to write succeeds.
TEST_F(SqlAdoDbTest, RecordWithoutItemsReadsAndWritesNothing)
{
    db.Exec("insert into IMEI_STD_4G (IMEI, SN) values ('860000000000004', 'SN')");
    SqlRecordSet rec;
    EXPECT_EQ(ado.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000004", rec), CSqlAdoDb::kFound);
    EXPECT_TRUE(ado.Edit_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000004", rec));
    EXPECT_EQ(db.Value("select SN from IMEI_STD_4G"), "SN");
}

TEST_F(SqlAdoDbTest, UpdateOverwritesAnExistingRowAndAddsAMissingOne)
{
    SqlRecordSet rec = ImeiRecord();
    rec.Item[0].strValue = "860000000000005";
    rec.Item[1].strValue = "SN-A";
    ASSERT_TRUE(ado.Update_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000005", rec));
    // The same call with the same key now meets the row it added itself, so it has to change that
    // row and not add a second one.
    rec.Item[1].strValue = "SN-B";
    ASSERT_TRUE(ado.Update_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000005", rec));
    EXPECT_EQ(db.Value("select count(*) from IMEI_STD_4G"), "1");
    EXPECT_EQ(db.Value("select SN from IMEI_STD_4G"), "SN-B");

    // Edit, unlike Update, adds nothing when the key is missing. The key argument selects the row:
    // the record still carries the number ending in 5, while the message names the one ending in
    // 6.
    EXPECT_FALSE(ado.Edit_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000006", rec));
    EXPECT_EQ(ado.m_strLastError, "FAIL, Edit_Recordset_Unique_Item_Data, 没有搜索到表IMEI_STD_4G中目标数据(860000000000006)");
}

// A key is expected to name one row. With two matches the write reports the count and must leave
// both as they were, which the last query checks.
TEST_F(SqlAdoDbTest, DuplicateKeysAreRefusedInsteadOfChangingSeveralRows)
{
    db.Exec("insert into IMEI_STD_4G (IMEI, SN) values ('dup', 'one')");
    db.Exec("insert into IMEI_STD_4G (IMEI, SN) values ('dup', 'two')");
    SqlRecordSet rec = ImeiRecord();
    rec.Item[0].strValue = "dup";
    rec.Item[1].strValue = "three";
    EXPECT_FALSE(ado.Edit_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "dup", rec));
    EXPECT_EQ(ado.m_strLastError,
              "FAIL, Edit_Recordset_Unique_Item_Data, 搜索到表IMEI_STD_4G中目标数据dup, 但编辑数据失败; ERROR, "
              "Recordset_Write_Item_Data, 发生异常, 错误:row count, 信息:the key dup names 2 rows; none was changed!");
    EXPECT_EQ(db.Value("select count(*) from IMEI_STD_4G where SN = 'three'"), "0");
}

TEST_F(SqlAdoDbTest, FirstRowWriteFailsWhenTheRowChangedSinceItWasRead)
{
    // The steps are called one by one here, open, move, write, close, to make room for a change
    // from another connection between the read and the write.
    ASSERT_TRUE(ado.OpenTable("Sentry"));
    ASSERT_EQ(ado.Recordset_Move_To(), CSqlAdoDb::kOk);
    db.Exec("update Sentry set OP_Enable = 'NO', OP_User = 'LINE3'");
    SqlRecordSet rec;
    CSqlAdoDb::FillColumns_Sentry(rec);
    rec.Item[0].strValue = "YES";
    // The write must notice that the row is no longer the one it read; otherwise the entry of
    // LINE3 could be overwritten.
    EXPECT_EQ(ado.Recordset_Write_Item_Data(rec), CSqlAdoDb::kProviderError);
    ado.CloseRecordset();
    EXPECT_EQ(db.Value("select OP_User from Sentry"), "LINE3");
}

TEST_F(SqlAdoDbTest, EmptyTableHasNoFirstRow)
{
    db.Exec("delete from Sentry");
    SqlRecordSet rec;
    CSqlAdoDb::FillColumns_Sentry(rec);
    EXPECT_FALSE(ado.Read_First_Recordset("Sentry", rec));
    EXPECT_EQ(ado.m_strLastError, "FAIL, Error:5, Recordset_Move_First, Current adoBOF Error!");
    // A call that opens the table itself must also close it when it fails, or the next selection
    // on this wrapper would be refused.
    EXPECT_FALSE(ado.IsRecordsetOpen());
}

TEST_F(SqlAdoDbTest, SecondSelectionWhileOneIsOpenIsRefusedAndClosesIt)
{
    ASSERT_TRUE(ado.OpenTable("Sentry"));
    // The wrapper holds one selection at a time. This refusal comes back as kNoName although no
    // name is missing, so the text has to be read to tell the cases apart.
    EXPECT_EQ(ado.Open_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "1"), CSqlAdoDb::kNoName);
    EXPECT_EQ(ado.m_strLastError, "ERROR, Open_Recordset_Unique_Item_Data, m_pRecordset已被打开, 终止操作!");
    // The refused call closed the open selection, so the same call now runs and merely finds no
    // such key.
    EXPECT_EQ(ado.Open_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "1"), CSqlAdoDb::kNotFound);
}

TEST_F(SqlAdoDbTest, ServerTimeComesInTheTwoSpaceForm)
{
    std::string text;
    // The expected length is 10 characters for the date, 2 spaces and 8 for the time.
    ASSERT_EQ(ado.Get_Sql_Server_Time(text), CSqlAdoDb::kOk) << ado.m_strLastError;
    ASSERT_EQ(text.size(), 20u) << text;
    EXPECT_EQ(text.substr(10, 2), "  ");
}

TEST_F(SqlAdoDbTest, UnknownColumnIsAProviderError)
{
    db.Exec("insert into IMEI_STD_4G (IMEI) values ('860000000000007')");
    SqlRecordSet rec = ImeiRecord();
    // The row is selected with all its columns, so the search itself succeeds and the wrong name
    // is noticed only when the item is read.
    rec.Item[3].strName = "No_Such_Column";
    EXPECT_EQ(ado.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000007", rec),
              CSqlAdoDb::kProviderError);
    // rfind with position 0 tests for a prefix; what follows is the provider's own wording and is
    // left open.
    EXPECT_EQ(ado.m_strLastError.rfind("FAIL, Find_Recordset_Unique_Item_Data, 搜索到表IMEI_STD_4G中目标数据860000000000007, "
                                       "但读完整数据失败, ERROR, Recordset_Read_Item_Data发生异常",
                                       0),
              0u)
        << ado.m_strLastError;
}

// Each way an operation fails, with the whole text it leaves for its caller. The provider's part is what the
// SQLite driver says.
TEST_F(SqlAdoDbTest, FailuresLeaveTheirWholeText)
{
    using Op = std::function<int(CSqlAdoDb&, TestDatabase&)>;
    // raise(abort) makes SQLite refuse the update as a constraint failure, native code 19, while
    // the row can still be found and read.
    static constexpr const char* kRefuseImeiUpdate =
        "create trigger refuse before update on IMEI_STD_4G begin select raise(abort, 'read only'); end";
    // Builds a record with the given names and the value "v" in each item, counting up from the
    // nCount of 0 that a new record has. An empty name gives an unnamed item.
    const auto record = [](std::initializer_list<const char*> names) {
        SqlRecordSet rec;
        for (const char* name : names) {
            rec.Item[rec.nCount++] = {name, "v"};
        }
        return rec;
    };
    const struct Case {
        const char* name;
        // Gets the wrapper and the database behind it, prepares the failure and returns the code
        // of the call under test.
        Op op;
        int code;  // bools as 1 and 0
        std::string text;
    } cases[] = {
        {"missing table",
         [&](CSqlAdoDb& a, TestDatabase&) {
             SqlRecordSet rec = record({"OP_Enable"});
             return int(a.Read_First_Recordset("No_Such_Table", rec));
         },
         0, "FAIL, 打开表No_Such_Table发生异常, 错误:SQLSTATE HY000, native 1, 信息:[SQLite]no such table: No_Such_Table (1)!"},
        {"NOT NULL column left out of an added row",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             // SN is not null and has no default, so a record that names only IMEI cannot be added
             // as a row.
             d.Exec("create table IMEI_STD_NN (IMEI nvarchar(255) not null, SN nvarchar(255) not null)");
             SqlRecordSet rec = record({"IMEI"});
             return int(a.Update_Recordset_Unique_Item_Data("IMEI_STD_NN", "IMEI", "860000000000011", rec));
         },
         0,
         "FAIL, Update_Recordset_Unique_Item_Data, 表IMEI_STD_NN中添加860000000000011数据失败; ERROR, "
         "Recordset_Add_New_Item_Data发生异常, 错误:SQLSTATE HY000, native 19, 信息:[SQLite]NOT NULL constraint failed: "
         "IMEI_STD_NN.SN (19)!"},
        {"missing table, keyed edit",
         [&](CSqlAdoDb& a, TestDatabase&) {
             // The message shows the statement with its "?", which means that the key is not part
             // of the statement's text.
             return int(a.Edit_Recordset_Unique_Item_Data("IMEI_STD_None", "IMEI", "860000000000014", record({"IMEI"})));
         },
         0,
         "FAIL, Edit_Recordset_Unique_Item_Data, 访问表IMEI_STD_None编辑数据失败, ERROR, Open_Recordset_Unique_Item_Data, "
         "select * from \"IMEI_STD_None\" where \"IMEI\" = ?发生异常, 错误:SQLSTATE HY000, native 1, 信息:[SQLite]no such "
         "table: IMEI_STD_None (1)!"},
        {"missing table, keyed update",
         [&](CSqlAdoDb& a, TestDatabase&) {
             return int(a.Update_Recordset_Unique_Item_Data("IMEI_STD_None", "IMEI", "860000000000014", record({"IMEI"})));
         },
         0,
         "FAIL, Update_Recordset_Unique_Item_Data, 访问表IMEI_STD_None搜索860000000000014数据失败; ERROR, "
         "Open_Recordset_Unique_Item_Data, select * from \"IMEI_STD_None\" where \"IMEI\" = ?发生异常, 错误:SQLSTATE HY000, "
         "native 1, 信息:[SQLite]no such table: IMEI_STD_None (1)!"},
        {"found row refused, keyed edit",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             // The row must exist before the edit, so that the search succeeds and the failure
             // comes from the write. The next case does the same through Update and differs only
             // in the name at the front.
             d.Exec("insert into IMEI_STD_4G (IMEI) values ('860000000000015')");
             d.Exec(kRefuseImeiUpdate);
             return int(a.Edit_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000015", record({"SN"})));
         },
         0,
         "FAIL, Edit_Recordset_Unique_Item_Data, 搜索到表IMEI_STD_4G中目标数据860000000000015, 但编辑数据失败; ERROR, "
         "Recordset_Write_Item_Data, 发生异常, 错误:SQLSTATE HY000, native 19, 信息:[SQLite]read only (19)!"},
        {"found row refused, keyed update",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             d.Exec("insert into IMEI_STD_4G (IMEI) values ('860000000000015')");
             d.Exec(kRefuseImeiUpdate);
             return int(a.Update_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000015", record({"SN"})));
         },
         0,
         "FAIL, Update_Recordset_Unique_Item_Data, 搜索到表IMEI_STD_4G中目标数据860000000000015, 但编辑数据失败; ERROR, "
         "Recordset_Write_Item_Data, 发生异常, 错误:SQLSTATE HY000, native 19, 信息:[SQLite]read only (19)!"},
        {"first row refused",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             d.Exec("create trigger refuse before update on Sentry begin select raise(abort, 'read only'); end");
             // The first-row edit passes on the message of the failed step as it is, without a
             // text of its own in front.
             return int(a.Edit_First_Recordset("Sentry", record({"OP_Enable"})));
         },
         0,
         "ERROR, Recordset_Write_Item_Data, 发生异常, 错误:SQLSTATE HY000, native 19, 信息:[SQLite]read only (19)!"},
        {"unnamed item, read",
         [&](CSqlAdoDb& a, TestDatabase&) {
             SqlRecordSet rec = record({"OP_Enable", ""});
             // A read needs a current row, hence the move. Returning 100 reports that a step
             // before the one under test went wrong.
             if (!a.OpenTable("Sentry") || a.Recordset_Move_To() != CSqlAdoDb::kOk)
                 return 100;
             const int code = a.Recordset_Read_Item_Data(rec);
             // Single steps leave the selection open, so the case closes it itself; the loop below
             // checks that none remains.
             a.CloseRecordset();
             return code;
         },
         CSqlAdoDb::kNoName, "FAIL, Recordset_Read_Item_Data, SQL Item does not have name!"},
        {"read with no current row",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             d.Exec("delete from Sentry");
             SqlRecordSet rec = record({"OP_Enable"});
             if (!a.OpenTable("Sentry"))
                 return 100;
             // The move is left out on purpose: the table is empty and the read has to notice by
             // itself that there is no current row. The -1 in the message is how ADO writes true.
             const int code = a.Recordset_Read_Item_Data(rec);
             a.CloseRecordset();
             return code;
         },
         CSqlAdoDb::kBofEof, "FAIL, Error:7, Recordset_Read_Item_Data, BOF = -1, EOF = -1, BOF EOF Error!"},
        {"unnamed item, keyed read",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             d.Exec("insert into IMEI_STD_4G (IMEI) values ('860000000000012')");
             SqlRecordSet rec = record({"IMEI", "SN", ""});
             // Through the keyed search the unnamed item comes back as kProviderError, not as the
             // kNoName of the single step; only the inner text is the same.
             return a.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000012", rec);
         },
         CSqlAdoDb::kProviderError,
         "FAIL, Find_Recordset_Unique_Item_Data, 搜索到表IMEI_STD_4G中目标数据860000000000012, 但读完整数据失败, "
         "FAIL, Recordset_Read_Item_Data, SQL Item does not have name!"},
        {"unnamed item, first-row write",
         [&](CSqlAdoDb& a, TestDatabase&) { return int(a.Edit_First_Recordset("Sentry", record({"OP_Enable", ""}))); },
         0, "FAIL, Recordset_Write_Item_Data, SQL 1 Item does not have name!"},
        {"unnamed item, added row",
         [&](CSqlAdoDb& a, TestDatabase&) {
             SqlRecordSet rec = record({"IMEI", ""});
             return int(a.Update_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860000000000013", rec));
         },
         0,
         "FAIL, Update_Recordset_Unique_Item_Data, 表IMEI_STD_4G中添加860000000000013数据失败; "
         "FAIL, Recordset_Add_New_Item_Data, SQL 1 Item does not have name!"},
        {"empty table, first-row write",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             // Emptied before the open, so the move already fails with error 5. Compare the case
             // below that removes the row after the open and gets error 6.
             d.Exec("delete from Sentry");
             return int(a.Edit_First_Recordset("Sentry", record({"OP_Enable"})));
         },
         0, "FAIL, Error:5, Recordset_Move_First, Current adoBOF Error!"},
        {"row removed after the open",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             if (!a.OpenTable("Sentry"))
                 return 100;
             d.Exec("delete from Sentry");
             // The open still saw a row; the move asks the database again and finds it gone.
             const int code = a.Recordset_Move_To();
             a.CloseRecordset();
             return code;
         },
         CSqlAdoDb::kEofAfterFirst, "FAIL, Error:6, Recordset_Move_First, After adoEOF Error!"},
        {"table dropped after the open",
         [&](CSqlAdoDb& a, TestDatabase& d) {
             if (!a.OpenTable("Sentry"))
                 return 100;
             d.Exec("drop table Sentry");
             // The missing table is reported by the move, which shows that the move runs a query
             // of its own and does not use rows kept from the open.
             const int code = a.Recordset_Move_To();
             a.CloseRecordset();
             return code;
         },
         CSqlAdoDb::kProviderError,
         "ERROR, Recordset_Move_First发生异常, 错误:SQLSTATE HY000, native 1, 信息:[SQLite]no such table: Sentry (1)!"},
        {"server time without a row",
         [&](CSqlAdoDb& a, TestDatabase&) {
             Dialect dialect = DialectForDriver(testing::kSqliteDriver);
             // A statement that is valid but yields no row, so the failure is the missing value
             // and not an error from the driver. That is why the part after 信息 is empty.
             dialect.serverTimeSql = "select 1 where 0";
             a.SetDialect(dialect);
             std::string out;
             return a.Get_Sql_Server_Time(out);
         },
         CSqlAdoDb::kProviderError, "FAIL, Get_Sql_Server_Time发生异常(-1), 错误:no row, 信息:!"},
        {"closed connection, server time",
         [&](CSqlAdoDb& a, TestDatabase&) {
             a.Disable_ADO_Connect();
             std::string out;
             return a.Get_Sql_Server_Time(out);
         },
         CSqlAdoDb::kProviderError, "FAIL, Get_Sql_Server_Time发生异常(-1), 错误:SQLSTATE 08003, native 0, 信息:Connection not open!"},
        {"closed connection, table",
         [&](CSqlAdoDb& a, TestDatabase&) {
             a.Disable_ADO_Connect();
             return int(a.OpenTable("Sentry"));
         },
         0, "FAIL, 打开表Sentry发生异常, 错误:SQLSTATE 08003, native 0, 信息:Connection not open!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, because the cases drop tables, delete rows and create
        // triggers under the same name.
        TestDatabase fresh;
        CSqlAdoDb wrapper;
        ASSERT_TRUE(wrapper.Connect("localhost", fresh.Path(), "", "")) << wrapper.m_strLastError;
        EXPECT_EQ(c.op(wrapper, fresh), c.code);
        EXPECT_EQ(wrapper.m_strLastError, c.text);
        // Whatever went wrong, no selection may stay open, or the wrapper would refuse the next
        // one.
        EXPECT_FALSE(wrapper.IsRecordsetOpen());
    }
}

// A connection that cannot be closed says so in a box and in its text, and is let go all the same. Here the
// database refuses a commit (a deferred reference check fails only then), which leaves the transaction open.
TEST_F(SqlAdoDbTest, ACloseThatFailsShowsItsReasonAndLeavesItsText)
{
    std::vector<std::string> notices;
    SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    // Removes the handler even when an ASSERT leaves the test early. It is declared after notices
    // and so is destroyed first, which keeps the handler from outliving the vector it refers to.
    struct Restore {
        ~Restore() { SetNoticeHandler(nullptr); }
    } restore;
    db.Exec("create table Products (Name nvarchar(255) primary key)");
    db.Exec("create table IMEI_STD_REF (IMEI nvarchar(255), SN nvarchar(255) references Products(Name) deferrable "
            "initially deferred)");
    Dialect dialect = DialectForDriver(testing::kSqliteDriver);
    dialect.serverTimeSql = "pragma foreign_keys = on";  // the reference checks are per connection
    ado.SetDialect(dialect);
    std::string out;
    ado.Get_Sql_Server_Time(out);
    SqlRecordSet rec;
    rec.nCount = 2;
    rec.Item[0] = {"IMEI", "860000000000016"};
    rec.Item[1] = {"SN", "no such product"};
    // Products is empty, so the reference cannot hold. The insert itself passes, as the check is
    // deferred, and the commit is what fails.
    ASSERT_FALSE(ado.Update_Recordset_Unique_Item_Data("IMEI_STD_REF", "IMEI", "860000000000016", rec));
    // Emptied so that the text checked below can only come from the close.
    ado.m_strLastError.clear();

    ado.Disable_ADO_Connect();
    // The box and m_strLastError tell the same failure in different layouts, the box with line
    // breaks.
    EXPECT_EQ(notices, std::vector<std::string>{"FAIL, Disable_ADO_Connect发生异常!\r\n错误信息:SQLSTATE 25000, native -1\r\n"
                                                "[SQLite]incomplete transaction"});
    EXPECT_EQ(ado.m_strLastError,
              "FAIL, 关闭数据库Connect发生异常, 错误:SQLSTATE 25000, native -1, 信息:[SQLite]incomplete transaction!");
    EXPECT_FALSE(ado.HasConnection());
    EXPECT_FALSE(ado.m_bConnected);
    // Read over another connection: the row that was never committed has not reached the table.
    EXPECT_EQ(db.Value("select count(*) from IMEI_STD_REF"), "0");
}

// A wrapper that was never connected must fail with a text like any other error, and the caller
// gets the same code as for a failing statement.
TEST(SqlAdoDbConnect, NotConnectedWrapperFailsWithTheProviderText)
{
    CSqlAdoDb ado;
    SqlRecordSet rec;
    EXPECT_EQ(ado.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "1", rec), CSqlAdoDb::kProviderError);
    EXPECT_NE(ado.m_strLastError.find("Connection not open"), std::string::npos) << ado.m_strLastError;
}

TEST(SqlAdoDbConnect, UnknownDriverFailsWithTheDriverManagerText)
{
    VantrySettings settings = SqliteSettings();
    settings.odbcDriver = "NoSuchDriver";
    SetSettings(settings);
    CSqlAdoDb ado;
    EXPECT_FALSE(ado.Connect("localhost", "db", "sa", "secret-password"));
    // Only the beginning is compared, up to the SQLSTATE, as the rest is the driver manager's
    // wording.
    EXPECT_EQ(ado.m_strLastError.rfind("FAIL, 连接数据库发生异常, 错误:SQLSTATE 01000", 0), 0u) << ado.m_strLastError;
    // The text is meant to be shown to people, so the password given to Connect must not appear in
    // it.
    EXPECT_EQ(ado.m_strLastError.find("secret-password"), std::string::npos);
    EXPECT_FALSE(ado.HasConnection());
}

}  // namespace
}  // namespace vantry
