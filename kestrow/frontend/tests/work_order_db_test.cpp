// The work-order check of the ten-channel page against a real ODBC data source: a SQLite file reached
// through the SQLite ODBC driver and Vantry (libvantry.so), as the page reaches the factory's database. The
// table of orders covers the order rules (RUN status, rework, refused product types, the exempt model), the
// firmware the order expects (none named, or another), an order that is not there and an order name that tries to change the query.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kestrow/frontend/multi_page_logic.h"
#include "kestrow/frontend/tests/fake_engines.h"
#include "kestrow/frontend/tests/multi_page_setup.h"
#include "kestrow/frontend/tests/test_files.h"
#include "platform/profile.h"
#include "vantry/vantry.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using test_files::WriteFile;
using test_files::PlacePage;

// Set once in Environment::SetUp before the first test and read from then on: DirectStatement
// takes the database path from it, and each test makes its work folder under it.
fs::path g_dir;

// The work-order table as the factory keeps it.
const char* const kMoColumns[] = {
    "MO", "Status", "Model_Product", "Tool_Option", "PCB_Ver", "OC", "PN", "Produ_Type", "BOM", "SMT_Files",
    "SW", "Produ_Property", "Quan_Order", "Quan_Ship", "Quan_Scrap", "SN_HEAD", "IMEI_TAC", "IMEI_Start",
    "IMEI_End", "Factory", "Update_Date", "OP_User", "CF_User", "Remark", "Create_Date", "Reserved_1",
    "Reserved_2", "Reserved_3", "Reserved_4", "Reserved_5", "Reserved_6", "Reserved_7", "Reserved_8",
    "Reserved_9", "Reserved_10"};

// SetUp gives every one of these columns the default '', so an insert names just the columns a
// test cares about.
const char* const kHistoryColumns[] = {
    "IMEI", "SN", "FAIL_REC", "TH_1", "TH_2", "Reserved_1", "Reserved_2", "Reserved_3", "Reserved_4",
    "Reserved_5", "Reserved_6", "Reserved_7", "Reserved_8", "Reserved_9", "Reserved_10", "Reserved_11",
    "Reserved_12", "Reserved_13", "Reserved_14", "Reserved_15", "Reserved_16", "Reserved_17", "Reserved_18",
    "Reserved_19", "Reserved_20"};

// A statement on the factory database through plain driver-manager calls, so that the fixture does not go
// through the code under test: prepared, with its parameters bound, ready to run.
class DirectStatement {
public:
    // m_lengths is sized from the member m_values, not from params, which has been moved from by
    // then. This relies on m_values being declared before m_lengths.
    DirectStatement(const std::string& sql, std::vector<std::string> params)
        : m_sql(sql), m_values(std::move(params)), m_lengths(m_values.size())
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        // The ODBC version has to be set before a connection handle is allocated; the driver
        // manager refuses the allocation otherwise.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        // Kept in a named, writable string because SQLDriverConnect takes a non-const pointer. No
        // step makes factory.db beforehand: the first connection, from SetUp, brings it into
        // being.
        std::string connection = "Driver=SQLite3;Database=" + (g_dir / "factory.db").string() + ";";
        connected = SQL_SUCCEEDED(SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()),
                                                   SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(m_sql.data()), SQL_NTS);
        // Binding stores addresses, not values; the driver reads them at SQLExecute. The texts and
        // lengths are therefore members that stay unchanged once bound. ODBC numbers parameters
        // from 1, so m_values[0] becomes parameter 1.
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            // The length leaves out the closing NUL, while the column size passed below adds one:
            // "MO-RUN" gives length 6 and size 7, and an empty text gives 0 and 1, so the size is
            // never zero.
            m_lengths[i] = static_cast<SQLLEN>(m_values[i].size());
            SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                             m_values[i].size() + 1, 0, m_values[i].data(), static_cast<SQLLEN>(m_values[i].size()),
                             &m_lengths[i]);
        }
    }
    // Handles go in the reverse order of their making: the statement, then the connection, which
    // must be disconnected before it can be freed, then the environment that owns it.
    ~DirectStatement()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    // A copy would free the same handles a second time, and its statement would still be bound to
    // the buffers of the original.
    DirectStatement(const DirectStatement&) = delete;
    DirectStatement& operator=(const DirectStatement&) = delete;

    bool connected = false;
    // Callers execute and fetch on this handle themselves, but it stays owned here and must not be
    // freed or used after the object is gone.
    SQLHSTMT stmt = SQL_NULL_HSTMT;

private:
    std::string m_sql;
    std::vector<std::string> m_values;
    // Parallel to m_values, one length for each text; resizing either after the constructor would
    // leave the bound addresses dangling.
    std::vector<SQLLEN> m_lengths;
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
};

// Each call opens and closes its own connection. ODBC commits automatically by default, so what
// was written is there for the page's own connection afterwards.
void Exec(const std::string& sql, const std::vector<std::string>& params = {})
{
    DirectStatement statement(sql, params);
    ASSERT_TRUE(statement.connected);
    const SQLRETURN rc = SQLExecute(statement.stmt);
    // SQL_NO_DATA is not a failure: ODBC 3 returns it for an update or delete that touches no row.
    EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql;
}

// The first column of the first row, "" for none or NULL.
std::string Value(const std::string& sql, const std::string& param)
{
    DirectStatement statement(sql, {param});
    std::string out;
    // Each step runs only if the one before succeeded, so a statement that cannot run gives ""
    // just as an empty result does.
    if (SQL_SUCCEEDED(SQLExecute(statement.stmt)) && SQL_SUCCEEDED(SQLFetch(statement.stmt))) {
        char buffer[1024] = {};
        SQLLEN got = 0;
        // A longer text still counts as success and comes back cut to 1023 characters and the NUL.
        // For NULL the driver reports SQL_NULL_DATA in the length, which is why got is checked as
        // well.
        if (SQL_SUCCEEDED(SQLGetData(statement.stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &got)) &&
            got != SQL_NULL_DATA)
            out = buffer;
    }
    return out;
}

struct OrderCase {
    // Used as the test's name and as its work folder, so it must be unique and made of letters,
    // digits and underscores.
    const char* name;
    const char* moName;        // MO_Name of the settings
    // Null means that no order is inserted; oc, sw and property are then null too. With a status
    // they must all be set, since they are turned into strings.
    const char* status;
    const char* oc;
    const char* sw;
    const char* property;
    const char* exempt;        // [FAC] EXEMPT_MODEL
    // The folder that holds the scatter file, and so the version the page finds on disk to compare
    // with sw. R01A011 against an order for R01A01 is refused, so a shared beginning is not a
    // match.
    const char* firmwareFolder;
    bool loads;
    const char* logLine;       // a line the page's log must hold
    const char* fwLabel;       // shown with the automation log on, whatever the decision
    const char* message;       // the message label
    const char* channelStatus;  // every channel's status, when the row names one
};

// All cases share one database, and rows stay until the end, so each inserted order needs its own
// MO; MO-RUN and MO-run differ by letter case alone. The quoted name would make a condition true
// for every row if it were pasted into the query text, so its lookup must fail although other
// orders may exist.
const OrderCase kCases[] = {
    {"RunOrderLoads", "MO-RUN", "RUN", "EC20CE-OC", "R01A01;extra", "MP", "", "R01A01", true, "软件版本: R01A01;extra",
     "R01A01", "数据库连接成功", nullptr},
    {"LowerCaseRunLoads", "MO-run", "run", "EC20CE-OC", "R01A01", "MP", "", "R01A01", true, "工单号: MO-run", "R01A01",
     "数据库连接成功", nullptr},
    {"HoldOrderIsRefused", "MO-HOLD", "HOLD", "EC20CE-OC", "R01A01", "MP", "EG91", "R01A01", false,
     "当前工单不是RUN状态,请检查工单！", "R01A01", "数据库连接成功", nullptr},
    {"EmptyExemptCodeExemptsNothing", "MO-HOLD2", "HOLD", "EC20CE-OC", "R01A01", "MP", "", "R01A01", false,
     "当前工单不是RUN状态,请检查工单！", "R01A01", "数据库连接成功", nullptr},
    {"ExemptModelLoadsWhateverItsStatus", "MO-EXEMPT", "HOLD", "EG91-OC", "R01A01", "MP", "EG91", "R01A01", true,
     "人工操作", "R01A01", "数据库连接成功", nullptr},
    {"ReworkLoadsDespiteStatusAndType", "MO-REP", "CLOSED", "XYZ-MINIPCIE", "R01A01", "REP", "", "R01A01", true,
     "REP MO", "R01A01", "数据库连接成功", nullptr},
    {"MiniPcieIsRefused", "MO-PCIE", "RUN", "XYZ-MINIPCIE", "R01A01", "MP", "", "R01A01", false,
     "PRODU_TYPE: 2 Can't DownLoad!", "R01A01", "该产品类型不支持下载,请检查工单!", nullptr},
    {"TeaIsRefused", "MO-TEA", "RUN", "ab-tea-1", "R01A01", "MP", "", "R01A01", false, "PRODU_TYPE: 3 Can't DownLoad!",
     "R01A01", "该产品类型不支持下载,请检查工单!", nullptr},
    {"Tec1fIsRefused", "MO-TEC", "RUN", "X-TEC1F-9", "R01A01", "MP", "", "R01A01", false,
     "PRODU_TYPE: 4 Can't DownLoad!", "R01A01", "该产品类型不支持下载,请检查工单!", nullptr},
    {"AnotherFirmwareIsRefused", "MO-WRONGFW", "RUN", "EC20CE-OC", "R01A01", "MP", "", "R01A011", false,
     "工单号: MO-WRONGFW", "R01A01", "数据库连接成功", "Please check download firmware."},
    {"RunOrderWithoutFirmwareLoadsNothing", "MO-NOSW", "RUN", "EC20CE-OC", "", "MP", "", "R01A01", false, "软件版本: ",
     "", "数据库连接成功", "Can't find firmware in DB."},
    {"MissingOrderNamesTheOrderAsked", "MO-NONE", nullptr, nullptr, nullptr, nullptr, "", "R01A01", false,
     "FAIL, 读取工单 MO-NONE 失败!", "", "数据库连接失败", nullptr},
    {"AQuotedOrderNameFindsNothing", "x' or '1'='1", nullptr, nullptr, nullptr, nullptr, "", "R01A01", false,
     "FAIL, 读取工单 x' or '1'='1 失败!", "", "数据库连接失败", nullptr},
};

// googletest finds this through the namespace of OrderCase and prints the case's name in place of
// the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.name;
}

class WorkOrderDb : public ::testing::TestWithParam<OrderCase> {};

// Puts the order in the table and the settings on disk, takes the page through its start and the
// order check, then compares the decision with what the page shows. Only the engines are scripted;
// the query goes through the real library and driver.
TEST_P(WorkOrderDb, TheOrderDecidesWhetherTheFirmwareLoads)
{
    const OrderCase& c = GetParam();
    if (c.status)
        Exec("insert into MO_STD (MO, Status, Model_Product, OC, SW, Produ_Property, Factory) values (?, ?, ?, ?, ?, ?, ?)",
             {c.moName, c.status, "4G-LTE", c.oc, c.sw, c.property, "factory-1"});
    const fs::path work = g_dir / c.name;
    const fs::path scatter = work / "fw" / c.firmwareFolder / "MT6261_scatter.txt";
    WriteFile(scatter, "# scatter\n");
    WriteFile(work / "Multi_Config.ini", "[Multi]\nScat_Cfg_File_Path=" + scatter.string() +
                                             "\nCom_1_Idx=1\n[Main]\nConn_Sql_Server=1\nShow_Auto_Log=1\nMO_Name=" +
                                             c.moName + "\n[FAC]\nPDB_1=localhost\nPDB_2=" +
                                             (g_dir / "factory.db").string() + "\nPDB_3=sa\nEXEMPT_MODEL=" + c.exempt + "\n");
    WriteFile(work / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");

    testing::ScriptedFactory factory;
    CMultiPageLogic page(factory);
    PlacePage(page, work, {5});
    // Message box texts are dropped; the checks below go by the log and the labels.
    page.messageBox = [](const std::string&) {};
    page.database = MakeVantryDatabase();
    page.OnInitDialog();
    page.CheckWorkOrderAndLoadFw();

    EXPECT_EQ(page.m_bLoaded, c.loads);
    EXPECT_EQ(page.m_nChannelState[0].load(), c.loads ? CH_READY : CH_NO_FW);
    // The added newline pins the end of the line: "软件版本: " followed by a version would not match
    // the case that expects no version there.
    EXPECT_NE(page.display.log.find(std::string(c.logLine) + "\n"), std::string::npos) << page.display.log;
    EXPECT_EQ(page.display.Label(IDC_MULTI_LABEL_FW), c.fwLabel);
    EXPECT_EQ(page.display.Label(IDC_MULTI_LABEL_MESSAGE), c.message);
    EXPECT_EQ(page.display.IsEnabled(IDC_MULTI_BTN_START_ALL), c.loads);
    if (c.channelStatus) {
        for (const auto& channel : page.display.channels)
            EXPECT_EQ(channel.status, c.channelStatus);
    }
    if (c.loads) {
        // The order's text may hold more than the version: "R01A01;extra" has to come out as
        // "R01A01". Every case that loads expects this same version.
        EXPECT_EQ(page.orders.m_strExpectedFw, "R01A01");
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, WorkOrderDb, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// Ten channels of a robot line end at once and each uploads its module's history through the one library
// slot: every module gets exactly one entry.
TEST(HistoryUpload, TenChannelsUploadOneEntryEachThroughTheLibrary)
{
    const fs::path work = g_dir / "history";
    const fs::path scatter = work / "fw" / "R01A01" / "MT6261_scatter.txt";
    WriteFile(scatter, "# scatter\n");
    std::string multi = "[Multi]\nScat_Cfg_File_Path=" + scatter.string() + "\n";
    for (int n = 1; n <= 10; ++n)
        multi += "Com_" + std::to_string(n) + "_Idx=1\n";
    WriteFile(work / "Multi_Config.ini", multi + "[Main]\nConn_Sql_Server=1\nOP_Robot_Multi=1\nMO_Name=MO-HIST\n"
                                                 "[FAC]\nPDB_1=localhost\nPDB_2=" + (g_dir / "factory.db").string() + "\n");
    WriteFile(work / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");
    Exec("insert into MO_STD (MO, Status, Model_Product, OC, SW, Produ_Property, Factory) values (?, ?, ?, ?, ?, ?, ?)",
         {"MO-HIST", "RUN", "4G-LTE", "EC20CE-OC", "R01A01", "MP", "factory-1"});
    // The rows exist before the upload, with empty TH fields. 10 + n runs from 11 to 20, always
    // two digits, so all ten IMEIs have the same length.
    for (int n = 1; n <= 10; ++n)
        Exec("insert into HISTORY_STD (IMEI, SN, FAIL_REC, TH_1, TH_2) values (?, ?, '', '', '')",
             {"8600000000001" + std::to_string(10 + n), "SN" + std::to_string(n)});

    testing::ScriptedFactory factory;
    CMultiPageLogic page(factory);
    PlacePage(page, work, {5});
    page.messageBox = [](const std::string&) {};
    page.database = MakeVantryDatabase();
    page.OnInitDialog();
    page.CheckWorkOrderAndLoadFw();
    ASSERT_TRUE(page.m_bLoaded);
    // Channel n lives at index n - 1. The IMEIs are set before any channel starts, so no running
    // channel can read a half-written one.
    for (int n = 1; n <= 10; ++n)
        page.channels.m_strChannelImei[static_cast<std::size_t>(n - 1)] = "8600000000001" + std::to_string(10 + n);
    // No wait between the starts, so that the runs can overlap and compete for the library.
    for (int n = 1; n <= 10; ++n)
        page.OnBnClickedStart(n);
    // Must come before the checks: until the threads have ended, states and history rows may still
    // change.
    page.JoinThreads();
    for (int n = 1; n <= 10; ++n) {
        const std::string imei = "8600000000001" + std::to_string(10 + n);
        EXPECT_EQ(page.m_nChannelState[static_cast<std::size_t>(n - 1)].load(), CH_PASS);
        const std::string th1 = Value("select TH_1 from HISTORY_STD where IMEI = ?", imei);
        // rfind from position 0 tests only whether the text starts this way. The part between this
        // start and the order name at the end is left unchecked.
        EXPECT_EQ(th1.rfind("[Kestrow_V3.70,PASS,Download FW Success,", 0), 0u) << imei << ": " << th1;
        EXPECT_NE(th1.find(",MO-HIST]"), std::string::npos) << th1;
        // TH_2 must still be as inserted. Value gives "" for a missing row too, but the TH_1 check
        // above has already shown that the row is there.
        EXPECT_EQ(Value("select TH_2 from HISTORY_STD where IMEI = ?", imei), "") << imei;
    }
}

// googletest calls SetUp once before the first test and TearDown once after the last, so both
// suites share the folder, the database and the started library.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so it needs a writable string.
        std::string dir = (fs::temp_directory_path() / "kestrow-orders-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        g_dir = dir;
        ::setenv("XDG_CONFIG_HOME", (g_dir / "config").c_str(), 1);
        // Lies under the XDG_CONFIG_HOME set just above, and both must be in place before the
        // library starts in VANTRY_INIT_FIRST.
        WriteFile(g_dir / "config" / "vantry" / "vantry.ini", "[ODBC]\nDriver=SQLite3\nLoginTimeout=3\n");
        std::string create = "create table MO_STD (";
        // The separator is put before every column but the first, which gives "MO" nvarchar(255)
        // not null default '', "Status" and so on; the bracket is closed in the Exec call.
        for (std::size_t i = 0; i < std::size(kMoColumns); ++i)
            create += std::string(i ? ", " : "") + "\"" + kMoColumns[i] + "\" nvarchar(255) not null default ''";
        Exec(create + ")");
        std::string history = "create table HISTORY_STD (";
        for (std::size_t i = 0; i < std::size(kHistoryColumns); ++i)
            history += std::string(i ? ", " : "") + "\"" + kHistoryColumns[i] + "\" nvarchar(255) not null default ''";
        Exec(history + ")");
        VANTRY_INIT_FIRST();
    }
    void TearDown() override
    {
        // The library is shut down before its database file and settings are deleted.
        VANTRY_FREE_ALL();
        std::error_code ec;
        // With the error code given, a file that cannot be removed does not throw out of the
        // teardown.
        fs::remove_all(g_dir, ec);
    }
};

// The variable exists so that the registration runs during static initialization, before the tests
// start. googletest owns the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace
}  // namespace corv::kestrow
