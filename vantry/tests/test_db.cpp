/*
 * Builds a throwaway SQLite database for a test: the constructor makes a unique folder, creates
 * the factory tables in a file there and seeds one row, and the destructor removes the folder.
 * Exec opens its own raw ODBC connection on each call, while Value reads back through the
 * library's own ODBC classes, so the two share only the file at m_path.
 */
#include "vantry/tests/test_db.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>

#include "vantry/dialect.h"
#include "vantry/odbc.h"
#include "vantry/record_set.h"

namespace vantry::testing {

namespace {

std::string MakeFolder()
{
    const char* base = std::getenv("CORV_TEST_OUTPUT");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(root);
    std::string pattern = (root / "vantry-XXXXXX").string();
    // mkdtemp overwrites the X characters inside pattern with a unique suffix, so pattern itself
    // holds the folder's path afterwards.
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern;
}

template <std::size_t N>
std::vector<std::string> Names(const std::array<std::string_view, N>& columns)
{
    return std::vector<std::string>(columns.begin(), columns.end());
}

}  // namespace

// m_folder must stay declared before m_path: members are initialised in declaration order, and the
// path is built from the folder.
TestDatabase::TestDatabase() : m_folder(MakeFolder()), m_path(m_folder + "/factory.db")
{
    CreateTable("MO_STD", Names(MoStdColumns()));
    CreateTable("IMEI_STD_4G", Names(ImeiStdColumns()));
    CreateTable("Sentry", Names(SentryColumns()));
    CreateTable("HISTORY_STD", Names(HistoryStdColumns()));
    Exec("insert into Sentry (OP_Enable, OP_User) values ('YES', '')");
}

TestDatabase::~TestDatabase()
{
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the test program.
    std::filesystem::remove_all(m_folder, ignored);
}

void TestDatabase::CreateTable(const std::string& table, const std::vector<std::string>& columns, bool allowNull)
{
    Dialect sqlite = DialectForDriver(kSqliteDriver);
    std::string sql = "create table " + sqlite.Quote(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // As the library's tables are defined: every column an empty text until it is given one.
        sql += (i ? ", " : "") + sqlite.Quote(columns[i]) + (allowNull ? " nvarchar(255)" : " nvarchar(255) not null default ''");
    }
    Exec(sql + ")");
}

void TestDatabase::Exec(const std::string& sql, const std::vector<std::optional<std::string>>& params)
{
    // Plain driver-manager calls, so that the fixture does not depend on the code under test.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string connection = std::string("Driver=") + kSqliteDriver + ";Database=" + m_path + ";";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()), SQL_NTS,
                                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::string text = sql;
    SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    // SQLBindParameter keeps the addresses of these buffers and SQLExecute reads them later, so
    // both vectors get their full size here and must not be resized before the execute.
    std::vector<std::string> values(params.size());
    std::vector<SQLLEN> lengths(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        values[i] = params[i].value_or("");
        lengths[i] = params[i] ? static_cast<SQLLEN>(values[i].size()) : SQL_NULL_DATA;
        // Parameter numbers start at 1. The column size is one more than the text's length, so an
        // empty text still gives 1 rather than 0; "YES" gives 4, with 3 in lengths as its byte
        // count.
        SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                         values[i].size() + 1, 0, values[i].data(), static_cast<SQLLEN>(values[i].size()),
                         &lengths[i]);
    }
    SQLRETURN rc = SQLExecute(stmt);
    // Under ODBC 3 an update or delete that matches no row returns SQL_NO_DATA, which counts as
    // success here.
    EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

std::optional<std::string> TestDatabase::Value(const std::string& sql, const std::vector<std::string>& params)
{
    OdbcConnection connection;
    OdbcDiag diag;
    std::string text = std::string("Driver=") + kSqliteDriver + ";Database=" + m_path + ";";
    EXPECT_TRUE(connection.Open(text, 5, diag)) << diag.description;
    OdbcStatement statement(connection);
    EXPECT_TRUE(statement.Execute(sql, params, diag)) << sql << ": " << diag.description;
    std::optional<std::string> value;
    if (statement.Fetch(diag) == 1) {
        EXPECT_TRUE(statement.GetText(0, value, diag));
    }
    return value;
}

VantrySettings SqliteSettings()
{
    VantrySettings settings;
    settings.odbcDriver = kSqliteDriver;
    settings.loginTimeoutSeconds = 3;
    return settings;
}

}  // namespace vantry::testing
